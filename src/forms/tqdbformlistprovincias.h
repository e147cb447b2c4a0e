#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/query.h"
#include "forms/base/tqdbformlist.h"

// The provinces list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListProvincias : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProvincias(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListProvincias"));
        setWindowTitle(QStringLiteral("Provincias"));
        sTabla = QStringLiteral("PROVINCIAS");
        sClave = QStringLiteral("ID_PROVINCIAS");
        sClave2 = QStringLiteral("ID_PAISES");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("provincia"));
        sActionNameCaller = QStringLiteral("ActionListProvincias");
        pDataSetToUpdate = qv::forms::dm().QueryProvincias;
        setRecordSql(QStringLiteral("SELECT * FROM PROVINCIAS"));
    }
};
