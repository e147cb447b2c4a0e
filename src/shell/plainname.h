#pragma once

#include <QString>

namespace qv::shell {

// A user command's Nombre names an action, a button and files of the data folder: only a
// component name passes (a letter or underscore, then letters, digits and underscores).
bool isComponentName(const QString &name);

// A user command's Script (and the language folder of a report model) names a file of the data
// folder: letters, digits, "_", " ", "." and "-", no folder part, no "..", no quotes.
bool isPlainFileName(const QString &name);

} // namespace qv::shell
