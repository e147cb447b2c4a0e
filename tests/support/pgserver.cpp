/*
 * Reads the test cluster's address from the environment and creates or drops databases on it. Both
 * operations go through a short-lived administrator connection to the "postgres" database, since a
 * database cannot be dropped from a connection to itself.
 */
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace qv::test {

namespace {

template<typename F>
void withAdminConnection(F &&f)
{
    // A random name keeps this connection apart from others registered in the process.
    const QString name = QStringLiteral("pg-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(PgServer::host());
        db.setPort(PgServer::port());
        db.setUserName(PgServer::user());
        db.setPassword(PgServer::password());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            qFatal("cannot reach the PostgreSQL test cluster: %s", qPrintable(db.lastError().text()));
        f(db);
        db.close();
    }
    // The block above has ended, so no QSqlDatabase handle is left; Qt requires that before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
}

} // namespace

bool PgServer::available()
{
    // An unset or non-numeric port reads as 0 and counts as unavailable.
    return !host().isEmpty() && port() > 0;
}

QString PgServer::host()
{
    return qEnvironmentVariable("QV_TEST_PG_HOST");
}

int PgServer::port()
{
    return qEnvironmentVariableIntValue("QV_TEST_PG_PORT");
}

QString PgServer::user()
{
    return qEnvironmentVariable("QV_TEST_PG_USER", QStringLiteral("postgres"));
}

QString PgServer::password()
{
    return qEnvironmentVariable("QV_TEST_PG_PASSWORD");
}

QString PgServer::sslRootCert()
{
    return qEnvironmentVariable("QV_TEST_PG_SSLROOTCERT");
}

QString PgServer::createDatabase(const QString &prefix)
{
    // PostgreSQL folds unquoted names to lower case, so the returned name must be lower case to
    // match.
    const QString name = (prefix + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12)).toLower();
    withAdminConnection([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
            qFatal("CREATE DATABASE failed: %s", qPrintable(q.lastError().text()));
    });
    return name;
}

void PgServer::dropDatabase(const QString &name)
{
    withAdminConnection([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // FORCE ends sessions still connected, which would otherwise block the drop.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    });
}

} // namespace qv::test
