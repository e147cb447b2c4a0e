#include "platform/data/readonlyselect.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace qv::data {

QString codeOnly(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto blank = [&out](qsizetype count) { out.append(QString(count, QLatin1Char(' '))); };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A doubled quote stays inside; a backslash escapes only in PostgreSQL E'' texts,
            // where skipping it keeps the literal whole.
            const bool escapes = c == QLatin1Char('\'') && i > 0 && sql.at(i - 1).toLower() == QLatin1Char('e');
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql.at(j) == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out.append(c == QLatin1Char('\'') ? QStringLiteral("''") : QStringLiteral("\"\""));
            blank(j - i - 2);
            i = j;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            blank(j - i);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // PostgreSQL nests block comments.
            int depth = 0;
            qsizetype j = i;
            do {
                if (sql.mid(j, 2) == QLatin1String("/*")) {
                    ++depth;
                    j += 2;
                } else if (sql.mid(j, 2) == QLatin1String("*/")) {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            } while (depth > 0 && j < n);
            blank(j - i);
            i = j;
        } else if (c == QLatin1Char('$')) {
            static const QRegularExpression tag(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
            const auto m = tag.match(sql, i);
            if (!m.hasMatch()) {
                out.append(c);
                ++i;
                continue;
            }
            const qsizetype end = sql.indexOf(m.captured(0), i + m.capturedLength());
            const qsizetype j = end < 0 ? n : end + m.capturedLength();
            out.append(QStringLiteral("''"));
            blank(j - i - 2);
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

namespace {

QString refusal()
{
    return qv::i18n::tr("Solo se admite una única consulta SELECT, que no modifique datos.");
}

} // namespace

bool isSingleSelect(const QString &sql)
{
    QString code = codeOnly(sql).trimmed();
    if (code.endsWith(QLatin1Char(';')))
        code.chop(1);
    if (code.contains(QLatin1Char(';')))
        return false;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QStringList words;
    for (auto it = word.globalMatch(code); it.hasNext();)
        words << it.next().captured(0).toUpper();
    if (words.isEmpty())
        return false;
    const QString first = code.startsWith(QLatin1Char('(')) ? QString() : words.first();
    const bool selectFirst = first == QLatin1String("SELECT") || first == QLatin1String("WITH")
                             || (first.isEmpty() && words.first() == QLatin1String("SELECT"));
    if (!selectFirst)
        return false;
    static const QStringList writing = {QStringLiteral("INTO"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                        QStringLiteral("DELETE"), QStringLiteral("MERGE")};
    return std::none_of(words.cbegin(), words.cend(), [](const QString &w) { return writing.contains(w); });
}

void openReadOnly(Query &query, const ReadOnlyLimits &limits)
{
    if (!query.connection())
        throw DatabaseError(qv::i18n::tr("La conexión con la base de datos no está abierta."));
    const QString sql = query.sql();
    if (!isSingleSelect(sql))
        throw DatabaseError(refusal());
    if (limits.rowCap > 0) {
        QString inner = sql.trimmed();
        if (codeOnly(inner).trimmed().endsWith(QLatin1Char(';')))
            inner = inner.left(codeOnly(inner).lastIndexOf(QLatin1Char(';')));
        query.setSQL(QStringLiteral("SELECT * FROM (\n%1\n) qv_capped").arg(inner)
                     + query.connection()->dialect().limitClause(limits.rowCap));
    }
    query.close();
    QElapsedTimer clock;
    clock.start();
    try {
        query.connection()->dialect().runReadOnly(*query.connection(), limits.timeoutMs, [&query] { query.open(); });
    } catch (const DatabaseError &) {
        if (limits.timeoutMs > 0 && clock.elapsed() >= limits.timeoutMs)
            throw DatabaseError(qv::i18n::tr("La consulta ha superado el tiempo máximo de %1 ms y se ha cancelado.")
                                    .arg(limits.timeoutMs));
        throw;
    }
}

} // namespace qv::data
