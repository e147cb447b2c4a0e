/*
 * Tests where DeploySettings::value finds a setting: an environment variable comes first, then the
 * ini file named by QUORVEL_DEPLOY_INI, then the caller's default.
 */
#include "platform/ini/deploysettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qv::ini::DeploySettings;

class tst_DeploySettings : public QObject
{
    Q_OBJECT
private slots:
    void fileThenEnvironmentThenDefault();
};

void tst_DeploySettings::fileThenEnvironmentThenDefault()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deploy.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Update]\nSite=https://example.invalid/updates\n");
    f.close();
    qputenv("QUORVEL_DEPLOY_INI", QFile::encodeName(path));

    QCOMPARE(DeploySettings::value(QStringLiteral("Update"), QStringLiteral("Site")),
             QStringLiteral("https://example.invalid/updates"));
    QCOMPARE(DeploySettings::value(QStringLiteral("Update"), QStringLiteral("Missing"), QStringLiteral("d")),
             QStringLiteral("d"));
    // The variable's name is QUORVEL_, the section and the key in upper case, joined by an
    // underscore. It wins over the Site still in the file, and is found from lower-case names too.
    qputenv("QUORVEL_UPDATE_SITE", "http://127.0.0.1:1/");
    QCOMPARE(DeploySettings::value(QStringLiteral("update"), QStringLiteral("site")), QStringLiteral("http://127.0.0.1:1/"));
    qunsetenv("QUORVEL_UPDATE_SITE");
    qunsetenv("QUORVEL_DEPLOY_INI");
}

QTEST_GUILESS_MAIN(tst_DeploySettings)
#include "tst_deploysettings.moc"
