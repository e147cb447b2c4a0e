#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

struct pg_conn;
struct pg_result;

namespace qv::data {

class Connection;
class SqlStatement;
struct ReadRows;

// PostgreSQL: a session of its own whose login is a read role, for SQL from outside the program.
// Nothing inside a statement can change who it runs as. Each statement goes to the server through
// libpq's extended protocol, which refuses a second command in the text (Qt's driver sends text
// that may hold several), inside a READ ONLY transaction with a time limit; the transaction is
// rolled back and every advisory lock the statement took released, so nothing it did outlives it.
class ReadSession : public QObject
{
    Q_OBJECT
public:
    // The connection's session for `role` (with its password), or, for an empty role, for the
    // role the program makes for its login: opened at first use and again after the connection
    // was; it ends with the connection. A named role is looked at before each read and refused
    // when it (or a role it may become) can write to the account's schema, read a secret column
    // or holds a right beyond reading. The program makes its own role only when it has the login's
    // password (given, or found by libpq): without one, reads are refused, naming what is needed.
    static ReadSession &of(Connection &connection, const QString &role = {}, const QString &password = {});
    ~ReadSession() override;

    // Every row of one SELECT, `values` bound by name, cancelled by the server after timeoutMs
    // when that is above 0, or soon after `stop` turns true. Throws DatabaseError (with the
    // server's SQLSTATE) on refusal, failure or cancel.
    ReadRows read(const SqlStatement &statement, const QVariantMap &values, int timeoutMs,
                  const std::atomic_bool *stop = nullptr);

    // The role the program makes for `login`: the login's first bytes, a digest of the whole
    // login and "_lectura", at most the server's 63 bytes, so logins that share their first 55
    // bytes still get roles of their own.
    static QString ownRoleName(const QString &login);
    // What marks that role as the one made for `login`: its comment on the server.
    static QString ownRoleNote(const QString &login);

private:
    ReadSession(Connection &connection, QString role, QString password);
    void open(const QString &role);
    void close();
    void exec(const QByteArray &sql);
    std::shared_ptr<pg_result> run(const SqlStatement &statement, const QVariantMap &values, const std::atomic_bool *stop);
    void waitForResult(const std::atomic_bool *stop);
    ReadRows rowsOf(const std::shared_ptr<pg_result> &result) const;
    void finishStatement();

    Connection &m_connection;
    QString m_role;     // empty: the login's own
    QString m_password;
    pg_conn *m_pg = nullptr;
    quint64 m_opening = 0;
};

} // namespace qv::data
