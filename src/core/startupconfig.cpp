/*
 * Turns the start folder's cfg.ini into the data folder, server settings and credentials used for
 * connecting. An empty Path in [Directory] marks a file not yet converted: load() then has the
 * clear User and Pass replaced by one scrambled value in User and fills Path. Server keys and
 * credentials are read last, so they reflect the converted file.
 */
#include "core/startupconfig.h"

#include "platform/i18n/translate.h"

#include <QDir>
#include <QFileInfo>

namespace qv::core {

namespace {
const QString kServer = QStringLiteral("Server");
const QString kDirectory = QStringLiteral("Directory");
const QString kPath = QStringLiteral("Path");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");
} // namespace

// The file name and the initial data folder are built from m_startFolder, so that member must stay
// declared before both. Without a cfg.ini the data folder remains the start folder.
StartupConfig::StartupConfig(const QString &startFolder, ConnectionDeployment deployment)
    : m_startFolder(QDir::cleanPath(QDir(startFolder).absolutePath()))
    , m_deployment(std::move(deployment))
    , m_ini(m_startFolder + QStringLiteral("/cfg.ini"), qv::ini::IniFile::Access::OwnerOnly)
    , m_dataFolder(m_startFolder)
{
}

QString StartupConfig::defaultDriver()
{
    return QStringLiteral("SQLite");
}

bool StartupConfig::load(QString *error)
{
    if (m_ini.fileExists()) {
        const QString path = m_ini.readString(kDirectory, kPath).trimmed();
        if (path.isEmpty()) {
            if (!convertFirstRun(error))
                return false;
        } else {
            // A relative Path is taken from the start folder; Windows separators are accepted.
            QString native = path;
            native.replace(QLatin1Char('\\'), QLatin1Char('/'));
            m_dataFolder = QDir::cleanPath(QDir(m_startFolder).absoluteFilePath(native));
        }
        // The comparison is exact, so "yes" or "1" leaves debugging off.
        m_debug = m_ini.readString(kServer, QStringLiteral("Debug")) == QLatin1String("Yes");
    }
    // Succeeds too when the folder already exists, and runs even if there was no cfg.ini.
    if (!QDir().mkpath(m_dataFolder)) {
        *error = qv::i18n::tr("No se puede crear la carpeta de datos %1").arg(QDir::toNativeSeparators(m_dataFolder));
        return false;
    }
    readServer();
    readCredentials();
    return true;
}

bool StartupConfig::convertFirstRun(QString *error)
{
    // Credentials first: a failure leaves Path empty, so the conversion runs again next time
    // instead of leaving a clear password behind a filled Path.
    const AccountCredentials clear{m_ini.readString(kServer, kUser), m_ini.readString(kServer, kPass)};
    // Without credentials and without a usable key there is nothing to scramble, so a setup that
    // needs no login can start with no key configured. With a valid key even an empty pair is
    // stored.
    const bool nothingToStore = clear.user.isEmpty() && clear.password.isEmpty()
        && !CredentialScrambler(m_deployment.scrambleKey).isValid();
    if (nothingToStore) {
        if (!m_ini.deleteKey(kServer, kPass)) {
            *error = m_ini.errorString();
            return false;
        }
    } else if (!storeCredentials(clear, error)) {
        return false;
    }
    m_dataFolder = m_startFolder;
    // Filling Path marks the conversion as done. On the branch that stored no credentials this is
    // its only write.
    if (!m_ini.writeString(kDirectory, kPath, m_startFolder)) {
        *error = m_ini.errorString();
        return false;
    }
    m_firstTime = true;
    return true;
}

bool StartupConfig::storeCredentials(const AccountCredentials &credentials, QString *error)
{
    // No value comes back either for an unusable key or for characters that cannot be stored;
    // isValid() tells the two apart for the message. The file is untouched at this point.
    const std::optional<QString> stored = CredentialScrambler(m_deployment.scrambleKey).store(credentials);
    if (!stored) {
        // Keeping the clear values is safer than losing them: the next start tries again.
        *error = CredentialScrambler(m_deployment.scrambleKey).isValid()
            ? qv::i18n::tr("El usuario o la contraseña contienen caracteres que no se pueden guardar")
            : qv::i18n::tr("La clave de cifrado de credenciales (deploy.ini, [Database] ScrambleKey) no tiene 64 caracteres");
        return false;
    }
    // A file this write creates also records its data folder, or the next start would take
    // the stored form for clear first-run credentials and scramble it a second time.
    const bool hasPath = !m_ini.readString(kDirectory, kPath).trimmed().isEmpty();
    // Both old keys go, but just User is written, since the stored form carries name and password
    // together. The chain stops at the first failed step, whose reason errorString() then gives.
    // credentials() keeps its earlier value until load() runs again.
    if (!m_ini.deleteKey(kServer, kUser) || !m_ini.deleteKey(kServer, kPass)
        || !m_ini.writeString(kServer, kUser, *stored)
        || (!hasPath && !m_ini.writeString(kDirectory, kPath, m_dataFolder))) {
        *error = m_ini.errorString();
        return false;
    }
    return true;
}

void StartupConfig::readServer()
{
    auto read = [this](const char *key, const QString &def) {
        return m_ini.readString(kServer, QString::fromLatin1(key), def);
    };
    // The driver comes from cfg.ini, else from the deployment, else it is SQLite.
    m_server.driver = read("Driver", m_deployment.defaultDriver.isEmpty() ? defaultDriver() : m_deployment.defaultDriver);
    m_server.mars = read("MARS", QStringLiteral("No"));
    m_server.encrypt = read("Encrypt", QStringLiteral("Yes"));
    m_server.odbcAdvanced = read("ODBCAdvanced", QString());
    m_server.server = read("Server", m_deployment.defaultServer);
    m_server.database = read("Database", QStringLiteral("quorvel"));
    m_server.idiom = read("Idiom", QStringLiteral("Español"));
    m_server.look = read("Look", QString());
}

void StartupConfig::readCredentials()
{
    const std::optional<AccountCredentials> read =
        CredentialScrambler(m_deployment.scrambleKey).read(m_ini.readString(kServer, kUser));
    // The "NULL" pair stands in for an unreadable value, so load() still succeeds and the problem
    // shows up later, when the credentials are used.
    m_credentials = read.value_or(AccountCredentials{QStringLiteral("NULL"), QStringLiteral("NULL")});
}

// Case is ignored, so "sqlite" and "SQLite" are the same; any other name, including an empty one,
// is Unsupported rather than a fallback to SQLite.
DatabaseDriver StartupConfig::driver() const
{
    if (m_server.driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return DatabaseDriver::SQLite;
    if (m_server.driver.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return DatabaseDriver::PostgreSQL;
    return DatabaseDriver::Unsupported;
}

QString StartupConfig::databaseFile() const
{
    if (driver() != DatabaseDriver::SQLite)
        return {};
    // With data folder "/srv/q" and the default database name this gives "/srv/q/quorvel.db".
    return m_dataFolder + QLatin1Char('/') + m_server.database + QStringLiteral(".db");
}

} // namespace qv::core
