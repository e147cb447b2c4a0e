#include "platform/data/readsession.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/postgresdialect.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/data/sqlstatement.h"
#include "platform/i18n/translate.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlQuery>

#include <poll.h>

#include <memory>
#include <optional>
#include <vector>

namespace qv::data {

namespace {

const char *const kReadRoleStamp = "qvReadRoleStamp";

// The login's own password: the one the program was given, else the one libpq found for the
// connection (PGPASSWORD, ~/.pgpass). Empty when the server asked for none (trust, certificates).
QString loginSecret(Connection &connection)
{
    if (!connection.params().password.isEmpty())
        return connection.params().password;
    PGconn *pg = PostgresDialect::handleOf(connection);
    const char *found = pg ? PQpass(pg) : nullptr;
    return QString::fromUtf8(found ? found : "");
}

// The password of the role made for a login: derived from the login's own password, so it is
// kept nowhere and whoever can work it out could already do more as the login itself. Never
// from an empty one: anyone who knows the login's name would work that out.
QString ownRolePassword(const QString &loginPassword, const QString &role)
{
    Q_ASSERT(!loginPassword.isEmpty());
    return QString::fromLatin1(QMessageAuthenticationCode::hash(QByteArrayLiteral("Quorvel read role\n") + role.toUtf8(),
                                                                loginPassword.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The password as the server keeps it (a SCRAM verifier), so the clear one never travels or
// reaches the server's log.
QString verifier(Connection &connection, const QString &role, const QString &password)
{
    PGconn *pg = PostgresDialect::handleOf(connection);
    char *made = pg ? PQencryptPasswordConn(pg, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256")
                    : nullptr;
    if (!made)
        throw DatabaseError(qv::i18n::tr("No se ha podido cifrar la contraseña del rol de solo lectura %1.").arg(role));
    const QString text = QString::fromUtf8(made);
    PQfreemem(made);
    return text;
}

// Changes whenever a table or column of the account's schema comes or goes, or the role stops
// being the login's own: the role's rights are then brought up to date.
QString readRoleStamp(Connection &connection, const QString &role, const QString &note)
{
    return connection
        .selectValue(QStringLiteral(
                         "SELECT (SELECT COUNT(*) FROM pg_roles r WHERE r.rolname = CAST(:role AS TEXT) "
                         "AND shobj_description(r.oid, 'pg_authid') = CAST(:note AS TEXT)) || ':' || COUNT(*) || ':' "
                         "|| COALESCE(SUM(CAST(c.oid AS BIGINT) * 2000 + a.attnum), 0) "
                         "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                         "WHERE c.relnamespace = (SELECT n.oid FROM pg_namespace n WHERE n.nspname = current_schema()) "
                         "AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND a.attnum > 0 AND NOT a.attisdropped"),
                     {{QStringLiteral("role"), role}, {QStringLiteral("note"), note}})
        .toString();
}

// The role exists as the login's own: marked so, able to log in and nothing more, member of no
// other role. Made when missing; another installation may make it meanwhile. A role of the same
// name that belongs to another login, or holds more rights, is refused, never taken over.
void ensureRoleExists(Connection &connection, const QString &role, const QString &note, const QString &secret)
{
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN r.rolsuper OR r.rolbypassrls OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication "
        "OR NOT r.rolcanlogin OR EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid) THEN 'wide' "
        "WHEN shobj_description(r.oid, 'pg_authid') IS DISTINCT FROM CAST(:note AS TEXT) THEN 'other' ELSE 'own' END "
        "FROM pg_roles r WHERE r.rolname = CAST(:role AS TEXT)");
    const QVariantMap values{{QStringLiteral("role"), role}, {QStringLiteral("note"), note}};
    QVariant state = connection.selectValue(sql, values);
    if (state.isNull()) {
        const QString quoted = PostgresDialect::quotedIdentifier(role);
        connection.startTransaction();
        try {
            connection.execSQL(QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                              "NOREPLICATION NOBYPASSRLS PASSWORD %2")
                                   .arg(quoted, Dialect::quotedLiteral(verifier(connection, role, ownRolePassword(secret, role)))));
            connection.execSQL(QStringLiteral("COMMENT ON ROLE %1 IS %2").arg(quoted, Dialect::quotedLiteral(note)));
            connection.commit();
        } catch (const DatabaseError &) {
            connection.rollback();
        }
        state = connection.selectValue(sql, values);
    }
    if (state.isNull())
        throw DatabaseError(qv::i18n::tr("No se ha podido crear el rol %1.").arg(role));
    if (state.toString() == QLatin1String("other"))
        throw DatabaseError(qv::i18n::tr("El rol %1 ya existe y no es el de solo lectura de este usuario.").arg(role));
    if (state.toString() != QLatin1String("own"))
        throw DatabaseError(qv::i18n::tr("El rol %1 ya existe con más permisos de los de solo lectura.").arg(role));
}

// Gives the role reading rights on every table and view of the account's schema, column by
// column where a table holds a secret column: the login's own schema and nothing else.
void grantReadRights(Connection &connection, const QString &role)
{
    const QString quotedRole = PostgresDialect::quotedIdentifier(role);
    const QString schema = connection.selectValue(QStringLiteral("SELECT current_schema()")).toString();
    const QString quotedSchema = PostgresDialect::quotedIdentifier(schema);
    QStringList statements;
    statements << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(quotedSchema, quotedRole);
    QList<std::pair<QString, QStringList>> tables;
    QSqlQuery &columns = connection.execute(QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "WHERE c.relnamespace = (SELECT n.oid FROM pg_namespace n WHERE n.nspname = current_schema()) "
        "AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY c.relname, a.attnum"));
    while (columns.next()) {
        const QString table = columns.value(0).toString();
        if (tables.isEmpty() || tables.last().first != table)
            tables.append({table, {}});
        tables.last().second.append(columns.value(1).toString());
    }
    columns.finish();
    for (const auto &[table, names] : tables) {
        const QString target = quotedSchema + QLatin1Char('.') + PostgresDialect::quotedIdentifier(table);
        QStringList readable;
        for (const QString &name : names)
            if (!isSecretColumn(table, name))
                readable << PostgresDialect::quotedIdentifier(name);
        if (readable.size() == names.size()) {
            statements << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(target, quotedRole);
            continue;
        }
        statements << QStringLiteral("REVOKE SELECT ON %1 FROM %2").arg(target, quotedRole);
        if (!readable.isEmpty())
            statements << QStringLiteral("GRANT SELECT (%1) ON %2 TO %3").arg(readable.join(QStringLiteral(", ")), target, quotedRole);
    }
    connection.startTransaction();
    try {
        connection.execSQL(statements.join(QStringLiteral(";\n")));
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// A role made for this login while it had no password holds one anyone works out from the
// login's name: it is taken away, so the role no longer logs in with it. An installation that has
// the login's password gives the role its password again when it next opens it.
void retireDerivablePassword(Connection &connection, const QString &role, const QString &note)
{
    if (connection.inTransaction())
        return;
    try {
        const QVariant own = connection.selectValue(
            QStringLiteral("SELECT 1 FROM pg_roles r WHERE r.rolname = CAST(:role AS TEXT) "
                           "AND shobj_description(r.oid, 'pg_authid') = CAST(:note AS TEXT)"),
            {{QStringLiteral("role"), role}, {QStringLiteral("note"), note}});
        if (!own.isNull())
            connection.execSQL(QStringLiteral("ALTER ROLE %1 PASSWORD NULL").arg(PostgresDialect::quotedIdentifier(role)));
    } catch (const DatabaseError &) {
        // Without the right to change it the role stays as it was; the read is refused all the same.
    }
}

// The program's own read role for the connection's login, its rights up to date. Without the
// login's password there is no secret to derive the role's from: refused, naming what is needed.
QString ownReadRole(Connection &connection)
{
    const QString login = connection.params().user;
    const QString role = ReadSession::ownRoleName(login);
    const QString note = ReadSession::ownRoleNote(login);
    const QString secret = loginSecret(connection);
    if (secret.isEmpty()) {
        retireDerivablePassword(connection, role, note);
        throw DatabaseError(qv::i18n::tr("Las consultas de solo lectura necesitan la contraseña del usuario %1 de la base de "
                                         "datos, que el programa no tiene: un administrador debe preparar un rol de lectura "
                                         "y darlo en deploy.ini ([Database] ReadRole y ReadRolePassword).")
                                .arg(login));
    }
    const QString stamp = readRoleStamp(connection, role, note);
    if (connection.property(kReadRoleStamp).toString() == stamp)
        return role;
    if (connection.inTransaction()) {
        // The read session would not see rights granted inside the caller's transaction.
        Connection outside;
        outside.open(connection.params());
        return ownReadRole(outside);
    }
    try {
        ensureRoleExists(connection, role, note, secret);
        grantReadRights(connection, role);
    } catch (const DatabaseError &e) {
        throw DatabaseError(qv::i18n::tr("No se ha podido preparar el rol de solo lectura %1 en el servidor (hace falta el "
                                         "permiso CREATEROLE, o que un administrador prepare uno): %2")
                                .arg(role, e.message()),
                            e.nativeCode());
    }
    connection.setProperty(kReadRoleStamp, readRoleStamp(connection, role, note));
    return role;
}

// An administrator's read role, looked at before each use: neither it nor any role it may become
// (a SELECT may change its role through set_config) holds a right beyond reading, may change a table
// of the account's schema or read a secret column there. Such a role is refused, never used.
void checkNamedRole(Connection &connection, const QString &role)
{
    QStringList secretNames;
    for (const QString &name : secretColumnNames())
        secretNames << name.toLower();
    QSqlQuery &found = connection.execute(
        QStringLiteral(
            "WITH reach AS (SELECT x.* FROM pg_roles r JOIN pg_roles x ON pg_has_role(r.oid, x.oid, 'MEMBER') "
            "WHERE r.rolname = CAST(:role AS TEXT)), "
            "tables AS (SELECT c.oid, c.relname FROM pg_class c WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
            "AND c.relnamespace = (SELECT n.oid FROM pg_namespace n WHERE n.nspname = current_schema())) "
            "SELECT 'missing', '', '' WHERE NOT EXISTS (SELECT 1 FROM reach) "
            "UNION ALL SELECT 'wide', x.rolname, '' FROM reach x "
            "WHERE x.rolsuper OR x.rolbypassrls OR x.rolcreaterole OR x.rolcreatedb OR x.rolreplication "
            "UNION ALL SELECT 'writes', t.relname, '' FROM reach x JOIN tables t "
            "ON has_table_privilege(x.oid, t.oid, 'INSERT, UPDATE, DELETE, TRUNCATE') "
            "UNION ALL SELECT 'reads', t.relname, a.attname FROM reach x JOIN tables t ON TRUE "
            "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "WHERE lower(a.attname) = ANY (string_to_array(CAST(:secret AS TEXT), ',')) "
            "AND has_column_privilege(x.oid, t.oid, a.attnum, 'SELECT')"),
        {{QStringLiteral("role"), role}, {QStringLiteral("secret"), secretNames.join(QLatin1Char(','))}});
    bool missing = false;
    QStringList beyondReading, secrets;
    while (found.next()) {
        const QString kind = found.value(0).toString(), table = found.value(1).toString(), column = found.value(2).toString();
        if (kind == QLatin1String("missing"))
            missing = true;
        else if (kind == QLatin1String("reads") && isSecretColumn(table, column))
            secrets << table + QLatin1Char('.') + column;
        else if (kind != QLatin1String("reads"))
            beyondReading << table;
    }
    found.finish();
    if (missing)
        throw DatabaseError(qv::i18n::tr("El rol de solo lectura %1 no existe en el servidor.").arg(role));
    beyondReading.removeDuplicates();
    if (!beyondReading.isEmpty())
        throw DatabaseError(qv::i18n::tr("El rol de solo lectura %1 no se usa: puede modificar datos o tiene más permisos que los "
                                         "de lectura (%2).")
                                .arg(role, beyondReading.join(QStringLiteral(", "))));
    secrets.removeDuplicates();
    if (!secrets.isEmpty())
        throw DatabaseError(qv::i18n::tr("El rol de solo lectura %1 no se usa: puede leer columnas reservadas (%2).")
                                .arg(role, secrets.join(QStringLiteral(", "))));
}

PGconn *connectAs(const ConnectionParams &p, const QString &role, const QString &password)
{
    const QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port), database = p.database.toUtf8(),
                     user = role.toUtf8(), secret = password.toUtf8(),
                     timeout = QByteArray::number(qMax(1, p.connectTimeoutSeconds)),
                     rootCert = p.trustedCertificates().toUtf8();
    // Dates as valueOf() reads them whatever the server's defaults; read-only from the start.
    std::vector<const char *> keys{"host", "port", "dbname", "user", "password", "connect_timeout", "client_encoding",
                                   "application_name", "keepalives", "keepalives_idle", "sslmode", "options"};
    std::vector<const char *> values{host.constData(), port.constData(), database.constData(), user.constData(),
                                     secret.constData(), timeout.constData(), "UTF8", "quorvel-lectura", "1", "30",
                                     p.encrypt ? "verify-full" : "prefer",
                                     "-c DateStyle=ISO -c default_transaction_read_only=on"};
    if (p.encrypt) {
        keys.push_back("sslrootcert");
        values.push_back(rootCert.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

// A statement's value as the text the server reads for it; no value for NULL.
std::optional<QByteArray> parameterText(const Dialect &dialect, const QVariant &value)
{
    const QVariant v = dialect.toDatabase(value);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QByteArray)
        return QByteArrayLiteral("\\x") + v.toByteArray().toHex();
    return v.toString().toUtf8();
}

// A date-time as the server writes it ("2024-05-01 10:00:00.5", "+02" after it with a zone).
QDateTime dateTimeFromText(QString text)
{
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const qsizetype sign = text.size() - 3;
    if (sign > 10 && (text.at(sign) == QLatin1Char('+') || text.at(sign) == QLatin1Char('-')))
        text += QLatin1String(":00");
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QVariant valueOf(const PGresult *result, int row, int column, FieldType type)
{
    if (PQgetisnull(result, row, column))
        return {};
    const char *raw = PQgetvalue(result, row, column);
    const QString text = QString::fromUtf8(raw, PQgetlength(result, row, column));
    switch (type) {
    case FieldType::Boolean:
        return text == QLatin1String("t");
    case FieldType::Integer:
        return text.toInt();
    case FieldType::LargeInt:
        return text.toLongLong();
    case FieldType::Float:
        return text.toDouble();
    case FieldType::Date:
        return QDate::fromString(text, Qt::ISODate);
    case FieldType::Time:
        return QTime::fromString(text, Qt::ISODateWithMs);
    case FieldType::DateTime:
        return dateTimeFromText(text);
    case FieldType::Blob: {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &length);
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        // Decimals too, as their exact text.
        return text;
    }
}

FieldDef fieldOf(Connection &connection, const PGresult *result, int column)
{
    FieldDef def;
    def.name = connection.canonicalName(QString::fromUtf8(PQfname(result, column)));
    def.type = PostgresDialect::typeOfOid(int(PQftype(result, column)));
    const int modifier = PQfmod(result, column);
    if (def.type == FieldType::String)
        def.size = modifier > 4 ? modifier - 4 : 0;
    if (def.type == FieldType::String && def.size == 0)
        def.type = FieldType::Memo;
    if (def.type == FieldType::Decimal && modifier >= 4) {
        def.size = (modifier - 4) >> 16;
        def.scale = (modifier - 4) & 0xffff;
    }
    return def;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

[[noreturn]] void fail(PGconn *pg, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = QString::fromUtf8(primary ? primary : PQerrorMessage(pg)).trimmed();
    throw DatabaseError(message, state ? QString::fromLatin1(state) : QString());
}

} // namespace

QString ReadSession::ownRoleName(const QString &login)
{
    const QString suffix = QLatin1Char('_')
                           + QString::fromLatin1(QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Sha256).toHex().left(12))
                           + QStringLiteral("_lectura");
    QString base = login;
    while (!base.isEmpty() && ((base + suffix).toUtf8().size() > 63 || base.back().isHighSurrogate()))
        base.chop(1);
    return base + suffix;
}

QString ReadSession::ownRoleNote(const QString &login)
{
    return QStringLiteral("Quorvel: solo lectura de ") + login;
}

ReadSession &ReadSession::of(Connection &connection, const QString &role, const QString &password)
{
    for (ReadSession *session : connection.findChildren<ReadSession *>(QString(), Qt::FindDirectChildrenOnly))
        if (session->m_role == role && session->m_password == password)
            return *session;
    return *new ReadSession(connection, role, password);
}

ReadSession::ReadSession(Connection &connection, QString role, QString password)
    : QObject(&connection)
    , m_connection(connection)
    , m_role(std::move(role))
    , m_password(std::move(password))
{
}

ReadSession::~ReadSession()
{
    close();
}

void ReadSession::close()
{
    if (m_pg)
        PQfinish(m_pg);
    m_pg = nullptr;
}

void ReadSession::open(const QString &role)
{
    close();
    const ConnectionParams &params = m_connection.params();
    const bool own = m_role.isEmpty();
    const QString password = own ? ownRolePassword(loginSecret(m_connection), role) : m_password;
    m_pg = connectAs(params, role, password);
    if (own && PQstatus(m_pg) != CONNECTION_OK) {
        // The login's password changed since the role was made: the role's follows it.
        close();
        m_connection.execSQL(QStringLiteral("ALTER ROLE %1 PASSWORD %2")
                                 .arg(PostgresDialect::quotedIdentifier(role), Dialect::quotedLiteral(verifier(m_connection, role, password))));
        m_pg = connectAs(params, role, password);
    }
    if (PQstatus(m_pg) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        close();
        throw DatabaseError(qv::i18n::tr("No se ha podido abrir la sesión de solo lectura como %1: %2").arg(role, why));
    }
    m_opening = m_connection.openings();
    if (!m_connection.schema().isEmpty())
        exec(QStringLiteral("SET search_path TO %1").arg(PostgresDialect::quotedIdentifier(m_connection.schema())).toUtf8());
}

void ReadSession::exec(const QByteArray &sql)
{
    const Result result(PQexec(m_pg, sql.constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(m_pg, result.get());
}

void ReadSession::finishStatement()
{
    // Session locks outlive a rollback: released by hand, or the session is given up.
    try {
        exec("ROLLBACK");
        exec("SELECT pg_advisory_unlock_all()");
    } catch (const DatabaseError &) {
        close();
    }
}

ReadRows ReadSession::read(const SqlStatement &statement, const QVariantMap &values, int timeoutMs,
                          const std::atomic_bool *stop)
{
    if (!m_role.isEmpty())
        checkNamedRole(m_connection, m_role);
    const QString role = m_role.isEmpty() ? ownReadRole(m_connection) : m_role;
    if (!m_pg || PQstatus(m_pg) != CONNECTION_OK || m_opening != m_connection.openings())
        open(role);
    exec("BEGIN READ ONLY");
    try {
        if (timeoutMs > 0)
            exec("SET LOCAL statement_timeout = " + QByteArray::number(timeoutMs));
        ReadRows read = rowsOf(run(statement, values, stop));
        finishStatement();
        return read;
    } catch (...) {
        finishStatement();
        throw;
    }
}

std::shared_ptr<pg_result> ReadSession::run(const SqlStatement &statement, const QVariantMap &values,
                                            const std::atomic_bool *stop)
{
    std::vector<std::optional<QByteArray>> texts;
    for (const QVariant &value : statement.valuesInOrder(values))
        texts.push_back(parameterText(m_connection.dialect(), value));
    std::vector<const char *> pointers;
    for (const auto &text : texts)
        pointers.push_back(text ? text->constData() : nullptr);
    const QByteArray sql = statement.numberedSql().toUtf8();
    if (!PQsendQueryParams(m_pg, sql.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0))
        fail(m_pg, nullptr);
    waitForResult(stop);
    std::shared_ptr<pg_result> result(PQgetResult(m_pg), &PQclear);
    while (PGresult *more = PQgetResult(m_pg))
        PQclear(more);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK)
        throw DatabaseError(qv::i18n::tr("La instrucción no devuelve filas."));
    if (status != PGRES_TUPLES_OK)
        fail(m_pg, result.get());
    return result;
}

void ReadSession::waitForResult(const std::atomic_bool *stop)
{
    bool cancelled = false;
    while (PQisBusy(m_pg)) {
        if (stop && *stop && !cancelled) {
            // The server ends the statement with query_canceled; its result follows as usual.
            std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel(PQgetCancel(m_pg), &PQfreeCancel);
            char reason[256];
            cancelled = cancel && PQcancel(cancel.get(), reason, sizeof reason);
        }
        pollfd socket{PQsocket(m_pg), POLLIN, 0};
        // Without a way to be stopped the wait needs no turns; with one, a look at it now and then.
        poll(&socket, 1, stop && !cancelled ? 100 : -1);
        if (!PQconsumeInput(m_pg))
            fail(m_pg, nullptr);
    }
}

ReadRows ReadSession::rowsOf(const std::shared_ptr<pg_result> &result) const
{
    ReadRows read;
    const int columns = PQnfields(result.get());
    for (int i = 0; i < columns; ++i)
        read.fields << fieldOf(m_connection, result.get(), i);
    const Dialect &dialect = m_connection.dialect();
    const int rows = PQntuples(result.get());
    read.rows->rows.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        auto row = std::make_shared<Row>();
        row->values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row->values << dialect.fromDatabase(valueOf(result.get(), r, i, read.fields[i].type), read.fields[i].type);
        read.rows->rows.push_back(std::move(row));
    }
    return read;
}

} // namespace qv::data
