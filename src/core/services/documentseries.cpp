#include "core/services/documentseries.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv::documents {

namespace {

const QString kDraft = QStringLiteral("Borr");

bool keyInSeries(const QString &key, const QString &line, const QStringList &prefixes)
{
    const QString serie = QRegularExpression::escape(line);
    if (key.startsWith(kDraft))
        return QRegularExpression(QStringLiteral("^Borr") + serie + QStringLiteral("-.+$")).match(key).hasMatch();
    for (const QString &prefix : prefixes) {
        const QRegularExpression number(QStringLiteral("^\\d{2}") + QRegularExpression::escape(prefix) + serie
                                        + QStringLiteral("\\d+$"));
        if (number.match(key).hasMatch())
            return true;
    }
    return false;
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
    return {QString()};
}

QString serieOfKey(const QString &key, const QStringList &lines, const QStringList &prefixes)
{
    QString found;
    for (const QString &line : lines)
        if (line.size() > found.size() && keyInSeries(key, line, prefixes))
            found = line;
    return found;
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
    int month = current.month() + 1;
    for (int step = 0; step < 24; ++step, ++month) {
        if (month > 12) {
            month = 1;
            ++year;
        }
        if (months.at(std::size_t(month - 1))) {
            const QDate first(year, month, 1);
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
