#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The scheduled-invoices list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListIngresosProgramados : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresosProgramados(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListIngresosProgramados"));
        setWindowTitle(QStringLiteral("Facturas automáticas"));
        sTabla = QStringLiteral("INGRESOS_PROGRAMADOS");
        sClave = QStringLiteral("ID_INGRESOS_PROGRAMADOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("factura automática"));
        sFirstID = QStringLiteral("0001");
        sActionNameCaller = QStringLiteral("ActionListIngresosProgramados");
        setRecordSql(QStringLiteral("SELECT * FROM INGRESOS_PROGRAMADOS"));
    }
};
