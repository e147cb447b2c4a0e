#pragma once

#include "core/schema/schematypes.h"

#include <QStringList>

namespace qv::schema {

// The statements that create a new database at the baseline version: every table the upgrades
// presuppose, the configuration row (DBVersion 13), countries, Spanish provinces and payment
// methods. Run in one transaction, then upgraded like any older database; the styles of TEMAS
// come with versions 18, 42 and 48.
QStringList baselineStatements(Backend backend);

} // namespace qv::schema
