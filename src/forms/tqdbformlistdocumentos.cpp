/*
 * Lists attachment rows, either from the whole BINARIOS table or, after setOwnerRecord, those of
 * one record. The owner's table and key are kept in sID_TABLA and sID_CLAVE and also written into
 * new rows, so a row added there matches the list's own filter. ActionGuardarExecute downloads the
 * files of the listed rows into a folder the user picks.
 */
#include "forms/tqdbformlistdocumentos.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "core/services/cloudblobs.h"
#include "forms/attachmentfiles.h"
#include "forms/tqdbformdocumentos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

TQDBFormListDocumentos::TQDBFormListDocumentos(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListDocumentos"));
    setWindowTitle(QStringLiteral("Gestión documental"));
    sTabla = QStringLiteral("BINARIOS");
    sClave = QStringLiteral("ID_BINARIOS");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("documentos"));
    sFirstID = QStringLiteral("000001");
    sActionNameCaller = QStringLiteral("ActionListDocumentos");
    DataSetCopy->setVisible(false);
    ActionSeleccionar->setVisible(false);
    setRecordSql(QStringLiteral("SELECT * FROM BINARIOS"));
    ActionGuardar = new QAction(qv::ui::commandIcon(QStringLiteral("document-save")), QStringLiteral("Guardar"), this);
    ActionGuardar->setObjectName(QStringLiteral("ActionGuardar"));
    connect(ActionGuardar, &QAction::triggered, this, &TQDBFormListDocumentos::ActionGuardarExecute);
    dxBarManager1Bar1->addAction(ActionGuardar);
    pFormEdit = new TQDBFormDocumentos(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_BINARIOS"), QStringLiteral("Id.")}, {QStringLiteral("ID_TABLA"), QStringLiteral("Tabla")},
                                         {QStringLiteral("ID_CLAVE"), QStringLiteral("Clave")}, {QStringLiteral("Clase"), QStringLiteral("Tipo")}});
    // The handler already set is kept and called first, then the owner's table and key are
    // written, so they win over a default. Without an owner the two fields are left alone.
    auto newRecord = ClientDataSetMaster->onNewRecord;
    ClientDataSetMaster->onNewRecord = [this, newRecord](qv::data::DataSet &set) {
        if (newRecord)
            newRecord(set);
        if (!sID_TABLA.isEmpty()) {
            set.setValue(QStringLiteral("ID_TABLA"), sID_TABLA);
            set.setValue(QStringLiteral("ID_CLAVE"), sID_CLAVE);
        }
    };
}

// Table and key travel as parameters, so a quote in a key cannot break the SQL. A hidden list
// takes the new filter without being reopened here.
void TQDBFormListDocumentos::setOwnerRecord(const QString &table, const QString &key)
{
    sID_TABLA = table;
    sID_CLAVE = key;
    listSql().setBase(QStringLiteral("SELECT * FROM BINARIOS WHERE ID_TABLA = :ID_TABLA AND ID_CLAVE = :ID_CLAVE"),
                      {{QStringLiteral("ID_TABLA"), table}, {QStringLiteral("ID_CLAVE"), key}});
    if (isVisible())
        reopen();
}

void TQDBFormListDocumentos::FormShow()
{
    TQDBFormList::FormShow();
    // These two settings come after the base FormShow so that they have the last word; saving
    // files is enabled whenever ActionExcel is.
    ActionGuardar->setEnabled(ActionExcel->isEnabled());
    ActionSeleccionar->setEnabled(false);
}

void TQDBFormListDocumentos::ActionGuardarExecute()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString folder = qv::ui::Dialogs::instance().existingDirectory(
        this, dm.qLocalize(QStringLiteral("Seleccione la carpeta en la que se van a guardar los documentos")), dm.sPath);
    if (folder.isEmpty())
        return;
    // The processEvents call in the loop lets the window repaint but would also let clicks
    // through; the disabled form ignores them until the run is over.
    setEnabled(false);
    qv::data::PagedTableModel &rows = *dxServerModeFireDACDataSource1;
    for (int row = 0; row < rows.recordCount(); ++row) {
        // Files are saved under the blob name and not under Nombre, so rows 000007 and 000008,
        // both called contrato.pdf, give 000007.pdf and 000008.pdf and do not overwrite one
        // another.
        const QString blob = qv::forms::attachmentBlobName(rows.value(row, QStringLiteral("ID_BINARIOS")).toString(),
                                                           rows.value(row, QStringLiteral("Nombre")).toString());
        // A failed download leaves no file and the others still come.
        if (!blob.isEmpty())
            DownloadBlob(dm.AzureConnectionInfo(), dm.sWLUser, blob, folder + QLatin1Char('/') + blob);
        QCoreApplication::processEvents();
    }
    setEnabled(true);
    dm.qShowMessage(dm.qLocalize(QStringLiteral("Proceso completado")));
}
