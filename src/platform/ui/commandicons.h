#pragma once

#include <QIcon>
#include <QString>

namespace qv::ui {

// The picture of a command, by its freedesktop icon name ("accessories-calculator",
// "help-browser"), from the icon set the program installs with its packages (full-colour
// pictures in every size it ships). A null icon when the set lacks the name.
QIcon commandIcon(const QString &name);

// The folder of that icon set; another folder (tests) may stand in for it.
QString commandIconFolder();
void setCommandIconFolder(const QString &folder);

} // namespace qv::ui
