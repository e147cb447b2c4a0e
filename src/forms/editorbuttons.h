#pragma once

class QWidget;

namespace qv::forms {

// The "Aceptar" (default) and "Cancelar" buttons at the foot of an editor, named as TQDBForm
// binds them to OK and Cancel.
void addAceptarCancelar(QWidget *editor);

} // namespace qv::forms
