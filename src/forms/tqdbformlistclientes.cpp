#include "forms/tqdbformlistclientes.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/tqdbformclientes.h"

#include <QAction>

TQDBFormListClientes::TQDBFormListClientes(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListClientes"));
    setWindowTitle(QStringLiteral("Clientes"));
    sTabla = QStringLiteral("CLIENTES");
    sClave = QStringLiteral("ID_CLIENTES");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("cliente"));
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListClientes");
    for (QAction *action : {ActionEnviar, ActionWhatsapp})
        action->setVisible(true);
    setRecordSql(QStringLiteral("SELECT * FROM CLIENTES"));
    qv::forms::showLookupNames(*this, {{QStringLiteral("NombreFormaPago"), QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("FORMAS_PAGO")}});
    pFormEdit = new TQDBFormClientes(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_CLIENTES"), QStringLiteral("Código")},
                                         {QStringLiteral("NombreComercial"), QStringLiteral("Nombre Comercial")},
                                         {QStringLiteral("Nombre"), QStringLiteral("Nombre fiscal")},
                                         {QStringLiteral("Direccion"), QStringLiteral("Dirección")},
                                         {QStringLiteral("CodigoPostal"), QStringLiteral("Código postal")},
                                         {QStringLiteral("ConRE"), QStringLiteral("Con RE")},
                                         {QStringLiteral("SinIVA"), QStringLiteral("Sin IVA")},
                                         {QStringLiteral("Telefono"), QStringLiteral("Teléfono")},
                                         {QStringLiteral("Movil"), QStringLiteral("Móvil")},
                                         {QStringLiteral("NumeroCuenta"), QStringLiteral("IBAN")},
                                         {QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Código forma de pago")},
                                         {QStringLiteral("NombreFormaPago"), QStringLiteral("Forma de pago")},
                                         {QStringLiteral("Pais"), QStringLiteral("País")}});
}
