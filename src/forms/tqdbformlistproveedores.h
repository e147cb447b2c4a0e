#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

#include <QAction>

// The suppliers list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListProveedores : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProveedores(QWidget *parent = nullptr)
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
    }
};
