/*
 * Adds two form classes to ClassRegistry by explicit calls; a further class needs its own line.
 */
#include "core/windowclasses.h"

#include "core/classregistry.h"
#include "core/tqdbformlistgrupos.h"
#include "core/tqdbformlistusuarios.h"

namespace qv::core {

void registerWindowClasses()
{
    ClassRegistry::registerClass<TQDBFormListGrupos>();
    ClassRegistry::registerClass<TQDBFormListUsuarios>();
}

} // namespace qv::core
