#pragma once

#include <QString>

namespace qv::forms {

// The blob of an attachment: its identifier followed by the extension (with its point) of the
// file name's last part; a folder in the name never lends its points, and an extension of
// anything but letters and digits is left out. Empty when the identifier is not a plain one
// (letters, digits, "-" and "_"), which could name a path.
QString attachmentBlobName(const QString &id, const QString &fileName);

// The file name without any folder, whichever separator the system that sent it uses.
QString attachmentFileName(const QString &path);

// The file's type runs programs when opened (".exe", ".sh", ".desktop", ...).
bool isExecutableType(const QString &fileName);

} // namespace qv::forms
