#include "forms/tqdbformlistproveedores.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/tqdbformproveedores.h"

#include <QAction>

TQDBFormListProveedores::TQDBFormListProveedores(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListProveedores"));
    setWindowTitle(QStringLiteral("Proveedores"));
    sTabla = QStringLiteral("PROVEEDORES");
    sClave = QStringLiteral("ID_PROVEEDORES");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("proveedor"));
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListProveedores");
    for (QAction *action : {ActionEnviar, ActionWhatsapp})
        action->setVisible(true);
    setRecordSql(QStringLiteral("SELECT * FROM PROVEEDORES"));
    qv::forms::showLookupNames(*this, {{QStringLiteral("NombreFormaPago"), QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("FORMAS_PAGO")}});
    pFormEdit = new TQDBFormProveedores(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_PROVEEDORES"), QStringLiteral("Código")},
                                         {QStringLiteral("NombreComercial"), QStringLiteral("Nombre Comercial")},
                                         {QStringLiteral("Direccion"), QStringLiteral("Dirección")},
                                         {QStringLiteral("CodigoPostal"), QStringLiteral("Código postal")},
                                         {QStringLiteral("SinIVA"), QStringLiteral("Sin IVA")},
                                         {QStringLiteral("ConIRPF"), QStringLiteral("Con IRPF")},
                                         {QStringLiteral("Telefono"), QStringLiteral("Teléfono")},
                                         {QStringLiteral("Movil"), QStringLiteral("Móvil")},
                                         {QStringLiteral("NumeroCuenta"), QStringLiteral("IBAN")},
                                         {QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Código forma de pago")},
                                         {QStringLiteral("NombreFormaPago"), QStringLiteral("Forma de pago")},
                                         {QStringLiteral("Pais"), QStringLiteral("País")}});
}
