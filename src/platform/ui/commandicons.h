#pragma once

#include <QIcon>
#include <QString>

class QAbstractButton;

namespace qv::ui {

// The picture of a command, by its freedesktop icon name ("accessories-calculator",
// "help-browser"), from the icon set the program installs with its packages (full-colour
// pictures in every size it ships). A null icon when the set lacks the name.
QIcon commandIcon(const QString &name);

// The program's list of button pictures, numbered as the windows' push buttons are ("Aceptar" 0,
// "Cancelar" 1 in every editor and dialog).
enum class ButtonPicture { Aceptar = 0, Cancelar = 1, Avanzado = 2, Validar = 3, Expedir = 4, Imprimir = 5,
                           Actualizar = 6 };
// Gives a push button that picture of the list.
void setButtonPicture(QAbstractButton *button, ButtonPicture picture);

// The folder of that icon set; another folder (tests) may stand in for it.
QString commandIconFolder();
void setCommandIconFolder(const QString &folder);

} // namespace qv::ui
