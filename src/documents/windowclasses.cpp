/*
 * Hands eight window classes to ClassRegistry through its registerClass template, which is why
 * their headers are included here. The single function has to run before the first of these
 * windows is created by name, and a further class needs a line of its own in it.
 */
#include "documents/windowclasses.h"

#include "core/classregistry.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistgastos.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "documents/tqdbformlistingresosprogramados.h"
#include "documents/tqdbformlistmailings.h"
#include "documents/tformenviar.h"
#include "documents/tformimprimir.h"
#include "documents/tformrecibos.h"

namespace qv::documents {

void registerWindowClasses()
{
    ClassRegistry::registerClass<TQDBFormListIngresos>();
    ClassRegistry::registerClass<TQDBFormListGastos>();
    ClassRegistry::registerClass<TQDBFormListPresupuestos>();
    ClassRegistry::registerClass<TQDBFormListIngresosProgramados>();
    ClassRegistry::registerClass<TQDBFormListMailings>();
    ClassRegistry::registerClass<TFormImprimir>();
    ClassRegistry::registerClass<TFormEnviar>();
    ClassRegistry::registerClass<TFormRecibos>();
}

} // namespace qv::documents
