/*
 * Configures the shared list form for the table PROVEEDORES, with TQDBFormProveedores as its
 * editor. The constructor also shows two inherited actions and adds the payment method's name to
 * the columns.
 */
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
    // NombreFormaPago is found in FORMAS_PAGO through the supplier's ID_FORMAS_PAGO, so the list
    // can show a name beside the bare code.
    qv::forms::showLookupNames(*this, {{QStringLiteral("NombreFormaPago"), QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("FORMAS_PAGO")}});
    pFormEdit = new TQDBFormProveedores(this);
    SetDataSources();
    qv::forms::setPartyListColumns(*this, QStringLiteral("ID_PROVEEDORES"), {{QStringLiteral("ConIRPF"), QStringLiteral("Con IRPF")}});
}
