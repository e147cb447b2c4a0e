#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

#include <QAction>

// The customers list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListClientes : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListClientes(QWidget *parent = nullptr)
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
    }
};
