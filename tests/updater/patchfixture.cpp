/*
 * Writes the digest and program entries that update tests install, then looks in the folder for
 * what the update left there: a marker from a started script or remains of staging.
 */
#include "patchfixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace patchfixture {


QByteArray programScript(const QByteArray &marker)
{
    // The marker stands between single quotes in the script, so it must hold none itself; printf
    // adds no newline, so tests can compare the file byte for byte.
    return "#!/bin/sh\nprintf '%s' '" + marker + "' > \"$(dirname \"$0\")/marker\"\n";
}

Entry programEntry(const QString &name, const QByteArray &marker)
{
    return {name, programScript(marker), 0100755};
}


bool writeDigest(const QString &archive, bool correct)
{
    QByteArray digest = QCryptographicHash::hash(readFile(archive), QCryptographicHash::Sha256).toHex();
    // Still a well-formed SHA-256, so it fails by value and not by form.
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
    // Hidden is needed because the names begin with a dot.
    return QDir(folder).entryList({QStringLiteral(".qUpdater-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace patchfixture
