#include "patchfixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace patchfixture {

bool makeZip(const QString &path, const QList<Entry> &entries)
{
    QStringList items;
    for (const Entry &e : entries)
        items.append(QStringLiteral("(%1,bytes.fromhex('%2'),%3)")
                         .arg(QStringLiteral("bytes.fromhex('%1').decode()").arg(QString::fromLatin1(e.name.toUtf8().toHex())),
                              QString::fromLatin1(e.content.toHex()))
                         .arg(e.mode));
    const QString script = QStringLiteral(
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
        "for n,c,m in [%1]:\n"
        "  i=zipfile.ZipInfo(n); i.create_system=3; i.external_attr=m<<16\n"
        "  z.writestr(i,c)\n"
        "z.close()\n").arg(items.join(QLatin1Char(',')));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray programScript(const QByteArray &marker)
{
    return "#!/bin/sh\nprintf '%s' '" + marker + "' > \"$(dirname \"$0\")/marker\"\n";
}

Entry programEntry(const QString &name, const QByteArray &marker)
{
    return {name, programScript(marker), 0100755};
}

bool writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeDigest(const QString &archive, bool correct)
{
    QByteArray digest = QCryptographicHash::hash(readFile(archive), QCryptographicHash::Sha256).toHex();
    if (!correct)
        digest = QCryptographicHash::hash("otro contenido", QCryptographicHash::Sha256).toHex();
    return writeFile(archive + QStringLiteral(".sha256"), digest + "  patch.zip\n");
}

QByteArray waitForMarker(const QString &folder, int timeoutMs)
{
    const QString marker = QDir(folder).filePath(QStringLiteral("marker"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray content = readFile(marker);
        if (!content.isEmpty())
            return content;
        QTest::qWait(50);
    }
    return {};
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".qUpdater-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace patchfixture
