#include "platform/data/connection.h"

#include "platform/data/databaseerror.h"
#include "platform/data/madridclock.h"
#include "platform/data/sqlstatement.h"
#include "platform/i18n/translate.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <optional>

namespace qv::data {

namespace {

constexpr int MaxCachedStatements = 64;
constexpr int MaxParsedStatements = 256;
// SQLSTATE of "cached plan must not change result type".
constexpr const char *StalePlanCode = "0A000";

// Whether a schema change can reshape the statement's result (SELECT * and the like): all but
// INSERT, UPDATE and DELETE, which return at most the columns they name.
bool returnsRows(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return !head.startsWith(QLatin1String("INSERT")) && !head.startsWith(QLatin1String("UPDATE"))
           && !head.startsWith(QLatin1String("DELETE"));
}

// A SELECT or WITH statement: PostgreSQL can prepare it even without values.
bool isQuery(const QString &sql)
{
    const QString head = sql.trimmed().left(6).toUpper();
    return head == QLatin1String("SELECT") || head.startsWith(QLatin1String("WITH"));
}

bool isSchemaChange(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("ALTER")) || head.startsWith(QLatin1String("CREATE"))
           || head.startsWith(QLatin1String("DROP"));
}

QString conninfoValue(const QString &value)
{
    // The Qt driver splits its options at ';', so such a path could not pass intact.
    if (value.contains(QLatin1Char(';')))
        throw DatabaseError(qv::i18n::tr("La ruta \"%1\" no puede contener \";\".").arg(value));
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString postgresOptions(const ConnectionParams &p)
{
    QStringList o;
    o << QStringLiteral("connect_timeout=%1").arg(qMax(1, p.connectTimeoutSeconds));
    o << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=30")
      << QStringLiteral("tcp_user_timeout=%1").arg(60000);
    if (p.encrypt) {
        o << QStringLiteral("sslmode=verify-full");
        o << QStringLiteral("sslrootcert=") + conninfoValue(p.trustedCertificates());
    } else {
        o << QStringLiteral("sslmode=prefer");
    }
    return o.join(QLatin1Char(';'));
}

// PostgreSQL's SQLSTATE of an error a rule of the database raises for the user.
const QString RaisedByARule = QStringLiteral("P0001");

QString messageOf(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    if (db.isEmpty())
        return error.text().trimmed();
    // The server's report of a rule's refusal ("ERROR:  text", the function it came from, the
    // code): the user reads the text only, as the program itself words it.
    if (error.nativeErrorCode() == RaisedByARule) {
        const QString first = db.section(QLatin1Char('\n'), 0, 0);
        const qsizetype text = first.indexOf(QLatin1String(":  "));
        return text < 0 ? first : first.mid(text + 3);
    }
    return db;
}

} // namespace

struct Connection::CachedQuery
{
    QString sql;
    std::unique_ptr<QSqlQuery> query;
    // PostgreSQL prepares only plain DML; a statement without values (DDL, SET, ...) runs as
    // is. A query without values is prepared when it runs again: a list that opens again and
    // again is planned once, a one-off lookup costs no extra round trips.
    bool direct = false;
    bool valuelessQuery = false;   // PostgreSQL: a SELECT or WITH without values
    bool prepareQuery = false;     // it ran again: prepare it
    bool refused = false;          // the server would not prepare it
    bool reshapable = false;   // a schema change can change its columns
    qint64 stamp = 0;
    std::optional<QList<FieldDef>> fields;
};

Connection::Connection(QObject *parent)
    : QObject(parent)
    , m_dialect(Dialect::create(Driver::SQLite))
    , m_name(QStringLiteral("qv-data-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::open(const ConnectionParams &params)
{
    close();
    ++m_openings;
    m_params = params;
    m_dialect = Dialect::create(params.driver);
    openDatabase();
}

void Connection::openDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            m_params.driver == Driver::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        if (!db.isValid())
            throw DatabaseError(qv::i18n::tr("El controlador de base de datos no está instalado."));
        if (m_params.driver == Driver::PostgreSQL) {
            db.setHostName(m_params.host);
            db.setPort(m_params.port);
            db.setDatabaseName(m_params.database);
            db.setUserName(m_params.user);
            db.setPassword(m_params.password);
            db.setConnectOptions(postgresOptions(m_params));
        } else {
            if (m_params.databaseFile.isEmpty())
                throw DatabaseError(qv::i18n::tr("No se ha indicado el archivo de la base de datos."));
            db.setDatabaseName(m_params.databaseFile);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        }
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            fail(error);
        }
    }
    try {
        m_dialect->prepareSession(*this, m_params);
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close()
{
    m_lost = false;
    clearCache();
    m_schemaStamp = nullptr;
    m_transactionDepth = 0;
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::clearCache()
{
    m_cache.clear();
}

void Connection::fail(const QSqlError &error) const
{
    throw DatabaseError(messageOf(error), error.nativeErrorCode());
}

QSqlQuery &Connection::prepared(const SqlStatement &statement)
{
    const QString &sql = statement.positionalSql();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if ((*it)->sql != sql)
            continue;
        m_cache.splice(m_cache.begin(), m_cache, it);
        CachedQuery &entry = *m_cache.front();
        // The driver keeps the column list of the first preparation: after a schema change a
        // statement that returns more columns must be prepared anew, or rows would not fit.
        const qint64 stamp = entry.reshapable && m_schemaStamp ? m_schemaStamp() : 0;
        const bool prepareQuery = entry.direct && entry.valuelessQuery && !entry.refused && m_transactionDepth == 0;
        entry.prepareQuery = entry.prepareQuery || prepareQuery;
        if (prepareQuery || entry.stamp != stamp) {
            prepareEntry(entry, statement);
            entry.stamp = stamp;
        }
        return *entry.query;
    }
    if (!isOpen()) {
        if (m_transactionDepth > 0 || !isDropped())
            throw DatabaseError(qv::i18n::tr("La conexión con la base de datos no está abierta."));
        reconnect();
    }
    auto entry = std::make_unique<CachedQuery>();
    entry->sql = sql;
    entry->reshapable = returnsRows(sql);
    entry->valuelessQuery = m_params.driver == Driver::PostgreSQL && statement.markers().isEmpty() && isQuery(sql);
    entry->stamp = entry->reshapable && m_schemaStamp ? m_schemaStamp() : 0;
    prepareEntry(*entry, statement);
    m_cache.push_front(std::move(entry));
    if (m_cache.size() > MaxCachedStatements)
        m_cache.pop_back();
    return *m_cache.front()->query;
}

void Connection::prepareEntry(CachedQuery &entry, const SqlStatement &statement)
{
    auto fresh = [this] {
        auto q = std::make_unique<QSqlQuery>(database());
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        // Every reader walks the rows once: no copy of the whole result is kept.
        q->setForwardOnly(true);
        return q;
    };
    entry.query = fresh();
    entry.fields.reset();
    // Outside a transaction, where a refused preparation harms nothing: such a query then
    // simply runs as is.
    const bool preparedQuery = entry.prepareQuery && m_transactionDepth == 0;
    entry.direct = m_params.driver == Driver::PostgreSQL && statement.markers().isEmpty() && !preparedQuery;
    if (entry.direct || entry.query->prepare(entry.sql))
        return;
    if (preparedQuery && !isDropped()) {
        entry.query = fresh();
        entry.direct = true;
        entry.prepareQuery = false;
        entry.refused = true;
        return;
    }
    const QSqlError error = entry.query->lastError();
    if (m_transactionDepth > 0 || !isDropped())
        fail(error);
    reconnect();
    entry.query = fresh();
    if (!entry.query->prepare(entry.sql))
        fail(entry.query->lastError());
}

void Connection::forgetOtherStatements(const QString &sql)
{
    m_cache.remove_if([&sql](const std::unique_ptr<CachedQuery> &e) { return e->sql != sql; });
}

bool Connection::runOnce(QSqlQuery &query, const SqlStatement &statement, const QVariantList &values)
{
    if (m_cache.front()->direct)
        return query.exec(statement.positionalSql());
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, m_dialect->toDatabase(values.at(i)));
    return query.exec();
}

void Connection::run(QSqlQuery &query, const SqlStatement &statement, const QVariantList &values)
{
    if (runOnce(query, statement, values)) {
        // PostgreSQL refuses plans prepared before a change of the tables they read.
        if (m_cache.front()->direct && isSchemaChange(statement.sql()))
            forgetOtherStatements(statement.positionalSql());
        return;
    }
    const QSqlError error = query.lastError();
    if (m_transactionDepth == 0 && error.nativeErrorCode() == QLatin1String(StalePlanCode)) {
        // Another session changed a table this prepared statement reads.
        prepareEntry(*m_cache.front(), statement);
        if (!runOnce(*m_cache.front()->query, statement, values))
            fail(m_cache.front()->query->lastError());
        return;
    }
    if (m_transactionDepth > 0 || !isDropped())
        fail(error);
    reconnect();
    QSqlQuery &again = prepared(statement);
    if (!runOnce(again, statement, values))
        fail(again.lastError());
}

bool Connection::isDropped()
{
    if (m_params.driver != Driver::PostgreSQL)
        return false;
    if (!QSqlDatabase::contains(m_name))
        return m_lost;
    if (!database().isOpen())
        return true;
    QSqlQuery probe(database());
    return !probe.exec(QStringLiteral("SELECT 1"));
}

void Connection::reconnect()
{
    close();
    try {
        openDatabase();
    } catch (...) {
        // Still unreachable: the next statement or transaction tries again (see isDropped).
        m_lost = true;
        throw;
    }
}

QSqlQuery &Connection::executePositional(const SqlStatement &statement, const QVariantList &values)
{
    QSqlQuery &query = prepared(statement);
    query.finish();
    run(query, statement, values);
    // A reconnection or a new preparation replaces the cached query; hand back the one that ran.
    return *m_cache.front()->query;
}

QSqlQuery &Connection::execute(const SqlStatement &statement, const QVariantMap &values)
{
    return executePositional(statement, statement.valuesInOrder(values));
}

QSqlQuery &Connection::execute(const QString &sql, const QVariantMap &values)
{
    auto it = m_parsed.constFind(sql);
    if (it == m_parsed.constEnd()) {
        if (m_parsed.size() >= MaxParsedStatements)
            m_parsed.clear();
        it = m_parsed.insert(sql, SqlStatement(sql));
    }
    // A copy: running the statement may parse others, which could drop this one.
    const SqlStatement statement = *it;
    return execute(statement, values);
}

QList<FieldDef> Connection::fields(const QSqlQuery &query)
{
    auto describe = [&] {
        QList<FieldDef> defs = m_dialect->describe(query);
        for (FieldDef &def : defs)
            def.name = canonicalName(def.name);
        return defs;
    };
    for (const auto &entry : m_cache) {
        if (entry->query.get() != &query)
            continue;
        // A statement run unprepared is planned anew each time: its columns may change.
        if (entry->direct)
            return describe();
        if (!entry->fields)
            entry->fields = describe();
        return *entry->fields;
    }
    return describe();
}

qint64 Connection::execSQL(const QString &sql, const QVariantMap &values)
{
    QSqlQuery &q = execute(sql, values);
    const qint64 rows = q.numRowsAffected();
    q.finish();
    return rows;
}

QVariant Connection::selectValue(const QString &sql, const QVariantMap &values)
{
    QSqlQuery &q = execute(sql, values);
    QVariant v;
    if (q.next() && !q.isNull(0))
        v = q.value(0);
    q.finish();
    return v;
}

void Connection::execPlain(const QString &sql)
{
    QSqlQuery q(database());
    if (!q.exec(sql))
        fail(q.lastError());
}

void Connection::startTransaction()
{
    if (!isOpen()) {
        // After a failed reconnection the connection stays closed; a save tries again once the
        // server is back, as queries do.
        if (m_transactionDepth > 0 || !isDropped())
            throw DatabaseError(qv::i18n::tr("La conexión con la base de datos no está abierta."));
        reconnect();
    }
    if (m_transactionDepth == 0) {
        const QString begin = m_params.driver == Driver::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        QSqlQuery q(database());
        if (!q.exec(begin)) {
            if (!isDropped())
                fail(q.lastError());
            reconnect();
            execPlain(begin);
        }
    } else {
        execPlain(QStringLiteral("SAVEPOINT qv_savepoint_%1").arg(m_transactionDepth));
    }
    ++m_transactionDepth;
}

void Connection::commit()
{
    if (m_transactionDepth == 0)
        throw DatabaseError(qv::i18n::tr("No hay ninguna transacción en curso."));
    if (m_transactionDepth == 1) {
        try {
            execPlain(QStringLiteral("COMMIT"));
        } catch (const DatabaseError &) {
            // A failed COMMIT leaves nothing written; the transaction is over either way.
            QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
            m_transactionDepth = 0;
            throw;
        }
    } else {
        execPlain(QStringLiteral("RELEASE SAVEPOINT qv_savepoint_%1").arg(m_transactionDepth - 1));
    }
    --m_transactionDepth;
}

void Connection::rollback()
{
    if (m_transactionDepth == 0)
        return;
    const int depth = m_transactionDepth--;
    if (depth == 1) {
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("ROLLBACK")) && !isDropped())
            fail(q.lastError());
        return;
    }
    const QString name = QStringLiteral("qv_savepoint_%1").arg(depth - 1);
    execPlain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    execPlain(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

QDateTime Connection::serverNow()
{
    if (m_clock) {
        const QDateTime t = m_clock();
        return t.timeSpec() == Qt::LocalTime ? t : madridWallClock(t);
    }
    return madridWallClock(m_dialect->serverInstant(*this));
}

QDateTime Connection::serverInstant()
{
    if (m_clock) {
        const QDateTime t = m_clock();
        return t.timeSpec() == Qt::LocalTime ? madridInstant(t) : t.toUTC();
    }
    return m_dialect->serverInstant(*this);
}

void Connection::setServerClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void Connection::addCanonicalNames(const QStringList &names)
{
    for (const QString &n : names)
        m_canonical.insert(n.toLower(), n);
    for (const auto &entry : m_cache)
        entry->fields.reset();
}

QString Connection::canonicalName(const QString &name) const
{
    return m_canonical.value(name.toLower(), name);
}

} // namespace qv::data
