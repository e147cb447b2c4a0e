#include "forms/tqdbformlistclientes.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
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
    pFormEdit = new TQDBFormClientes(this);
    SetDataSources();
}
