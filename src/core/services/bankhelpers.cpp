/*
 * Checks and builds bank account identifiers, mostly by remainders modulo 97. Texts lose their
 * separators, letters are spelled as numbers and Mod97 reduces the digits: validation expects a
 * remainder of 1, while building works out the two check digits that lead to it. No function keeps
 * state between calls, and a failed check gives false or an empty text. The bank list stays
 * outside: qGetSWIFT asks a function the caller hands in.
 */
#include "core/services/bankhelpers.h"

#include <QHash>
#include <QStringList>

namespace {

// Letters A to Z become 10 to 35; everything else stays.
QString lettersToNumbers(const QString &s)
{
    // Only capitals are converted, so callers upper-case first; a small letter left in the text
    // makes Mod97 give no value.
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
    // Only one final empty line is dropped, the one a closing line break leaves. An empty line in
    // the middle stays and fails validation; an empty text gives no lines at all.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// IBAN lengths of the countries of the SEPA area (ISO 13616 registry): an account with a digit
// missing or extra can still have matching check digits.
int sepaIbanLength(const QString &country)
{
    static const QHash<QString, int> lengths{
        {"AD", 24}, {"AL", 28}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24},
        {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23},
        {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20},
        {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MT", 31}, {"NL", 18},
        {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"RS", 22}, {"SE", 24}, {"SI", 19}, {"SK", 24},
        {"SM", 27}, {"VA", 22}};
    // An unlisted country gives 0, which plausibleIbanShape takes as the sign to use the general
    // range.
    return lengths.value(country);
}

// Two letters of a country, two check digits, and the length of that country's IBANs (any
// length an IBAN can have, 15 to 34, for a country outside the SEPA area).
bool plausibleIbanShape(const QString &iban)
{
    auto letter = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (iban.size() < 4 || !letter(iban.at(0)) || !letter(iban.at(1)) || !digit(iban.at(2)) || !digit(iban.at(3)))
        return false;
    const int expected = sepaIbanLength(iban.left(2));
    return expected ? iban.size() == expected : iban.size() >= 15 && iban.size() <= 34;
}

// The digits that bring the whole identifier to remainder 1, found by putting "00" in their place.
// For body "1" and country "ES" the text becomes "1142800", its remainder is 43 and the result 98
// - 43 = "55". Results run from 02 to 98, hence the padding to two places. Empty when a character
// other than a letter or digit remains.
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
        // Reducing at each digit keeps the intermediate value at 96 * 10 + 9 = 969 or less, so a
        // long text cannot overflow it.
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
        if (!plausibleIbanShape(clean))
            return false;
        // Country and check digits move to the end, where checkDigits had its "00". A missing
        // remainder also differs from 1, so stray characters are refused by the same test.
        const auto remainder = Mod97(lettersToNumbers(clean.mid(4) + clean.left(4)));
        if (remainder != 1)
            return false;
    }
    return true;
}

bool qValidateCCC(const QString &sCCC)
{
    const QString ccc = RemoveEspecialChars(sCCC);
    // Mod97 serves only as a digit test here; the subtraction of '0' below relies on it.
    if (ccc.size() != 20 || !Mod97(ccc))
        return false;
    // Each control digit weighs its ten digits by 1, 2, 4, 8, 5, 10, 9, 7, 3, 6 modulo 11: the
    // first covers "00", bank and branch, the second the account number.
    auto control = [](QStringView digits) {
        static constexpr int weights[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += (digits.at(i).unicode() - '0') * weights[i];
        // The result lies between 1 and 11, and the two values that are not one digit are mapped:
        // 11 to 0 and 10 to 1. For bank and branch "12345678" the sum is 231, a multiple of 11, so
        // the control digit is 0.
        const int digit = 11 - sum % 11;
        return QChar(u'0' + (digit == 11 ? 0 : digit == 10 ? 1 : digit));
    };
    const QString bankBranch = QStringLiteral("00") + ccc.left(8);
    return ccc.at(8) == control(bankBranch) && ccc.at(9) == control(QStringView(ccc).mid(10));
}

QString qGetSWIFT(const QString &sCCC, const std::function<QString(const QString &)> &bicOfBank)
{
    QString out;
    for (const QString &line : lines(sCCC)) {
        const QString clean = RemoveEspecialChars(line);
        // A 20-digit domestic account starts with the bank code; a 24-character Spanish IBAN has
        // it after the country and check digits.
        const QString bank = clean.size() < 23 ? clean.left(4) : clean.mid(4, 4);
        out += (bicOfBank && !bank.isEmpty() ? bicOfBank(bank) : QString()) + QStringLiteral("\r\n");
    }
    return out;
}

QString qSEPAIBAN(const QString &sCCC, const QString &sPais)
{
    QString account = RemoveEspecialChars(sCCC);
    // Taken to be an IBAN already: it comes back without separators, but its check digits are not
    // verified.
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
    // The suffix takes no part in the check digits, so changing it leaves them as they are.
    const QString digits = checkDigits(nif, sPais);
    return digits.isEmpty() ? QString() : sPais + digits + sSufijo + nif;
}
