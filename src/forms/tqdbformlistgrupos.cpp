#include "forms/tqdbformlistgrupos.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/tqdbformgrupos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"

#include <QTableView>

TQDBFormListGrupos::TQDBFormListGrupos(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListGrupos"));
    setWindowTitle(QStringLiteral("Grupos de usuarios"));
    sTabla = QStringLiteral("GRUPOS");
    sClave = QStringLiteral("ID_GRUPOS");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("Grupo"));
    sFirstID = QStringLiteral("01");
    sActionNameCaller = QStringLiteral("ActionListGrupos");
    setRecordSql(QStringLiteral("SELECT * FROM GRUPOS"));

    QueryDetalles = new qv::data::Query(qv::forms::dm().Connection, this);
    QueryDetalles->setObjectName(QStringLiteral("QueryDetalles"));
    // Rows in the order they were made: the catalogue's order.
    QueryDetalles->setSQL(QStringLiteral("SELECT * FROM GRUPOS_DATOS \n\nWHERE ID_GRUPOS=:ID_GRUPOS\nORDER BY ID_GRUPOS_DATOS"));
    QueryDetalles->setMasterSource(DSMaster);
    DataSourceDetalles = new qv::data::DataSource(this);
    DataSourceDetalles->setObjectName(QStringLiteral("DataSourceDetalles"));

    const auto baseAfterOpen = ClientDataSetMaster->onAfterOpen;
    ClientDataSetMaster->onAfterOpen = [this, baseAfterOpen](qv::data::DataSet &set) {
        if (baseAfterOpen)
            baseAfterOpen(set);
        ClientDataSetMasterAfterOpen(set);
    };
    pFormEdit = new TQDBFormGrupos(this);
    SetDataSources();
}

void TQDBFormListGrupos::ClientDataSetMasterAfterOpen(qv::data::DataSet &DataSet)
{
    const qv::data::Field *nested = DataSet.findField(QStringLiteral("QueryDetalles"));
    if (!nested || !nested->nestedDataSet())
        return;
    DataSourceDetalles->setDataSet(nested->nestedDataSet());
    SetDataSources();
    SetPrimaryKeys(QStringLiteral("ID_GRUPOS;ID_GRUPOS_DATOS"));
}

void TQDBFormListGrupos::FormShow()
{
    TQDBFormList::FormShow();
    const int code = dxServerModeFireDACDataSource1->columnOf(QStringLiteral("ID_GRUPOS"));
    if (code >= 0)
        dxServerModeFireDACDataSource1->setHeaderData(code, Qt::Horizontal, QStringLiteral("Código"));
}
