/*
 * Scans an SQL text once, left to right, and builds two copies in step, one with "?" and one with
 * "$n" for each named marker, along with the list of names found. Quoted text and comments are
 * copied whole, so nothing inside them is taken for a marker. The values are later laid out from
 * that same list, which keeps them aligned with the placeholders.
 */
#include "platform/data/sqlstatement.h"

#include <QHash>

namespace qv::data {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past the literal or comment starting at i, or i when none starts there.
qsizetype skipQuotedOrComment(const QString &s, qsizetype i)
{
    // The index i must lie inside s; only the look-ahead to the next character is checked against
    // the end.
    const QChar c = s.at(i);
    const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s.at(j) == close) {
                // A doubled quote is part of the literal: in 'it''s' the quotes at 3 and 4 are
                // passed over together and the result is 7.
                if (j + 1 < s.size() && s.at(j + 1) == close && close != QLatin1Char(']')) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return s.size();
    }
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? s.size() : end + 1;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    return i;
}

} // namespace

qsizetype skipSqlQuotedOrComment(const QString &sql, qsizetype i)
{
    return skipQuotedOrComment(sql, i);
}

bool isSqlNameStart(QChar c)
{
    return isNameStart(c);
}

bool isSqlNameChar(QChar c)
{
    return isNameChar(c);
}

SqlStatement::SqlStatement(const QString &sql)
    : m_sql(sql)
{
    m_positional.reserve(sql.size());
    m_numbered.reserve(sql.size());
    auto keep = [this](QStringView text) {
        m_positional += text;
        m_numbered += text;
    };
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            keep(QStringView(sql).mid(i, skipped - i));
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        // Both colons are taken together; otherwise the second one of "::text" would start a
        // marker named text.
        if (c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
            keep(u"::");
            i += 2;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < sql.size() && isNameChar(sql.at(j)))
                ++j;
            // A repeated name is listed again, so ":id OR :id" becomes "? OR ?" and "$1 OR $2" and
            // needs two values.
            m_markers << sql.mid(i + 1, j - i - 1);
            m_positional += QLatin1Char('?');
            m_numbered += QLatin1Char('$') + QString::number(m_markers.size());
            i = j;
            continue;
        }
        keep(QStringView(&c, 1));
        ++i;
    }
}

QStringList SqlStatement::paramNames() const
{
    QStringList names;
    for (const QString &m : m_markers) {
        bool seen = false;
        for (const QString &n : names)
            seen = seen || n.compare(m, Qt::CaseInsensitive) == 0;
        if (!seen)
            names << m;
    }
    return names;
}

QVariantList SqlStatement::valuesInOrder(const QVariantMap &values) const
{
    QHash<QString, QVariant> byName;
    // Keys that differ only in case fall into one entry, where the later key of the map wins.
    for (auto it = values.begin(); it != values.end(); ++it)
        byName.insert(it.key().toLower(), it.value());
    QVariantList positional;
    positional.reserve(m_markers.size());
    for (const QString &marker : m_markers)
        positional << byName.value(marker.toLower());
    return positional;
}

} // namespace qv::data
