#pragma once

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"

// The products and services list. Until it has an editor of its own, the generic editor serves it.
class TQDBFormListProductos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProductos(QWidget *parent = nullptr)
        : TQDBFormList(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListProductos"));
        setWindowTitle(QStringLiteral("Productos y servicios"));
        sTabla = QStringLiteral("PRODUCTOS");
        sClave = QStringLiteral("ID_PRODUCTOS");
        sElemento = qv::forms::dm().qLocalize(QStringLiteral("producto/servicio"));
        sFirstID = QStringLiteral("001");
        sActionNameCaller = QStringLiteral("ActionListProductos");
        setRecordSql(QStringLiteral("SELECT * FROM PRODUCTOS"));
    }
};
