/*
 * Spells an amount in cents as Spanish words, with euros and céntimos. The amount is split into
 * sign, euros and cents, and each part is worded by number, which peels off millions, then
 * belowMillion thousands, then belowThousand the rest. The lower helpers return an empty string
 * for 0, so their callers skip zero groups and only number itself says "cero". The beforeNoun flag
 * travels down to the last group, where the shortening happens.
 */
#include "core/services/amountinwords.h"

#include <QStringList>

namespace {

// 1 to 999. `beforeNoun` shortens a final "uno" as Spanish does before a noun: "veintiún
// euros", "ciento un mil".
QString belowThousand(int n, bool beforeNoun)
{
    // Spanish writes 0 to 29 as single words, so these are looked up whole; from 30 on they are
    // built from tens and units.
    static const QStringList units{
        QString(),           QStringLiteral("uno"),        QStringLiteral("dos"),         QStringLiteral("tres"),
        QStringLiteral("cuatro"), QStringLiteral("cinco"), QStringLiteral("seis"),        QStringLiteral("siete"),
        QStringLiteral("ocho"), QStringLiteral("nueve"),   QStringLiteral("diez"),        QStringLiteral("once"),
        QStringLiteral("doce"), QStringLiteral("trece"),   QStringLiteral("catorce"),     QStringLiteral("quince"),
        QStringLiteral("dieciséis"), QStringLiteral("diecisiete"), QStringLiteral("dieciocho"), QStringLiteral("diecinueve"),
        QStringLiteral("veinte"), QStringLiteral("veintiuno"), QStringLiteral("veintidós"), QStringLiteral("veintitrés"),
        QStringLiteral("veinticuatro"), QStringLiteral("veinticinco"), QStringLiteral("veintiséis"), QStringLiteral("veintisiete"),
        QStringLiteral("veintiocho"), QStringLiteral("veintinueve")};
    static const QStringList tens{QString(), QString(), QString(), QStringLiteral("treinta"), QStringLiteral("cuarenta"),
                                  QStringLiteral("cincuenta"), QStringLiteral("sesenta"), QStringLiteral("setenta"),
                                  QStringLiteral("ochenta"), QStringLiteral("noventa")};
    static const QStringList hundreds{QString(), QStringLiteral("ciento"), QStringLiteral("doscientos"),
                                      QStringLiteral("trescientos"), QStringLiteral("cuatrocientos"),
                                      QStringLiteral("quinientos"), QStringLiteral("seiscientos"),
                                      QStringLiteral("setecientos"), QStringLiteral("ochocientos"),
                                      QStringLiteral("novecientos")};
    // Exactly 100 is "cien"; from 101 to 199 the table's "ciento" applies, as in "ciento uno".
    if (n == 100)
        return QStringLiteral("cien");
    QStringList words;
    if (n >= 100)
        words << hundreds.at(n / 100);
    const int rest = n % 100;
    // For example 45 gives "cuarenta y cinco", while 40 has no unit and stays "cuarenta".
    if (rest >= 30)
        words << (rest % 10 ? tens.at(rest / 10) + QStringLiteral(" y ") + units.at(rest % 10) : tens.at(rest / 10));
    else if (rest > 0)
        words << units.at(rest);
    QString out = words.join(QLatin1Char(' '));
    if (beforeNoun) {
        // Tested first because "veintiuno" also ends in "uno", and merely chopping its last letter
        // would lose the accent of "veintiún". The 9 is the length of "veintiuno".
        if (out.endsWith(QLatin1String("veintiuno")))
            out.replace(out.size() - 9, 9, QStringLiteral("veintiún"));
        else if (out.endsWith(QLatin1String("uno")))
            out.chop(1);
    }
    return out;
}

// 1 to 999,999.
QString belowMillion(qint64 n, bool beforeNoun)
{
    QStringList words;
    const int thousands = int(n / 1000);
    // One thousand is plain "mil", without "un". Larger counts always take the short form, since
    // "mil" follows them: 21,000 gives "veintiún mil".
    if (thousands == 1)
        words << QStringLiteral("mil");
    else if (thousands > 1)
        words << belowThousand(thousands, true) + QStringLiteral(" mil");
    if (n % 1000)
        words << belowThousand(int(n % 1000), beforeNoun);
    return words.join(QLatin1Char(' '));
}

QString number(qint64 n, bool beforeNoun)
{
    if (n == 0)
        return QStringLiteral("cero");
    QStringList words;
    const qint64 millions = n / 1'000'000;
    if (millions == 1)
        words << QStringLiteral("un millón");
    else if (millions > 1)
        words << number(millions, true) + QStringLiteral(" millones");
    if (n % 1'000'000)
        words << belowMillion(n % 1'000'000, beforeNoun);
    return words.join(QLatin1Char(' '));
}

} // namespace

QString ImporteEnLetras(qint64 cents)
{
    const bool negative = cents < 0;
    // Adding 1 before negating avoids overflow for the lowest qint64, whose positive counterpart
    // does not fit. With -150, -(-149) + 1 gives 150, which ends as "menos un euro con cincuenta
    // céntimos".
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    const qint64 euros = qint64(magnitude / 100);
    const int centimos = int(magnitude % 100);
    QString out = number(euros, true);
    // "un millón de euros", "dos millones de euros": a round number of millions takes "de".
    if (euros >= 1'000'000 && euros % 1'000'000 == 0)
        out += QStringLiteral(" de");
    out += euros == 1 ? QStringLiteral(" euro") : QStringLiteral(" euros");
    // Zero cents are left out, but zero euros are spoken: 5 gives "cero euros con cinco céntimos".
    if (centimos)
        out += QStringLiteral(" con ") + number(centimos, true) + (centimos == 1 ? QStringLiteral(" céntimo") : QStringLiteral(" céntimos"));
    return negative ? QStringLiteral("menos ") + out : out;
}
