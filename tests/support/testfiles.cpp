/*
 * Makes the files and archives that tests work on, running Python's zipfile in a child process for
 * the zips and using QFile for the rest. A failed step comes back as false or an empty value and
 * fails no test by itself, so the caller has to check. makeZipData is makeZip into a temporary
 * folder, read back before the folder goes.
 */
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

bool makeZip(const QString &path, const QList<ZipEntry> &entries, ZipMethod method)
{
    // Names and contents travel as hex, so quotes, newlines or zero bytes in them cannot break the
    // Python source: name "a", content "b" and mode 0100644 become
    // (bytes.fromhex('61').decode(),bytes.fromhex('62'),33188).
    QStringList items;
    for (const ZipEntry &e : entries)
        items.append(QStringLiteral("(bytes.fromhex('%1').decode(),bytes.fromhex('%2'),%3)")
                         .arg(QString::fromLatin1(e.name.toUtf8().toHex()), QString::fromLatin1(e.content.toHex()))
                         .arg(e.mode));
    const QString script = QStringLiteral(
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.%2)\n"
        "for n,c,m in [%1]:\n"
        "  i=zipfile.ZipInfo(n); i.create_system=3; i.external_attr=m<<16\n"
        "  z.writestr(i,c)\n"
        "z.close()\n").arg(items.join(QLatin1Char(',')),
                            method == ZipMethod::Stored ? QStringLiteral("ZIP_STORED") : QStringLiteral("ZIP_DEFLATED"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray makeZipData(const QList<ZipEntry> &entries, ZipMethod method)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    return makeZip(path, entries, method) ? readFile(path) : QByteArray();
}

QByteArray makeZipByPython(const QString &writes)
{
    QProcess python;
    // The bytes are taken after the with block, because zipfile writes the archive's directory
    // only on closing.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import io,os,sys,zipfile\nb=io.BytesIO()\n"
                                                       "with zipfile.ZipFile(b,'w',zipfile.ZIP_DEFLATED) as z:\n"
                                                       "  exec(sys.argv[1])\n"
                                                       "sys.stdout.buffer.write(b.getvalue())"),
                  writes});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput();
}

QByteArray damageStoredEntry(const QByteArray &zip, const QByteArray &content)
{
    // Searching again from at + 1 also finds an overlapping second match. Empty content would
    // match at 0, hence its own check.
    const qsizetype at = zip.indexOf(content);
    if (content.isEmpty() || at < 0 || zip.indexOf(content, at + 1) >= 0)
        return {};
    QByteArray damaged = zip;
    // Flips the lowest bit of the middle byte, offset 2 of a 5-byte content. The length stays the
    // same, so the headers still fit.
    damaged[at + content.size() / 2] = char(damaged.at(at + content.size() / 2) ^ 0x01);
    return damaged;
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

QString installCaptureMailer(const QString &folder, const QString &captureFile)
{
    const QString handler = QDir(folder).filePath(QStringLiteral("capture-mailer"));
    if (!writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + captureFile.toUtf8() + "\"\n", true))
        return {};
    // These settings change the test process itself and reach the children it starts afterwards;
    // nothing here puts the old values back.
    qunsetenv("DISPLAY");
    qputenv("XDG_CURRENT_DESKTOP", "");
    qputenv("MAILER", handler.toUtf8());
    return handler;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qv::test
