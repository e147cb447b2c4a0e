/*
 * Small text and number conversions for export files, queries, templates, colours and chat links.
 * They keep no state between calls and leave their arguments unchanged, so they can be called in
 * any order. Bad input is answered in the result: the text helpers return the text as it came,
 * while the colour and template functions return no value. FillVars is the largest; it builds the
 * payment link first and then fills in the record's columns.
 */
#include "core/services/texthelpers.h"

#include "core/services/money.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>

QString RemoveSpanishLetters(const QString &s)
{
    // No replacement produces a character that is itself in the list, so the order of the pairs
    // does not matter; keep it so when adding one. "Cañón 1º*" becomes "Canon 1.". Characters not
    // listed pass through unchanged.
    static const QList<QPair<QString, QString>> replacements{
        {QStringLiteral("ñ"), QStringLiteral("n")}, {QStringLiteral("Ñ"), QStringLiteral("N")},
        {QStringLiteral("ç"), QStringLiteral("c")}, {QStringLiteral("Ç"), QStringLiteral("C")},
        {QStringLiteral("á"), QStringLiteral("a")}, {QStringLiteral("é"), QStringLiteral("e")},
        {QStringLiteral("í"), QStringLiteral("i")}, {QStringLiteral("ó"), QStringLiteral("o")},
        {QStringLiteral("ú"), QStringLiteral("u")}, {QStringLiteral("Á"), QStringLiteral("A")},
        {QStringLiteral("É"), QStringLiteral("E")}, {QStringLiteral("Í"), QStringLiteral("I")},
        {QStringLiteral("Ó"), QStringLiteral("O")}, {QStringLiteral("Ú"), QStringLiteral("U")},
        {QStringLiteral("à"), QStringLiteral("a")}, {QStringLiteral("è"), QStringLiteral("e")},
        {QStringLiteral("ì"), QStringLiteral("i")}, {QStringLiteral("ò"), QStringLiteral("o")},
        {QStringLiteral("ù"), QStringLiteral("u")}, {QStringLiteral("À"), QStringLiteral("A")},
        {QStringLiteral("È"), QStringLiteral("E")}, {QStringLiteral("Ì"), QStringLiteral("I")},
        {QStringLiteral("Ò"), QStringLiteral("O")}, {QStringLiteral("Ù"), QStringLiteral("U")},
        {QStringLiteral("*"), QString()},           {QStringLiteral("ª"), QStringLiteral(".")},
        {QStringLiteral("º"), QStringLiteral(".")}, {QStringLiteral("ü"), QStringLiteral("u")},
        {QStringLiteral("Ü"), QStringLiteral("U")}, {QStringLiteral("°"), QStringLiteral(".")},
    };
    QString out = s;
    for (const auto &[from, to] : replacements)
        out.replace(from, to);
    return out;
}

QString RemoveSpanishChars(const QString &s)
{
    // The ampersand must go first, or the ones added by the later replacements would be escaped
    // again. Text that is already escaped gets escaped twice.
    return RemoveSpanishLetters(s)
        .replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

// The expression runs over the original text only, and `sNewValue` goes in literally, so a group
// reference in it is not expanded. An invalid expression leaves the text unchanged.
QString RemoveTag(const QString &sText, const QString &sToken, const QString &sNewValue)
{
    const QRegularExpression re(sToken, QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return sText;
    QString result = sText;
    auto it = re.globalMatch(sText);
    while (it.hasNext()) {
        const QString matched = it.next().captured(0);
        // An empty match would be found at position 0 and insert the new value at the start.
        if (matched.isEmpty())
            continue;
        const qsizetype at = result.indexOf(matched, 0, Qt::CaseInsensitive);
        if (at >= 0)
            result.replace(at, matched.size(), sNewValue);
    }
    return result;
}

// With "ref=(\d+)" the text "No. REF=12" gives "12"; without the parentheses it gives "REF=12". As
// a miss returns the whole text, the caller cannot tell it from a match of everything.
QString GetTag(const QString &sText, const QString &sToken)
{
    const QRegularExpression re(sToken, QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return sText;
    const QRegularExpressionMatch match = re.match(sText);
    if (!match.hasMatch())
        return sText;
    return re.captureCount() > 0 ? match.captured(1) : match.captured(0);
}

// Doubling is how SQL writes a quote inside a quoted literal: "d'Or" becomes "d''Or". The
// enclosing quotes are left to the caller.
QString ParseQuery(const QString &sQuery)
{
    return ReplaceAll(sQuery, QStringLiteral("'"), QStringLiteral("''"));
}

QString ReplaceAll(const QString &text, const QString &from, const QString &to)
{
    // QString::replace with an empty search text would insert `to` around every character.
    if (from.isEmpty())
        return text;
    QString out = text;
    return out.replace(from, to, Qt::CaseSensitive);
}

std::optional<int> HexToTColor(const QString &sColor)
{
    // Only hexadecimal digits: toInt() would also take blanks and signs.
    const auto hexDigit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    if (sColor.size() != 6 || !std::all_of(sColor.cbegin(), sColor.cend(), hexDigit))
        return std::nullopt;
    const int r = sColor.mid(0, 2).toInt(nullptr, 16);
    const int g = sColor.mid(2, 2).toInt(nullptr, 16);
    const int b = sColor.mid(4, 2).toInt(nullptr, 16);
    // Red lands in the lowest byte: "FF8000" gives 255 + 128 × 256 + 0 = 33,023.
    return r + g * 256 + b * 65536;
}

double qRound(double dValue, int ndigits, int configuredDecimals)
{
    // -1 is taken as the marker for the configured decimals, so it cannot ask for rounding to
    // tens.
    if (ndigits == -1)
        ndigits = configuredDecimals;
    return qv::money::roundHalfAway(dValue, ndigits);
}

std::optional<QString> FillVars(const FieldTexts &fields, const QString &sText, const QString &companyEmail,
                                const QString &paymentHost)
{
    // A closing tag anywhere marks the template as HTML; the payment link is then escaped too, its
    // ampersands included.
    const bool html = sText.toUpper().contains(QLatin1String("</"));
    auto valueOf = [&](const QString &text) { return html ? text.toHtmlEscaped() : text; };
    auto encode = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QString out = sText;

    if (out.contains(QLatin1String("[PayPal]"))) {
        // The first column whose name contains "ID_", in exact case, supplies the item name. The
        // lookup happens only when the template asks for the link, so other templates need no such
        // column.
        const FieldTexts::const_iterator id = std::find_if(fields.cbegin(), fields.cend(), [](const auto &f) {
            return f.first.contains(QLatin1String("ID_"));
        });
        if (id == fields.cend())
            return std::nullopt;
        QString total;
        for (const auto &f : fields)
            if (f.first.compare(QLatin1String("TOTAL"), Qt::CaseInsensitive) == 0)
                total = f.second;
        // The link needs a decimal point: "12,50" becomes "12.50".
        total.replace(QLatin1Char(','), QLatin1Char('.'));
        QString host = paymentHost;
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        QString link = host + QStringLiteral("/cgi-bin/webscr?cmd=_xclick&business=") + encode(companyEmail)
            + QStringLiteral("&lc=ES&item_name=[Numero]&amount=[TOTAL]&currency_code=EUR&button_subtype=services"
                             "&no_note=0&tax_rate=0%2e000&shipping=0%2e00"
                             "&bn=PP%2dBuyNowBF%3abtn_buynowCC_LG%2egif%3aNonHostedGuest");
        // These two are filled here, percent-encoded, before the general loop could put the raw
        // column text into the link. Encoding turns "[" into "%5B", so a value cannot pass for a
        // placeholder.
        link.replace(QLatin1String("[Numero]"), encode(id->second));
        link.replace(QLatin1String("[TOTAL]"), encode(total));
        out.replace(QLatin1String("[PayPal]"), valueOf(link));
    }
    // Names match in exact case, and a placeholder without a column stays in the text.
    for (const auto &[name, text] : fields)
        out.replace(QLatin1Char('[') + name + QLatin1Char(']'), valueOf(text));
    return out;
}

QString ChatPhoneNumber(const QString &sMovil, const QString &sPais)
{
    QString number;
    for (const QChar c : sMovil) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number += c;
    }
    // The international prefix goes before the country check, so "0034 600 11 22 33" becomes
    // "34600112233" and gains no second "34". "600 11 22 33" in "España" ends up the same.
    if (number.startsWith(QLatin1String("00")))
        number.remove(0, 2);
    if (!number.isEmpty() && !number.startsWith(QLatin1String("34")) && sPais == QStringLiteral("España"))
        number.prepend(QStringLiteral("34"));
    return number;
}
