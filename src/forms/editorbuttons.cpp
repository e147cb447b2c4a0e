/*
 * Builds the accept and cancel buttons through buttonRow and appends them to the editor's layout,
 * which must already exist and be a QBoxLayout, as the cast does not check it.
 */
#include "forms/editorbuttons.h"

#include "forms/editorkit.h"

#include <QBoxLayout>
#include <QPushButton>

namespace qv::forms {

void addAceptarCancelar(QWidget *editor)
{
    QHBoxLayout *buttons = buttonRow(
        *editor, {{QStringLiteral("ButtonAceptar"), QStringLiteral("Aceptar")}, {QStringLiteral("ButtonCancelar"), QStringLiteral("Cancelar")}});
    editor->findChild<QPushButton *>(QStringLiteral("ButtonAceptar"))->setDefault(true);
    static_cast<QBoxLayout *>(editor->layout())->addLayout(buttons);
}

} // namespace qv::forms
