#pragma once

#include "platform/data/connectionparams.h"
#include "platform/data/dialect.h"
#include "platform/data/sqlstatement.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>

class QSqlQuery;

namespace qv::data {

// The program's database connection: SQLite or PostgreSQL behind one dialect. Every failure
// raises DatabaseError with the database's message. A PostgreSQL connection that the server
// dropped is opened again before the next statement, unless a transaction was in progress
// (its work is lost, so that statement fails).
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void open(const ConnectionParams &params);
    void close();
    bool isOpen() const;
    Driver driver() const { return m_params.driver; }
    // What open() was given: a second session on the same database opens with it.
    const ConnectionParams &params() const { return m_params; }
    // How many times open() has run: a second session opened before the last time is stale,
    // even on the same terms (the database file may have been replaced meanwhile).
    quint64 openings() const { return m_openings; }
    const Dialect &dialect() const { return *m_dialect; }
    // PostgreSQL: the account's schema, the search path.
    QString schema() const { return m_params.schema; }
    QSqlDatabase database() const;

    // Runs one statement with named values (":name" in the text); returns the rows it changed.
    qint64 execSQL(const QString &sql, const QVariantMap &values = {});
    // The first column of the first row, NULL when there is no row.
    QVariant selectValue(const QString &sql, const QVariantMap &values = {});

    // Transactions; the Transaction guard is the usual way in. A transaction started inside
    // another is a savepoint: its rollback undoes only its own work.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The server clock: the wall clock of Europe/Madrid on the database server (SQLite: this
    // machine's clock), and the same reading as a UTC instant, which the wall clock cannot tell
    // in the repeated autumn hour. Tests set their own clock: a value in local time is a Madrid
    // wall time, a value with a zone or an offset an instant; an empty function goes back to
    // the server.
    QDateTime serverNow();
    QDateTime serverInstant();
    void setServerClock(std::function<QDateTime()> clock);

    // PostgreSQL gives every name back in lower case; the names registered here (tables and
    // columns the program carries, user-defined fields) get their own spelling back.
    void addCanonicalNames(const QStringList &names);
    QString canonicalName(const QString &name) const;

    // For the data layer: runs a statement and returns the executed query (forward only),
    // positioned before its first row, valid until the same SQL text runs again. Values by name (any case) or,
    // for the positional form, one per marker in order.
    QSqlQuery &execute(const QString &sql, const QVariantMap &values = {});
    QSqlQuery &execute(const SqlStatement &statement, const QVariantMap &values);
    QSqlQuery &executePositional(const SqlStatement &statement, const QVariantList &values);

    // The fields of a query that execute() handed out, canonical names: described once per
    // prepared statement.
    QList<FieldDef> fields(const QSqlQuery &query);

    int transactionDepth() const { return m_transactionDepth; }

    // For the dialect: a number that changes whenever the schema changes (SQLite), so statements
    // prepared before are prepared again; none means the server itself refuses stale plans.
    void setSchemaStamp(std::function<qint64()> stamp) { m_schemaStamp = std::move(stamp); }
    // That number now; 0 without one.
    qint64 schemaStamp() const { return m_schemaStamp ? m_schemaStamp() : 0; }

private:
    struct CachedQuery;
    QSqlQuery &prepared(const SqlStatement &statement);
    void prepareEntry(CachedQuery &entry, const SqlStatement &statement);
    void forgetOtherStatements(const QString &sql);
    bool runOnce(QSqlQuery &query, const SqlStatement &statement, const QVariantList &values);
    void run(QSqlQuery &query, const SqlStatement &statement, const QVariantList &values);
    bool isDropped();
    void reconnect();
    void openDatabase();
    void execPlain(const QString &sql);
    void clearCache();
    [[noreturn]] void fail(const class QSqlError &error) const;

    ConnectionParams m_params;
    std::unique_ptr<Dialect> m_dialect;
    QString m_name;
    int m_transactionDepth = 0;
    quint64 m_openings = 0;
    bool m_lost = false; // a reconnection failed: closed by the server, not by the program
    std::function<QDateTime()> m_clock;
    std::function<qint64()> m_schemaStamp;
    QHash<QString, QString> m_canonical;
    std::list<std::unique_ptr<CachedQuery>> m_cache;
    // The statements of execute(sql), parsed once: list windows and lookups run the same texts.
    QHash<QString, SqlStatement> m_parsed;
};

} // namespace qv::data
