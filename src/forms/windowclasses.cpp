/*
 * Fills the class registry with twelve window classes: nine list forms, two update dialogs and the
 * configuration dialog. The single function makes one ClassRegistry::registerClass call per type
 * and keeps no state of its own. Run it before a window is requested by name, because it is this
 * call that enters the classes.
 */
#include "forms/windowclasses.h"

#include "core/classregistry.h"
#include "forms/tqdbformlistdocumentos.h"
#include "forms/tqdbformlistclientes.h"
#include "forms/tqdbformlistproveedores.h"
#include "forms/tqdbformlistproductos.h"
#include "forms/tqdbformlistformaspago.h"
#include "forms/tqdbformlistpaises.h"
#include "forms/tqdbformlistprovincias.h"
#include "forms/tqdbformlistgrupos.h"
#include "forms/configuracion/tformconfiguracion.h"
#include "forms/tformactualizariva.h"
#include "forms/tformactualizarprecios.h"
#include "forms/tqdbformlistusuarios.h"

namespace qv::forms {

void registerWindowClasses()
{
    // The class is passed as a template argument, so its full definition must be included above. A
    // new window needs both the include and a line here.
    ClassRegistry::registerClass<TQDBFormListDocumentos>();
    ClassRegistry::registerClass<TQDBFormListClientes>();
    ClassRegistry::registerClass<TQDBFormListProveedores>();
    ClassRegistry::registerClass<TQDBFormListProductos>();
    ClassRegistry::registerClass<TQDBFormListFormasPago>();
    ClassRegistry::registerClass<TQDBFormListPaises>();
    ClassRegistry::registerClass<TQDBFormListProvincias>();
    ClassRegistry::registerClass<TQDBFormListGrupos>();
    ClassRegistry::registerClass<TQDBFormListUsuarios>();
    ClassRegistry::registerClass<TFormActualizarIVA>();
    ClassRegistry::registerClass<TFormActualizarPrecios>();
    ClassRegistry::registerClass<TFormConfiguracion>();
}

} // namespace qv::forms
