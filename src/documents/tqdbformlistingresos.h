#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The sales-invoices list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListIngresos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresos(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListIngresos"));
        setWindowTitle(QStringLiteral("Facturas de venta"));
        sTabla = QStringLiteral("INGRESOS");
        sClave = QStringLiteral("ID_INGRESOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("factura de venta"));
        sActionNameCaller = QStringLiteral("ActionListIngresos");
        sDocID = QStringLiteral("FV1");
        sSerie = QStringLiteral("F");
        sInformeBase = QStringLiteral("2.fr3");
        setRecordSql(QStringLiteral("SELECT * FROM INGRESOS"));
    }
};
