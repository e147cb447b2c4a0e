#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/query.h"
#include "forms/base/tqdbformlist.h"

// The payment methods list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListFormasPago : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListFormasPago(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListFormasPago"));
        setWindowTitle(QStringLiteral("Formas de pago"));
        sTabla = QStringLiteral("FORMAS_PAGO");
        sClave = QStringLiteral("ID_FORMAS_PAGO");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("forma de pago"));
        sFirstID = QStringLiteral("0001");
        sActionNameCaller = QStringLiteral("ActionListFormasPago");
        pDataSetToUpdate = qv::forms::dm().QueryFormasPago;
        setRecordSql(QStringLiteral("SELECT * FROM FORMAS_PAGO"));
    }
};
