#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds the files of an update in a test folder: the "program" is a shell script that writes
// its marker text into the file "marker" beside itself when started.
namespace patchfixture {

struct Entry
{
    QString name;
    QByteArray content;
    int mode = 0100644;   // unix mode, file type included (0120777 for a link, 040755 for a folder)
};

// A zip archive written with Python's zipfile, so names the zip tools would refuse get in.
bool makeZip(const QString &path, const QList<Entry> &entries);
QByteArray programScript(const QByteArray &marker);
Entry programEntry(const QString &name, const QByteArray &marker);
bool writeFile(const QString &path, const QByteArray &content, bool executable = false);
QByteArray readFile(const QString &path);
// Writes the archive's SHA-256 beside it, as sha256sum does, or a wrong one.
bool writeDigest(const QString &archive, bool correct = true);
// Waits up to timeoutMs for the marker written by a started program script.
QByteArray waitForMarker(const QString &folder, int timeoutMs = 10000);
// Names left behind in the folder by a staged extraction.
QStringList leftovers(const QString &folder);

} // namespace patchfixture
