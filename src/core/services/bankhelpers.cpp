#include "core/services/bankhelpers.h"

#include <QStringList>

namespace {

// Letters A to Z become 10 to 35; everything else stays.
QString lettersToNumbers(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            out += QString::number(c.unicode() - 'A' + 10);
        else
            out += c;
    }
    return out;
}

bool hasLetter(const QString &s)
{
    for (QChar c : s)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return true;
    return false;
}

QStringList lines(const QString &text)
{
    QStringList out = text.split(QLatin1Char('\n'));
    for (QString &line : out)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QString checkDigits(const QString &body, const QString &sPais)
{
    const auto remainder = Mod97(lettersToNumbers((body + sPais + QStringLiteral("00")).toUpper()));
    if (!remainder)
        return {};
    return QString::number(98 - *remainder).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString RemoveEspecialChars(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('/') && c != QLatin1Char('*')
            && c != QLatin1Char(' '))
            out += c;
    return out;
}

std::optional<int> Mod97(const QString &vIban)
{
    if (vIban.isEmpty())
        return std::nullopt;
    int remainder = 0;
    for (QChar c : vIban) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        remainder = (remainder * 10 + (c.unicode() - '0')) % 97;
    }
    return remainder;
}

bool qValidateIBAN(const QString &sIBAN)
{
    const QStringList all = lines(sIBAN.toUpper());
    if (all.isEmpty())
        return false;
    for (const QString &line : all) {
        const QString clean = RemoveEspecialChars(line);
        if (clean.size() < 5)
            return false;
        const auto remainder = Mod97(lettersToNumbers(clean.mid(4) + clean.left(4)));
        if (remainder != 1)
            return false;
    }
    return true;
}

QString qGetSWIFT(const QString &sCCC, const std::function<QString(const QString &)> &bicOfBank)
{
    QString out;
    for (const QString &line : lines(sCCC)) {
        const QString clean = RemoveEspecialChars(line);
        const QString bank = clean.size() < 23 ? clean.left(4) : clean.mid(4, 4);
        out += (bicOfBank && !bank.isEmpty() ? bicOfBank(bank) : QString()) + QStringLiteral("\r\n");
    }
    return out;
}

QString qSEPAIBAN(const QString &sCCC, const QString &sPais)
{
    QString account = RemoveEspecialChars(sCCC);
    if (hasLetter(account))
        return account;
    if (!sPais.isEmpty())
        account.remove(sPais);
    const QString digits = checkDigits(account, sPais);
    return digits.isEmpty() ? QString() : sPais + digits + account;
}

QString qSEPABIC(const QString &sNIF, const QString &sPais, const QString &sSufijo)
{
    // Written in the upper-case letters its check digits are computed on.
    QString nif = RemoveEspecialChars(sNIF).toUpper();
    if (!sPais.isEmpty())
        nif.remove(sPais);
    const QString digits = checkDigits(nif, sPais);
    return digits.isEmpty() ? QString() : sPais + digits + sSufijo + nif;
}
