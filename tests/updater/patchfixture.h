#pragma once

#include "support/testfiles.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds the files of an update in a test folder: the "program" is a shell script that writes
// its marker text into the file "marker" beside itself when started.
namespace patchfixture {

using Entry = qv::test::ZipEntry;
using qv::test::makeZip;
using qv::test::readFile;
using qv::test::writeFile;

QByteArray programScript(const QByteArray &marker);
Entry programEntry(const QString &name, const QByteArray &marker);
// Writes the archive's SHA-256 beside it, as sha256sum does, or a wrong one.
bool writeDigest(const QString &archive, bool correct = true);
// Waits up to timeoutMs for the marker written by a started program script.
QByteArray waitForMarker(const QString &folder, int timeoutMs = 10000);
// Names left behind in the folder by a staged extraction.
QStringList leftovers(const QString &folder);

} // namespace patchfixture
