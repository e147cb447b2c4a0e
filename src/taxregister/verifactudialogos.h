#pragma once

#include "taxregister/verifactuentorno.h"

namespace verifactu {

// The engine's messages as modal message boxes of the program (through qv::ui::Dialogs).
std::function<void(const QString &)> MensajeEnDialogo(const QString &titulo);

} // namespace verifactu
