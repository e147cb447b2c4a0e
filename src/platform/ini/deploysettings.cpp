/*
 * Resolves a setting from the environment first, then from the ini file, then from the caller's
 * default. The file is opened afresh for each lookup that reaches it, so an edit shows at the next
 * one.
 */
#include "platform/ini/deploysettings.h"

#include "platform/ini/inifile.h"

#include <QCoreApplication>
#include <QDir>

namespace qv::ini {

QString DeploySettings::fileName()
{
    const QString overridden = qEnvironmentVariable("QUORVEL_DEPLOY_INI");
    if (!overridden.isEmpty())
        return overridden;
    // applicationDirPath() needs an application object, so without one the working directory
    // stands in.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir + QStringLiteral("/deploy.ini");
}

QString DeploySettings::environmentName(const QString &section, const QString &key)
{
    return (QStringLiteral("QUORVEL_") + section + QLatin1Char('_') + key).toUpper();
}

QString DeploySettings::value(const QString &section, const QString &key, const QString &defaultValue)
{
    const QByteArray env = environmentName(section, key).toLatin1();
    // A variable that is set but empty still wins over the file.
    if (qEnvironmentVariableIsSet(env.constData()))
        return qEnvironmentVariable(env.constData());
    return IniFile(fileName()).readString(section, key, defaultValue);
}

} // namespace qv::ini
