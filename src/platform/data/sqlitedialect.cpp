#include "platform/data/sqlitedialect.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/readonlyselect.h"
#include "platform/i18n/translate.h"

#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <string_view>
#include <tuple>

namespace qv::data {

namespace {

// LIKE the same on both backends, as a Spanish user searches: case does not matter, for accented
// capitals and Ñ as much as for plain letters; accents do matter.
using Text = std::u32string;

Text folded(const unsigned char *utf8)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8));
    Text out;
    out.reserve(s.size());
    for (char32_t c : s.toUcs4())
        out.push_back(QChar::toCaseFolded(c));
    return out;
}

bool likeMatch(const Text &text, const Text &pattern, char32_t escape)
{
    size_t t = 0, p = 0;
    size_t starP = Text::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char32_t pc = pattern[p];
            if (escape && pc == escape && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == U'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (pc == U'_' || pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == Text::npos)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

void sqlLike(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const unsigned char *pattern = sqlite3_value_text(argv[0]);
    const unsigned char *text = sqlite3_value_text(argv[1]);
    if (!pattern || !text) {
        sqlite3_result_null(context);
        return;
    }
    char32_t escape = 0;
    if (argc == 3) {
        const Text e = folded(sqlite3_value_text(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    sqlite3_result_int(context, likeMatch(folded(text), folded(pattern), escape) ? 1 : 0);
}

// Dialect::foldText() for SQL: qv_fold(text).
void sqlFold(sqlite3_context *context, int, sqlite3_value **argv)
{
    const unsigned char *text = sqlite3_value_text(argv[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray out = Dialect::foldText(QString::fromUtf8(reinterpret_cast<const char *>(text))).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// qv_error(text): fails the statement with that text, which a trigger of the program's own
// session builds from the row (RAISE takes fixed text only).
void sqlError(sqlite3_context *context, int, sqlite3_value **argv)
{
    const unsigned char *text = sqlite3_value_text(argv[0]);
    sqlite3_result_error(context, text ? reinterpret_cast<const char *>(text) : "", -1);
}

sqlite3 *handleOf(Connection &connection)
{
    const QVariant h = connection.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QVariant h = query.result() ? query.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

FieldType typeOfMeta(const QSqlField &f)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
        return FieldType::Integer;
    case QMetaType::LongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Memo;
    }
}

// The schema version from the database header, read through one statement kept for it. When
// another connection changed the schema, this connection reads the new one at once: statements
// prepared next must see the tables as they are now.
void installSchemaStamp(Connection &connection, sqlite3 *db)
{
    auto prepare = [db](const char *sql) {
        sqlite3_stmt *raw = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), QString::number(rc));
        return std::shared_ptr<sqlite3_stmt>(raw, sqlite3_finalize);
    };
    auto version = prepare("PRAGMA schema_version");
    auto reload = prepare("SELECT 1 FROM sqlite_master LIMIT 1");
    auto seen = std::make_shared<qint64>(-1);
    connection.setSchemaStamp([version, reload, seen]() -> qint64 {
        qint64 v = -1;
        if (sqlite3_step(version.get()) == SQLITE_ROW)
            v = sqlite3_column_int64(version.get(), 0);
        sqlite3_reset(version.get());
        if (v != *seen) {
            sqlite3_step(reload.get());
            sqlite3_reset(reload.get());
            *seen = v;
        }
        return v;
    });
}

// Reads only: a statement prepared under it can select, read columns, call functions other
// than extension loading and recurse; anything else fails to prepare. The server tells the
// real table of every column read, however the text names it (a quoted or string-literal name,
// an alias, "*", a view, a WITH part): a secret column reads as NULL, so neither its value nor
// a comparison with it gets out. The raw pages of the file are not read at all.
int readOnlyAuthorizer(void *, int action, const char *arg1, const char *arg2, const char *, const char *)
{
    switch (action) {
    case SQLITE_READ: {
        const QString table = QString::fromUtf8(arg1);
        if (table.compare(QLatin1String("sqlite_dbpage"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("dbstat"), Qt::CaseInsensitive) == 0)
            return SQLITE_DENY;
        return arg2 && isSecretColumn(table, QString::fromUtf8(arg2)) ? SQLITE_IGNORE : SQLITE_OK;
    }
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return arg1 && std::string_view(arg1) == "load_extension" ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

int pastDeadline(void *deadline)
{
    return static_cast<QDeadlineTimer *>(deadline)->hasExpired() ? 1 : 0;
}

} // namespace

std::function<void()> SqliteDialect::interrupter(Connection &connection) const
{
    sqlite3 *db = handleOf(connection);
    if (!db)
        throw DatabaseError(qv::i18n::tr("No se puede acceder a la base de datos SQLite."));
    return [db] { sqlite3_interrupt(db); };
}

void SqliteDialect::runReadOnly(Connection &connection, int timeoutMs, const std::function<void()> &work) const
{
    sqlite3 *db = handleOf(connection);
    if (!db)
        throw DatabaseError(qv::i18n::tr("La conexión con la base de datos no está abierta."));
    // query_only also stops statements prepared before the authoriser was installed.
    connection.execSQL(QStringLiteral("PRAGMA query_only = 1"));
    QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : QDeadlineTimer::Forever);
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
    if (timeoutMs > 0)
        sqlite3_progress_handler(db, 1000, pastDeadline, &deadline);
    auto restore = [&] {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        connection.execSQL(QStringLiteral("PRAGMA query_only = 0"));
    };
    try {
        work();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

QString SqliteDialect::typeName(FieldType type, int size, int scale) const
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Decimal:
        // Text affinity keeps the exact digits; the declared name still says "decimal".
        return QStringLiteral("DECIMAL_TEXT(%1,%2)").arg(size > 0 ? size : 18).arg(scale);
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    case FieldType::DataSet:
        break;
    }
    return QStringLiteral("TEXT");
}

QString SqliteDialect::identityColumn() const
{
    return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString SqliteDialect::likeOperator() const
{
    return QStringLiteral("LIKE");
}

QString SqliteDialect::digitsOnly(const QString &expression) const
{
    return QStringLiteral("(%1 <> '' AND %1 NOT GLOB '*[^0-9]*')").arg(expression);
}

QString SqliteDialect::foldedText(const QString &expression) const
{
    return QStringLiteral("qv_fold(") + expression + QLatin1Char(')');
}

QStringList SqliteDialect::alterColumnType(const QString &, const QString &, const QString &) const
{
    return {};
}

QStringList SqliteDialect::tables(Connection &connection) const
{
    // Full-text tables and the tables behind them are the search copies' own, not the program's.
    QSqlQuery &q = connection.execute(QStringLiteral(
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'QVB\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    return names;
}

QStringList SqliteDialect::views(Connection &connection) const
{
    QSqlQuery &q = connection.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    return names;
}

QList<FieldDef> SqliteDialect::columns(Connection &connection, const QString &table) const
{
    QSqlQuery &q = connection.execute(QStringLiteral("PRAGMA table_info(") + checkedIdentifier(table) + QLatin1Char(')'));
    QList<FieldDef> defs;
    int keyColumns = 0;
    while (q.next()) {
        FieldDef def = fieldDefFromDeclaration(q.value(1).toString(), q.value(2).toString());
        def.required = q.value(3).toInt() != 0;
        def.primaryKey = q.value(5).toInt() > 0;
        keyColumns += def.primaryKey ? 1 : 0;
        defs << def;
    }
    q.finish();
    // An INTEGER PRIMARY KEY column is SQLite's row id: the database gives its value.
    for (FieldDef &def : defs) {
        if (keyColumns == 1 && def.primaryKey && def.type == FieldType::Integer)
            def.autoIncrement = true;
    }
    return defs;
}

QVariant SqliteDialect::toDatabase(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return databaseText(value.toDateTime());
    case QMetaType::QDate:
        return databaseText(value.toDate());
    case QMetaType::QTime:
        return databaseText(value.toTime());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

QList<FieldDef> SqliteDialect::describe(const QSqlQuery &query) const
{
    const QSqlRecord rec = query.record();
    sqlite3_stmt *stmt = statementOf(query);
    QList<FieldDef> defs;
    for (int i = 0; i < rec.count(); ++i) {
        const char *declared = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        FieldDef def;
        if (declared) {
            def = fieldDefFromDeclaration(rec.fieldName(i), QString::fromUtf8(declared));
        } else {
            def.name = rec.fieldName(i);
            def.type = typeOfMeta(rec.field(i));
        }
        defs << def;
    }
    return defs;
}

void SqliteDialect::prepareSession(Connection &connection, const ConnectionParams &) const
{
    connection.execSQL(QStringLiteral("PRAGMA journal_mode=WAL"));
    connection.execSQL(QStringLiteral("PRAGMA foreign_keys=ON"));
    sqlite3 *db = handleOf(connection);
    if (!db)
        throw DatabaseError(qv::i18n::tr("No se puede acceder a la base de datos SQLite."));
    installSchemaStamp(connection, db);
    for (int args : {2, 3}) {
        const int rc = sqlite3_create_function_v2(db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  &sqlLike, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), QString::number(rc));
    }
    // qv_error is not deterministic: a constant argument must not make SQLite raise it ahead of
    // the condition that guards it.
    for (const auto &[name, function, flags] : {std::tuple{"qv_fold", &sqlFold, SQLITE_UTF8 | SQLITE_DETERMINISTIC},
                                                std::tuple{"qv_error", &sqlError, SQLITE_UTF8}}) {
        const int rc = sqlite3_create_function_v2(db, name, 1, flags, nullptr, function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), QString::number(rc));
    }
}

QDateTime SqliteDialect::serverInstant(Connection &) const
{
    return QDateTime::currentDateTimeUtc();
}

bool SqliteDialect::identityIsRowId(Connection &connection, const QString &table, const QString &column) const
{
    // Whether a column is the row id depends on quirks of its declaration (INTEGER, not INT; not
    // "PRIMARY KEY DESC" after the type; a table with row ids): SQLite itself tells, reading the
    // row id with its own instruction instead of reading a column.
    QSqlQuery &q = connection.execute(QStringLiteral("EXPLAIN SELECT %1 FROM %2")
                                          .arg(checkedIdentifier(column), checkedIdentifier(table)));
    bool rowId = false, readsColumn = false;
    while (q.next()) {
        const QString opcode = q.value(1).toString();
        rowId = rowId || opcode == QLatin1String("Rowid");
        readsColumn = readsColumn || opcode == QLatin1String("Column");
    }
    q.finish();
    return rowId && !readsColumn;
}

} // namespace qv::data
