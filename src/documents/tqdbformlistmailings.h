#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The newsletters list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListMailings : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListMailings(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListMailings"));
        setWindowTitle(QStringLiteral("Envío de noticias"));
        sTabla = QStringLiteral("MAILINGS");
        sClave = QStringLiteral("ID_MAILINGS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("mailing"));
        sFirstID = QStringLiteral("0001");
        sActionNameCaller = QStringLiteral("ActionListMailings");
        setRecordSql(QStringLiteral("SELECT * FROM MAILINGS"));
    }
};
