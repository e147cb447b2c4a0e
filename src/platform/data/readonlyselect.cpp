#include "platform/data/readonlyselect.h"

#include "platform/data/backgroundreader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/readsession.h"
#include "platform/data/sqlitedialect.h"
#include "platform/i18n/translate.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>

namespace qv::data {

namespace {

// A character that continues a name, as both servers read names: a quote or "$" right after one
// is part of the name's neighbourhood, not the start of a literal. Any character beyond ASCII
// continues a name on both (a "€", a no-break space, a combining accent), and so does "$".
bool continuesName(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x80 || (u < 0x80 && (c.isLetterOrNumber() || u == u'_' || u == u'$'));
}

// Where the quoted text opened at `i` ends (one past its closing quote, or the end): a doubled
// closing quote stays inside; `backslashEscapes` skips the character after a backslash.
qsizetype quotedEnd(const QString &sql, qsizetype i, QChar close, bool backslashEscapes)
{
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    while (j < n) {
        const QChar c = sql.at(j);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            j += 2;
            continue;
        }
        if (c == close) {
            if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

// Where the block comment opened at `i` ends: PostgreSQL nests them, SQLite ends at the first
// "*/"; an open comment runs to the end.
qsizetype commentEnd(const QString &sql, qsizetype i, bool nests)
{
    const qsizetype n = sql.size();
    int depth = 1;
    qsizetype j = i + 2;
    while (j < n) {
        if (nests && sql.at(j) == QLatin1Char('/') && j + 1 < n && sql.at(j + 1) == QLatin1Char('*')) {
            ++depth;
            j += 2;
        } else if (sql.at(j) == QLatin1Char('*') && j + 1 < n && sql.at(j + 1) == QLatin1Char('/')) {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return n;
}

} // namespace

QString codeOnly(const QString &sql, Driver driver)
{
    const bool postgres = driver == Driver::PostgreSQL;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto blank = [&out](qsizetype count) { out.append(QString(count, QLatin1Char(' '))); };
    // A quoted text becomes its two quotes and blanks, as long as it was (an unclosed one at
    // the very end keeps its one character).
    auto quoted = [&](qsizetype end, const QString &mark) {
        out.append(mark.left(end - i));
        blank(end - i - 2);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar previous = i > 0 ? sql.at(i - 1) : QChar();
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'')) {
            // Backslashes escape only in an E'' text: an "E" standing alone before the quote,
            // not the last letter of a word such as ELSE.
            const bool eText = postgres && (previous == QLatin1Char('e') || previous == QLatin1Char('E'))
                               && (i < 2 || !continuesName(sql.at(i - 2)));
            quoted(quotedEnd(sql, i, c, eText), QStringLiteral("''"));
        } else if (c == QLatin1Char('"')) {
            quoted(quotedEnd(sql, i, c, false), QStringLiteral("\"\""));
        } else if (!postgres && c == QLatin1Char('`')) {
            quoted(quotedEnd(sql, i, c, false), QStringLiteral("\"\""));
        } else if (!postgres && c == QLatin1Char('[')) {
            quoted(quotedEnd(sql, i, QLatin1Char(']'), false), QStringLiteral("\"\""));
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // PostgreSQL also ends the comment at a lone carriage return; SQLite only at a new line.
            static const QRegularExpression postgresLineEnd(QStringLiteral("[\n\r]"));
            qsizetype j = postgres ? sql.indexOf(postgresLineEnd, i) : sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            blank(j - i);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype j = commentEnd(sql, i, postgres);
            blank(j - i);
            i = j;
        } else if (postgres && c == QLatin1Char('$') && !(i > 0 && continuesName(previous))) {
            static const QRegularExpression tag(QStringLiteral("\\G\\$([A-Za-z_\\x{80}-\\x{FFFF}][A-Za-z0-9_\\x{80}-\\x{FFFF}]*)?\\$"));
            const auto m = tag.match(sql, i);
            if (!m.hasMatch()) {
                out.append(c);
                ++i;
                continue;
            }
            const qsizetype end = sql.indexOf(m.captured(0), i + m.capturedLength());
            quoted(end < 0 ? n : end + m.capturedLength(), QStringLiteral("''"));
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

namespace {

const QStringList &secretAnywhere()
{
    static const QStringList names = {QStringLiteral("FirmaCertificadoBlob"), QStringLiteral("FirmaCertificadoPassword"),
                                      QStringLiteral("SMTPPassword")};
    return names;
}

const QLatin1String kUsersTable("USUARIOS");
const QLatin1String kUsersPassword("Clave");

} // namespace

bool isSecretColumn(const QString &table, const QString &column)
{
    if (secretAnywhere().contains(column, Qt::CaseInsensitive))
        return true;
    return column.compare(kUsersPassword, Qt::CaseInsensitive) == 0 && table.compare(kUsersTable, Qt::CaseInsensitive) == 0;
}

QStringList secretColumnNames()
{
    return secretAnywhere() + QStringList{kUsersPassword};
}

namespace {

QString refusal()
{
    return qv::i18n::tr("Solo se admite una única consulta SELECT, que no modifique datos.");
}

} // namespace

bool isSingleSelect(const QString &sql)
{
    return isSingleSelect(sql, Driver::SQLite) && isSingleSelect(sql, Driver::PostgreSQL);
}

bool isSingleSelect(const QString &sql, Driver driver)
{
    QString code = codeOnly(sql, driver).trimmed();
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

namespace {

ReadOnlyWait &installedWait()
{
    static ReadOnlyWait wait;
    return wait;
}

QString cancelled()
{
    return qv::i18n::tr("Consulta cancelada.");
}

// The read on `connection` itself, on the caller's thread; `stop` turning true stops it (the
// caller stops a SQLite statement itself).
ReadRows readHere(Connection &connection, const SqlStatement &statement, const QVariantMap &values,
                  const ReadOnlyLimits &limits, const std::atomic_bool *stop)
{
    QElapsedTimer clock;
    clock.start();
    try {
        if (connection.driver() == Driver::PostgreSQL) {
            const ConnectionParams &params = connection.params();
            const bool operatorRole = !limits.readRole.isEmpty();
            return ReadSession::of(connection, operatorRole ? limits.readRole : params.readRole,
                                   operatorRole ? limits.readPassword : params.readPassword)
                .read(statement, values, limits.timeoutMs, stop);
        }
        ReadRows read;
        static_cast<const SqliteDialect &>(connection.dialect()).runReadOnly(connection, limits.timeoutMs, [&] {
            read = readRows(connection, connection.execute(statement, values));
        });
        return read;
    } catch (const DatabaseError &e) {
        if (stop && *stop)
            throw DatabaseError(cancelled(), e.nativeCode());
        // PostgreSQL's insufficient_privilege: the read role holds no right on what was read.
        if (e.nativeCode() == QLatin1String("42501"))
            throw DatabaseError(qv::i18n::tr("La consulta lee columnas reservadas (contraseñas o certificados) o datos sin "
                                             "permiso de lectura: nombre solo las columnas que necesita."),
                                e.nativeCode());
        // PostgreSQL's query_canceled, or SQLite's interrupt at the deadline.
        if (limits.timeoutMs > 0 && (e.nativeCode() == QLatin1String("57014") || clock.elapsed() >= limits.timeoutMs))
            throw DatabaseError(qv::i18n::tr("La consulta ha superado el tiempo máximo de %1 ms y se ha cancelado.")
                                    .arg(limits.timeoutMs),
                                e.nativeCode());
        throw;
    }
}

// The read on the connection's second session while the installed wait answers events and may
// let the user stop it. Field names get the connection's own spelling back.
ReadRows readAside(Connection &connection, const SqlStatement &statement, const QVariantMap &values,
                   const ReadOnlyLimits &limits)
{
    BackgroundReader &reader = BackgroundReader::of(connection);
    auto read = std::make_shared<ReadRows>();
    std::optional<BackgroundReader::Outcome> outcome;
    QEventLoop loop;
    const quint64 number = reader.read(
        [read, statement, values, limits](Connection &session, const std::atomic_bool &stop) {
            *read = readHere(session, statement, values, limits, &stop);
        },
        &loop,
        [&outcome, &loop](const BackgroundReader::Outcome &ended) {
            outcome = ended;
            loop.quit();
        });
    installedWait()(loop);
    if (!outcome) {
        reader.cancel(number);
        throw DatabaseError(cancelled());
    }
    if (outcome->noSession)
        return readHere(connection, statement, values, limits, nullptr);
    if (outcome->cancelled)
        throw DatabaseError(cancelled());
    if (!outcome->error.isEmpty())
        throw DatabaseError(outcome->error);
    for (FieldDef &def : read->fields)
        def.name = connection.canonicalName(def.name);
    return std::move(*read);
}

// Aside while a wait is installed and the second session sees what the connection does (not
// inside a transaction); else here.
ReadRows readOnly(Connection &connection, const SqlStatement &statement, const QVariantMap &values,
                  const ReadOnlyLimits &limits)
{
    if (installedWait() && BackgroundReader::of(connection).usable())
        return readAside(connection, statement, values, limits);
    return readHere(connection, statement, values, limits, nullptr);
}

} // namespace

void setReadOnlyWait(ReadOnlyWait wait)
{
    installedWait() = std::move(wait);
}

void openReadOnly(Query &query, const ReadOnlyLimits &limits)
{
    if (!query.connection())
        throw DatabaseError(qv::i18n::tr("La conexión con la base de datos no está abierta."));
    const QString sql = query.sql();
    const Driver driver = query.connection()->driver();
    if (!isSingleSelect(sql, driver))
        throw DatabaseError(refusal());
    if (limits.rowCap > 0) {
        QString inner = sql.trimmed();
        const QString code = codeOnly(inner, driver);
        if (code.trimmed().endsWith(QLatin1Char(';')))
            inner = inner.left(code.lastIndexOf(QLatin1Char(';')));
        query.setSQL(QStringLiteral("SELECT * FROM (\n%1\n) qv_capped").arg(inner)
                     + query.connection()->dialect().limitClause(limits.rowCap));
    }
    query.close();
    // The query reads so from then on, also when it is refreshed.
    query.setReader([limits](Connection &connection, const SqlStatement &statement, const QVariantMap &values) {
        return readOnly(connection, statement, values, limits);
    });
    query.open();
}

} // namespace qv::data
