/*
 * Sets up the customer list with its table, key, captions and SQL and makes TQDBFormClientes its
 * editor, while the list behaviour itself comes from TQDBFormList.
 */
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
    // Customers hold the payment method's code; ID_FORMAS_PAGO leads to the FORMAS_PAGO row whose
    // name is shown as NombreFormaPago.
    qv::forms::showLookupNames(*this, {{QStringLiteral("NombreFormaPago"), QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("FORMAS_PAGO")}});
    pFormEdit = new TQDBFormClientes(this);
    SetDataSources();
    qv::forms::setPartyListColumns(*this, QStringLiteral("ID_CLIENTES"), {{QStringLiteral("Nombre"), QStringLiteral("Nombre fiscal")}, {QStringLiteral("ConRE"), QStringLiteral("Con RE")}});
}
