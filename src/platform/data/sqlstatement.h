#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv::data {

// An SQL text with named ":parameters" turned into positional "?" markers, so every value is
// bound and never pasted into the text. Markers inside quotes and comments, and PostgreSQL's
// "::" casts, are left alone.
class SqlStatement
{
public:
    SqlStatement() = default;
    explicit SqlStatement(const QString &sql);

    const QString &sql() const { return m_sql; }
    const QString &positionalSql() const { return m_positional; }
    // The same with PostgreSQL's own numbered markers ("$1", "$2", ...), one per marker.
    const QString &numberedSql() const { return m_numbered; }
    // The name of each marker in order of appearance (a name used twice appears twice).
    const QStringList &markers() const { return m_markers; }
    // Each name once, in order of first appearance.
    QStringList paramNames() const;
    // The value of each marker in order, taken from values by name (any case); NULL when missing.
    QVariantList valuesInOrder(const QVariantMap &values) const;

private:
    QString m_sql;
    QString m_positional;
    QString m_numbered;
    QStringList m_markers;
};

// Index just past the quoted literal, quoted name or comment that starts at i of sql, or i when
// none starts there: for code that looks at an SQL text's own words only.
qsizetype skipSqlQuotedOrComment(const QString &sql, qsizetype i);
// The characters of a ":parameter" name and of an identifier.
bool isSqlNameStart(QChar c);
bool isSqlNameChar(QChar c);

} // namespace qv::data
