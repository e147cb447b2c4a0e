#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The quotes list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListPresupuestos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListPresupuestos(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListPresupuestos"));
        setWindowTitle(QStringLiteral("Presupuestos"));
        sTabla = QStringLiteral("PRESUPUESTOS");
        sClave = QStringLiteral("ID_PRESUPUESTOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("presupuesto"));
        sActionNameCaller = QStringLiteral("ActionListPresupuestos");
        sDocID = QStringLiteral("PV1");
        sSerie = QStringLiteral("P");
        sInformeBase = QStringLiteral("10.fr3");
        setRecordSql(QStringLiteral("SELECT * FROM PRESUPUESTOS"));
    }
};
