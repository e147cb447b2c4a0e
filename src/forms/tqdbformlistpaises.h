#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/query.h"
#include "forms/base/tqdbformlist.h"

// The countries list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListPaises : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListPaises(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListPaises"));
        setWindowTitle(QStringLiteral("Paises"));
        sTabla = QStringLiteral("PAISES");
        sClave = QStringLiteral("ID_PAISES");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("pais"));
        sActionNameCaller = QStringLiteral("ActionListPaises");
        pDataSetToUpdate = qv::forms::dm().QueryPaises;
        setRecordSql(QStringLiteral("SELECT * FROM PAISES"));
    }
};
