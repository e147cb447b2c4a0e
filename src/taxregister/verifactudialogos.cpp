/*
 * Binds the title, copied into the closure, to a parentless information box, so the caller
 * supplies only the text.
 */
#include "taxregister/verifactudialogos.h"

#include "platform/ui/dialogs.h"

namespace verifactu {

std::function<void(const QString &)> MensajeEnDialogo(const QString &titulo)
{
    return [titulo](const QString &text) { qv::ui::Dialogs::information(nullptr, titulo, text); };
}

} // namespace verifactu
