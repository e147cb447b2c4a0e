#pragma once

namespace qv::ui {

// Installs the program's wait for read-only statements (reports, their parameters, held selects,
// the SQL console, recipients, the assistant): after a moment a progress window offers
// "Cancelar", which stops the statement on the server.
void installReadOnlyWait();

} // namespace qv::ui
