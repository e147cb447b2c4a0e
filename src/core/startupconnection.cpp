/*
 * Builds the parameters for the database connection and hands them to an injected connector, first
 * with the stored account and then, for PostgreSQL, once more with an account typed in a dialog.
 * open() decides between success, failure and retry(). Both attempts go through connect(), which
 * turns a DatabaseError into a false return with text. The outcome travels back in a Result, while
 * the configuration is held by reference and is updated only after a typed account has worked.
 */
#include "core/startupconnection.h"

#include "core/loginretrydialog.h"
#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/ui/dialogs.h"

namespace qv::core {

namespace {
const QString kLoginFailed = QStringLiteral("Error de login o contraseña");
const QString kTitle = QStringLiteral("Quorvel Cloud");
} // namespace

StartupConnection::StartupConnection(StartupConfig &config, Connector connector)
    : m_config(config)
    , m_connector(std::move(connector))
{
}

qv::data::ConnectionParams StartupConnection::params(const StartupConfig &config, const AccountCredentials &account)
{
    qv::data::ConnectionParams p;
    // SQLite needs only the driver and the file. The account is ignored, and the server and
    // deployment settings are not read.
    if (config.driver() == DatabaseDriver::SQLite) {
        p.driver = qv::data::Driver::SQLite;
        p.databaseFile = config.databaseFile();
        return p;
    }
    const ServerSettings &s = config.server();
    const ConnectionDeployment &d = config.deployment();
    p.driver = qv::data::Driver::PostgreSQL;
    p.setServer(s.server);
    p.database = s.database;
    p.user = d.loginName(account.user);
    p.password = d.databasePassword(account.password);
    // The schema is built from the account name as entered, not from the login name derived above:
    // user "ana" gives "Quorvel_ana".
    p.schema = QStringLiteral("Quorvel_") + account.user;
    p.encrypt = qv::data::ConnectionParams::encryptFromText(s.encrypt);
    p.caFile = qv::ini::DeploySettings::value(QStringLiteral("Database"), QStringLiteral("CAFile"));
    // A read role an administrator made, where the login may not make its own.
    p.readRole = qv::ini::DeploySettings::value(QStringLiteral("Database"), QStringLiteral("ReadRole")).trimmed();
    p.readPassword = qv::ini::DeploySettings::value(QStringLiteral("Database"), QStringLiteral("ReadRolePassword"));
    return p;
}

// A server setting that cannot be used fails like a refused connection: the user may retry.
bool StartupConnection::connect(const AccountCredentials &account, QString *error)
{
    try {
        // params() is evaluated inside the try because it throws for an unusable port.
        return m_connector(params(m_config, account), error);
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
}

StartupConnection::Result StartupConnection::open(QWidget *parent)
{
    Result result;
    if (m_config.driver() == DatabaseDriver::Unsupported) {
        result.error = qv::i18n::tr("El controlador de base de datos \"%1\" no está disponible: "
                                      "use SQLite o PostgreSQL (Driver en cfg.ini).")
                           .arg(m_config.server().driver);
        return result;
    }
    QString error;
    const AccountCredentials &stored = m_config.credentials();
    if (connect(stored, &error)) {
        result.connected = true;
        result.account = stored;
        return result;
    }
    // Without a login, other credentials could not help, so the error is final and still
    // unreported.
    if (m_config.driver() == DatabaseDriver::SQLite) {
        result.error = qv::i18n::tr("No se puede abrir la base de datos: %1").arg(error);
        return result;
    }
    return retry(parent, error);
}

StartupConnection::Result StartupConnection::retry(QWidget *parent, const QString &firstError)
{
    Result result;
    // Set in advance because both failure paths below show a message box; success resets it. The
    // box shows only the general text, and the cause goes into result.error.
    result.reported = true;
    LoginRetryDialog dialog(parent);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted) {
        qv::ui::Dialogs::error(parent, kTitle, kLoginFailed);
        result.error = kLoginFailed + QStringLiteral(": ") + firstError;
        return result;
    }
    const AccountCredentials typed{dialog.user(), dialog.password()};
    QString error;
    if (!connect(typed, &error)) {
        qv::ui::Dialogs::error(parent, kTitle, kLoginFailed);
        result.error = kLoginFailed + QStringLiteral(": ") + error;
        return result;
    }
    result.connected = true;
    result.reported = false;
    result.account = typed;
    QString storeError;
    // The connection is already open here, so a failure to store the credentials becomes a warning
    // and the start goes on.
    if (!m_config.storeCredentials(typed, &storeError))
        result.warning = storeError;
    return result;
}

} // namespace qv::core
