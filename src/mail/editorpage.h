#pragma once

#include <QUrl>

namespace qv::mail {

// The editor page shipped in the program's resources.
QUrl editorPageResource();
// The editor page in the user's own runtime folder, written from the resources when it is missing
// or differs (never into the program folder, which may be read-only); the resource itself when
// that folder cannot be written.
QUrl editorPageUrl();

} // namespace qv::mail
