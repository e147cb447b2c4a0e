/*
 * Lists the user groups and carries the rights rows of a group along as a detail set. The
 * constructor prepares the detail query and source, then wraps two handlers of the master dataset.
 * After an opening, the nested rows are handed to DataSourceDetalles; before a deletion,
 * DeletionRefusal() is asked, and a non-empty answer is thrown as a DatabaseError.
 */
#include "forms/tqdbformlistgrupos.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/tqdbformgrupos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"

#include <QSqlQuery>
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
    // ClientDataSetMasterAfterOpen() looks for a field of this same name, so the two strings have
    // to stay alike.
    QueryDetalles->setObjectName(QStringLiteral("QueryDetalles"));
    // Rows in the order they were made: the catalogue's order.
    QueryDetalles->setSQL(QStringLiteral("SELECT * FROM GRUPOS_DATOS \n\nWHERE ID_GRUPOS=:ID_GRUPOS\nORDER BY ID_GRUPOS_DATOS"));
    QueryDetalles->setMasterSource(DSMaster);
    DataSourceDetalles = new qv::data::DataSource(this);
    DataSourceDetalles->setObjectName(QStringLiteral("DataSourceDetalles"));

    // The handler already in place is copied and called first; a plain assignment would drop what
    // it does.
    const auto baseAfterOpen = ClientDataSetMaster->onAfterOpen;
    ClientDataSetMaster->onAfterOpen = [this, baseAfterOpen](qv::data::DataSet &set) {
        if (baseAfterOpen)
            baseAfterOpen(set);
        ClientDataSetMasterAfterOpen(set);
    };
    // Checked in the deletion's own transaction: a group's users could no longer log in, and
    // the administrators' group is the one that can mend the others.
    const auto baseBeforeDelete = ClientDataSetMaster->onBeforeDelete;
    ClientDataSetMaster->onBeforeDelete = [this, baseBeforeDelete](qv::data::DataSet &set) {
        if (baseBeforeDelete)
            baseBeforeDelete(set);
        const QString refusal = DeletionRefusal(set.value(QStringLiteral("ID_GRUPOS")).toString());
        if (!refusal.isEmpty())
            throw qv::data::DatabaseError(refusal);
    };
    pFormEdit = new TQDBFormGrupos(this);
    SetDataSources();
}

QString TQDBFormListGrupos::DeletionRefusal(const QString &group)
{
    TDataModuleMain &dm = qv::forms::dm();
    // Decided by the code alone, so "01" is refused even when no user belongs to it.
    if (group == QLatin1String("01"))
        return dm.qLocalize(QStringLiteral("El grupo 01 de administradores no se puede eliminar."));
    QStringList users;
    QSqlQuery &rows = dm.Connection->execute(QStringLiteral("SELECT ID_USUARIOS FROM USUARIOS WHERE ID_GRUPOS = :g ORDER BY ID_USUARIOS"),
                                             {{QStringLiteral("g"), group}});
    while (rows.next())
        users << rows.value(0).toString();
    // execute() returns a reference, so the statement is not owned here; finish() releases its
    // result once the codes are copied.
    rows.finish();
    if (users.isEmpty())
        return {};
    // Untranslated, group 05 with users 02 and 07 gives "El grupo 05 ... los usuarios 02, 07.
    // ...". The arg() with two values fills both places in one pass, so a "%2" inside the group
    // code would stay as text.
    return dm.qLocalize(QStringLiteral("El grupo %1 no se puede eliminar: lo tienen los usuarios %2. Asígneles otro grupo antes."))
        .arg(group, users.join(QStringLiteral(", ")));
}

void TQDBFormListGrupos::ClientDataSetMasterAfterOpen(qv::data::DataSet &DataSet)
{
    const qv::data::Field *nested = DataSet.findField(QStringLiteral("QueryDetalles"));
    if (!nested || !nested->nestedDataSet())
        return;
    // The detail source has its dataset only from here on, so SetDataSources() is called again
    // after it.
    DataSourceDetalles->setDataSet(nested->nestedDataSet());
    SetDataSources();
    SetPrimaryKeys(QStringLiteral("ID_GRUPOS;ID_GRUPOS_DATOS"));
}

void TQDBFormListGrupos::FormShow()
{
    TQDBFormList::FormShow();
    // columnOf() is negative when the model has no such column; the caption is then left alone.
    const int code = dxServerModeFireDACDataSource1->columnOf(QStringLiteral("ID_GRUPOS"));
    if (code >= 0)
        dxServerModeFireDACDataSource1->setHeaderData(code, Qt::Horizontal, QStringLiteral("Código"));
}
