#pragma once

#include <QString>

namespace qupdater {

// Places the content of a patch archive in a folder as one step: the archive is extracted into
// a staging folder beside the files first, then its files are moved into place; when any move
// fails, the files already moved are taken out again and the replaced ones put back. So a
// failure never leaves old and new files mixed.
class PatchExtractor
{
public:
    static bool extract(const QString &archive, const QString &folder, QString *error);
};

} // namespace qupdater
