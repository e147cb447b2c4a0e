/*
 * Lists the users with the name of their group and holds the groups that the editor offers. The
 * grid reads through kListSql and the editor through sSQLEdit; only the second brings Clave, which
 * the after-open handler marks as not visible. OpenGrupos() runs in the constructor and again
 * whenever the editor is shown from this list, so it has to stay repeatable.
 */
#include "forms/tqdbformlistusuarios.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/tqdbformusuarios.h"
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"

#include <QTableView>

namespace {

// The grid's columns, the group by its name; Clave is left out on purpose, so the hashes are
// neither shown nor exported. A derived table, so searches can name "Grupo" like any column.
const char kListSql[] =
    "SELECT * FROM (SELECT U.ID_USUARIOS, G.Nombre AS Grupo, U.NIF, U.Nombre, U.Direccion, U.CodigoPostal, "
    "U.Ciudad, U.Provincia, U.Telefono, U.Movil, U.Fax, U.Email, U.NumeroCuenta, U.Observaciones "
    "FROM USUARIOS U LEFT JOIN GRUPOS G ON G.ID_GRUPOS = U.ID_GRUPOS) USUARIOS";

} // namespace

TQDBFormListUsuarios::TQDBFormListUsuarios(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListUsuarios"));
    setWindowTitle(QStringLiteral("Usuarios"));
    sTabla = QStringLiteral("USUARIOS");
    sClave = QStringLiteral("ID_USUARIOS");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("NIF"));
    sFirstID = QStringLiteral("01");
    sActionNameCaller = QStringLiteral("ActionListUsuarios");
    // The LEFT JOIN keeps a user whose group code matches no group: the row is listed with Grupo
    // null, where an inner join would lose it.
    setRecordSql(QString::fromUtf8(kListSql));
    // The editor edits the whole row: it writes the new hash into Clave.
    sSQLEdit = QStringLiteral("SELECT * FROM USUARIOS");

    QueryGrupos = new qv::data::Query(qv::forms::dm().Connection, this);
    QueryGrupos->setObjectName(QStringLiteral("QueryGrupos"));
    QueryGrupos->setSQL(QStringLiteral("SELECT * FROM GRUPOS ORDER BY ID_GRUPOS"));
    DataSourceGrupos = new qv::data::DataSource(this);
    DataSourceGrupos->setObjectName(QStringLiteral("DataSourceGrupos"));
    DataSourceGrupos->setDataSet(QueryGrupos);
    // OpenGrupos() shows a DatabaseError itself, so a failed read does not stop the constructor.
    OpenGrupos();

    const auto baseAfterOpen = ClientDataSetMaster->onAfterOpen;
    ClientDataSetMaster->onAfterOpen = [baseAfterOpen](qv::data::DataSet &set) {
        if (baseAfterOpen)
            baseAfterOpen(set);
        // The test is needed because a set read through kListSql has no Clave.
        if (qv::data::Field *clave = set.findField(QStringLiteral("Clave")))
            clave->visible = false;
    };
    pFormEdit = new TQDBFormUsuarios(this);
    SetDataSources();
    // A reset can bring other columns, so captions and hidden columns are applied again. With this
    // form as context, the connection ends when the form is destroyed.
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, [this] { setColumnCaptions(); });
}

void TQDBFormListUsuarios::OpenGrupos()
{
    try {
        QueryGrupos->close();
        QueryGrupos->open();
    } catch (const qv::data::DatabaseError &e) {
        qv::forms::dm().qShowMessage(e.message());
    }
}

void TQDBFormListUsuarios::FormShow()
{
    TQDBFormList::FormShow();
    setColumnCaptions();
}

void TQDBFormListUsuarios::setColumnCaptions()
{
    qv::data::PagedTableModel *model = dxServerModeFireDACDataSource1;
    // NIF holds the login name, hence its caption "Usuario". Columns are found by field name, so
    // reordering the SELECT does not move a caption to the wrong one, and a missing column is
    // skipped.
    const std::pair<const char *, QString> captions[] = {{"ID_USUARIOS", QStringLiteral("Código")},
                                                         {"Grupo", QStringLiteral("Grupo")},
                                                         {"NIF", QStringLiteral("Usuario")}};
    for (const auto &[field, caption] : captions)
        if (const int column = model->columnOf(QString::fromLatin1(field)); column >= 0)
            model->setHeaderData(column, Qt::Horizontal, caption);
    // Hidden in the view only: both columns stay in the model, unlike Clave, which the SQL never
    // reads.
    for (const char *hidden : {"NumeroCuenta", "Observaciones"})
        if (const int column = model->columnOf(QString::fromLatin1(hidden)); column >= 0)
            cxGrid1ServerModeTableView1->setColumnHidden(column, true);
}
