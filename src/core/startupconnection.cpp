#include "core/startupconnection.h"

#include "core/loginretrydialog.h"
#include "platform/i18n/translate.h"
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

ConnectionParams StartupConnection::params(const StartupConfig &config, const AccountCredentials &account)
{
    const ServerSettings &s = config.server();
    const ConnectionDeployment &d = config.deployment();
    ConnectionParams p;
    p.driver = config.driver();
    p.driverName = s.driver;
    p.server = s.server;
    p.encrypt = s.encrypt;
    if (p.driver == DatabaseDriver::SQLite) {
        p.database = config.databaseFile();
    } else {
        p.database = s.database;
        p.userName = d.loginName(account.user);
        p.password = d.databasePassword(account.password);
        p.schema = QStringLiteral("Quorvel_") + account.user;
    }
    p.parameters = {QStringLiteral("DriverID=") + s.driver,       QStringLiteral("MARS=") + s.mars,
                    QStringLiteral("Encrypt=") + s.encrypt,       QStringLiteral("ODBCAdvanced=") + s.odbcAdvanced,
                    QStringLiteral("Server=") + s.server,         QStringLiteral("Database=") + s.database,
                    QStringLiteral("User_Name=") + p.userName};
    return p;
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
    if (m_connector(params(m_config, stored), &error)) {
        result.connected = true;
        result.account = stored;
        return result;
    }
    if (m_config.driver() == DatabaseDriver::SQLite) {
        result.error = qv::i18n::tr("No se puede abrir la base de datos: %1").arg(error);
        return result;
    }
    return retry(parent, error);
}

StartupConnection::Result StartupConnection::retry(QWidget *parent, const QString &firstError)
{
    Result result;
    result.reported = true;
    LoginRetryDialog dialog(parent);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted) {
        qv::ui::Dialogs::error(parent, kTitle, kLoginFailed);
        result.error = kLoginFailed + QStringLiteral(": ") + firstError;
        return result;
    }
    const AccountCredentials typed{dialog.user(), dialog.password()};
    QString error;
    if (!m_connector(params(m_config, typed), &error)) {
        qv::ui::Dialogs::error(parent, kTitle, kLoginFailed);
        result.error = kLoginFailed + QStringLiteral(": ") + error;
        return result;
    }
    result.connected = true;
    result.reported = false;
    result.account = typed;
    QString storeError;
    if (!m_config.storeCredentials(typed, &storeError))
        result.warning = storeError;
    return result;
}

} // namespace qv::core
