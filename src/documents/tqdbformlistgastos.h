#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The purchase-invoices list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListGastos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListGastos(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListGastos"));
        setWindowTitle(QStringLiteral("Facturas de compra"));
        sTabla = QStringLiteral("GASTOS");
        sClave = QStringLiteral("ID_GASTOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("factura de compra"));
        sActionNameCaller = QStringLiteral("ActionListGastos");
        sDocID = QStringLiteral("GC1");
        sSerie = QStringLiteral("G");
        sInformeBase = QStringLiteral("1.fr3");
        setRecordSql(QStringLiteral("SELECT * FROM GASTOS"));
    }
};
