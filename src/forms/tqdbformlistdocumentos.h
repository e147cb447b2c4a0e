#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// Documents attached to a record. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListDocumentos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListDocumentos(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListDocumentos"));
        setWindowTitle(QStringLiteral("Documentos"));
        sTabla = QStringLiteral("BINARIOS");
        sClave = QStringLiteral("ID_BINARIOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("documentos"));
        sFirstID = QStringLiteral("000001");
        sActionNameCaller = QStringLiteral("ActionListDocumentos");
        setRecordSql(QStringLiteral("SELECT * FROM BINARIOS"));
    }
};
