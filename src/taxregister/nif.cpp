/*
 * Checks the form of a Spanish tax identifier by recomputing its check character.
 * ValidarSintaxisNIF strips separators through FormatNIF, insists on nine characters and then
 * picks the check by the first one: a digit, X, Y or Z leads to validarDNI, anything else to
 * validarCIF. Those two read position 8 without testing the length, so they rely on that size
 * test.
 */
#include "taxregister/nif.h"

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

const QString letrasDNI = u"TRWAGMYFPDXBNJZSQVHLCKE"_s;
const QString letrasCIF = u"JABCDEFGHI"_s;
const QString inicialesCIF = u"ABCDEFGHJKLMNPQRSUVW"_s;

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool validarDNI(const QString &nif)
{
    if (!allDigits(QStringView(nif).left(8)))
        return false;
    const int number = QStringView(nif).left(8).toInt();
    // 12345678 % 23 is 14, which selects Z, so 12345678Z passes.
    return nif.at(8) == letrasDNI.at(number % 23);
}

bool validarCIF(const QString &nif)
{
    const QChar first = nif.at(0);
    if (!inicialesCIF.contains(first) || !allDigits(QStringView(nif).mid(1, 7)))
        return false;
    int sum = 0;
    for (int pos = 2; pos <= 8; ++pos) {
        const int digit = nif.at(pos - 1).digitValue();
        if (pos % 2 == 1) {
            sum += digit;
        } else {
            const int twice = digit * 2;
            sum += twice % 10 + twice / 10;
        }
    }
    // For B1234567 the sum is 2+2+6+4+1+6+5 = 26, so control is 4 and, as B accepts only a digit,
    // B12345674 passes.
    const int control = sum % 10 == 0 ? 0 : 10 - sum % 10;
    const QChar letter = letrasCIF.at(control);
    const QChar digit = QChar(u'0' + control);
    const QChar last = nif.at(8);
    if (u"KPQSNW"_s.contains(first))
        return last == letter;
    if (u"ABEH"_s.contains(first))
        return last == digit;
    return last == letter || last == digit;
}

} // namespace

QString FormatNIF(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c != u' ' && c != u'.' && c != u'-' && c != u'/')
            out += c;
    return out.toUpper();
}

bool ValidarSintaxisNIF(const QString &sNIF)
{
    const QString nif = FormatNIF(sNIF);
    if (nif.size() != 9)
        return false;
    const QChar first = nif.at(0);
    if (first >= u'0' && first <= u'9')
        return validarDNI(nif);
    if (first == u'X' || first == u'Y' || first == u'Z') {
        QString dni = nif;
        // Y1234567X becomes 11234567X: 11234567 % 23 is 10, the index of X.
        dni[0] = QChar(u'0' + (first.unicode() - u'X'));
        return validarDNI(dni);
    }
    return validarCIF(nif);
}

} // namespace verifactu
