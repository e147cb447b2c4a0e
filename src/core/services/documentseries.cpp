/*
 * Works out which configured series a document key belongs to by comparing text, and when a
 * scheduled invoice falls next. The configuration text goes through seriesLines, keyPrefixes gives
 * the table's letters, and seriesTexts joins the two into the candidates that seriesOfNumber
 * weighs; serieOfKey then maps the winner back to a configured line. Draft keys take a separate
 * path that ignores the table's letters.
 */
#include "core/services/documentseries.h"

#include "core/services/identifiers.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv::documents {

namespace {

const QString kDraft = QStringLiteral("Borr");

bool keyInDraftSeries(const QString &key, const QString &line)
{
    // The line is escaped so that "A.B" does not match "AXB", and the hyphen right after it keeps
    // "BorrA1-x" out of series "A".
    return QRegularExpression(QStringLiteral("^Borr") + QRegularExpression::escape(line) + QStringLiteral("-.+$"))
        .match(key)
        .hasMatch();
}

} // namespace

bool isDraftKey(const QString &key)
{
    return key.startsWith(kDraft);
}

QStringList seriesLines(const QString &series)
{
    QStringList lines;
    for (const QString &line : series.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

QStringList keyPrefixes(const QString &table)
{
    const QString t = table.toUpper();
    if (t == QLatin1String("INGRESOS"))
        return {QStringLiteral("F"), QStringLiteral("R")};
    if (t == QLatin1String("TPV"))
        return {QString(), QStringLiteral("X")};
    if (t == QLatin1String("GASTOS"))
        return {QStringLiteral("G")};
    if (t == QLatin1String("PRESUPUESTOS"))
        return {QStringLiteral("P")};
    // One empty prefix, not an empty list: seriesTexts loops over the prefixes, so an empty list
    // would give no candidates and no key would match.
    return {QString()};
}

QString serieOfKey(const QString &key, const QStringList &lines, const QStringList &prefixes)
{
    QString found;
    if (key.startsWith(kDraft)) {
        // A line may itself hold a hyphen: "BorrA-B-xyz" matches both "A" and "A-B", and the
        // longer one is kept.
        for (const QString &line : lines)
            if (line.size() > found.size() && keyInDraftSeries(key, line))
                found = line;
        return found;
    }
    const QString text = seriesOfNumber(key, seriesTexts(lines, prefixes));
    // Two pairs can spell the same text: for tickets, "" with line "XA" and "X" with line "A" both
    // give "XA". The longer line is returned.
    for (const QString &prefix : prefixes)
        for (const QString &line : lines)
            if (prefix + line == text && line.size() > found.size())
                found = line;
    return found;
}

QStringList seriesTexts(const QStringList &lines, const QStringList &prefixes)
{
    QStringList texts;
    for (const QString &prefix : prefixes)
        for (const QString &line : lines)
            if (!texts.contains(prefix + line))
                texts << prefix + line;
    return texts;
}

QString seriesOfNumber(const QString &key, const QStringList &seriesTexts)
{
    if (key.size() < 3 || !AllDigits(QStringView(key).left(2)))
        return {};
    const QString *longestFull = nullptr;
    const QString *shortest = nullptr;
    for (const QString &serie : seriesTexts) {
        if (!QStringView(key).mid(2).startsWith(serie))
            continue;
        const QStringView counter = QStringView(key).mid(2 + serie.size());
        if (!AllDigits(counter))
            continue;
        // Only full-width counters compete for the longest series. For "31FA10099" with "FA" and
        // "FA1", the counters are "10099" and "0099", so only "FA" qualifies.
        if (counter.size() >= kCounterWidth && (!longestFull || serie.size() > longestFull->size()))
            longestFull = &serie;
        if (!shortest || serie.size() < shortest->size())
            shortest = &serie;
    }
    if (longestFull)
        return *longestFull;
    return shortest ? *shortest : QString();
}

QString issueSeriesText(const QString &table, const QString &sSerie, bool rectificativa, const QString &serie)
{
    if (!rectificativa)
        return sSerie + serie;
    return (table.toUpper() == QLatin1String("TPV") ? QStringLiteral("X") : QStringLiteral("R")) + serie;
}

QDate nextScheduledDate(const QDate &current, int day, const std::array<bool, 12> &months)
{
    if (!current.isValid() || std::none_of(months.cbegin(), months.cend(), [](bool m) { return m; }))
        return {};
    int year = current.year();
    // May start at 13: after a December date the loop wraps it to January of the next year. If
    // only the current month is flagged, the twelfth step finds it a year later.
    int month = current.month() + 1;
    for (int step = 0; step < 24; ++step, ++month) {
        if (month > 12) {
            month = 1;
            ++year;
        }
        if (months.at(std::size_t(month - 1))) {
            const QDate first(year, month, 1);
            // Day 31 in February 2031 becomes 28, and a day below 1 becomes 1.
            return QDate(year, month, std::clamp(day, 1, first.daysInMonth()));
        }
    }
    return {};
}

const QStringList &monthColumns()
{
    static const QStringList names = {QStringLiteral("Enero"),      QStringLiteral("Febrero"), QStringLiteral("Marzo"),
                                      QStringLiteral("Abril"),      QStringLiteral("Mayo"),    QStringLiteral("Junio"),
                                      QStringLiteral("Julio"),      QStringLiteral("Agosto"),  QStringLiteral("Septiembre"),
                                      QStringLiteral("Octubre"),    QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    return names;
}

} // namespace qv::documents
