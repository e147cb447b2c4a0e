#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qv::test {

struct ZipEntry
{
    QString name;
    QByteArray content;
    int mode = 0100644;   // unix mode, file type included (0120777 for a link, 040755 for a folder)
};

enum class ZipMethod { Deflated, Stored };

// A zip archive written with Python's zipfile, so names the zip tools would refuse ("../x",
// "/abs", links) get in. Stored entries keep their bytes as given, so a test can damage them
// where only the CRC notices. False when Python failed.
bool makeZip(const QString &path, const QList<ZipEntry> &entries, ZipMethod method = ZipMethod::Deflated);
// The same archive as bytes; empty when Python failed.
QByteArray makeZipData(const QList<ZipEntry> &entries, ZipMethod method = ZipMethod::Deflated);
// A deflated archive whose entries Python itself writes: `writes` is Python run with `z` the open
// archive (and io, os available), for contents too large to pass on a command line. Empty when
// Python failed.
QByteArray makeZipByPython(const QString &writes);
// A copy of a stored archive with one byte flipped inside the data of the entry whose content
// is `content` (which must occur once); empty when it does not.
QByteArray damageStoredEntry(const QByteArray &zip, const QByteArray &content);

// Writes a file, creating its folder; false when it could not be written.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Stands in for the desktop's mail program: writes a script into `folder` that keeps the address
// it is handed in `captureFile`, and points xdg-email at it (MAILER, with no display or desktop
// name so xdg-email takes MAILER). The script's path; empty when it could not be written.
QString installCaptureMailer(const QString &folder, const QString &captureFile);

} // namespace qv::test
