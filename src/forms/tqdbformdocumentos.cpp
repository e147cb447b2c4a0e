/*
 * Edits an attachment row and keeps its stored file in step with it. FormShow works out the blob
 * name from the row and downloads a local copy, which Preview shows and the view and save buttons
 * use. Choosing a file just records its path and puts its name in the row; the upload waits for
 * FormClose, after FormCloseQuery has accepted the input. Tag() tells the mode: 1 for a new row, 2
 * for a change, 3 for a deletion. FormShow keeps it in m_editTag, from which storeFile later picks
 * upload, replacement or removal.
 */
#include "forms/tqdbformdocumentos.h"

#include "core/datamodulemain.h"
#include "core/services/cloudblobs.h"
#include "forms/attachmentfiles.h"
#include "forms/attachmentpreview.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"
#include "forms/dblookupcombo.h"
#include "forms/editorkit.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

TQDBFormDocumentos::TQDBFormDocumentos(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("QDBFormDocumentos"));
    qv::forms::addMasterSource(*this);
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    qv::forms::addEdit(*this, QStringLiteral("ID_BINARIOS"), QStringLiteral("Id."), page);
    qv::forms::addEdit(*this, QStringLiteral("Fecha"), QStringLiteral("Fecha:"), page);
    qv::forms::addLookup(*this, QStringLiteral("ID_TABLA"), QStringLiteral("Tabla:"), nullptr, {}, {}, page);
    qv::forms::addEdit(*this, QStringLiteral("ID_CLAVE"), QStringLiteral("Clave:"), page);
    qv::forms::addLookup(*this, QStringLiteral("Clase"), QStringLiteral("Tipo:"), nullptr, {}, {}, page);
    // The name comes from the chosen file and is not typed: its extension goes into the blob name
    // and has to match the stored file.
    qv::forms::addEdit(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre:"), page)->setReadOnly(true);
    qv::forms::addEdit(*this, QStringLiteral("Asunto"), QStringLiteral("Asunto:"), page);

    auto *files = new QWidget;
    auto *row = new QHBoxLayout(files);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), files);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    ButtonCargar = button("ButtonCargar", "Cargar...");
    ButtonVer = button("ButtonVer", "Ver...");
    ButtonGuardar = button("ButtonGuardar", "Guardar...");
    row->addStretch();
    dxLayoutControl->addItem(QStringLiteral("LayoutButtons"), QString(), files, page);
    connect(ButtonCargar, &QPushButton::clicked, this, &TQDBFormDocumentos::ButtonCargarClick);
    connect(ButtonVer, &QPushButton::clicked, this, &TQDBFormDocumentos::ButtonVerClick);
    connect(ButtonGuardar, &QPushButton::clicked, this, &TQDBFormDocumentos::ButtonGuardarClick);

    WebBrowserPreview = new qv::forms::AttachmentPreview;
    WebBrowserPreview->setObjectName(QStringLiteral("WebBrowserPreview"));
    WebBrowserPreview->setMinimumHeight(200);
    dxLayoutControl->addItem(QStringLiteral("LayoutPreview"), QString(), WebBrowserPreview, page);
    qv::forms::addCloseButtons(*this);
}

// Gives an empty string when the data set is missing or closed or lacks the field, so callers need
// no checks before reading.
QString TQDBFormDocumentos::recordValue(const QString &field) const
{
    const qv::data::DataSet *record = dataSourceMaster()->dataSet();
    const qv::data::Field *f = record && record->isActive() ? record->findField(field) : nullptr;
    return f ? f->asString() : QString();
}

QString TQDBFormDocumentos::localCopy(const QString &blobName) const
{
    return qv::forms::dm().sPath + QLatin1Char('/') + blobName;
}

// Offers the values already stored in BINARIOS, read afresh when the form is shown, so a type
// first used in a new row turns up next time. The signal blocker lasts to the end of the loop
// pass, so clearing and refilling do not act as a user's choice. Empty values are left out.
void TQDBFormDocumentos::fillChoices()
{
    TDataModuleMain &dm = qv::forms::dm();
    for (const auto &[field, name] : {std::pair{"ID_TABLA", "ComboID_TABLA"}, std::pair{"Clase", "ComboClase"}}) {
        auto *combo = findChild<qv::forms::DBLookupCombo *>(QString::fromLatin1(name));
        const QSignalBlocker blocker(combo);
        combo->clear();
        qv::data::Query distinct(dm.Connection);
        distinct.setSQL(QStringLiteral("SELECT DISTINCT %1 FROM BINARIOS").arg(QString::fromLatin1(field)));
        distinct.open();
        for (distinct.first(); !distinct.eof(); distinct.next())
            if (const QString value = distinct.field(0)->asString(); !value.isEmpty())
                combo->addItem(value, value);
        combo->setBinding(dataSourceMaster(), QString::fromLatin1(field));
    }
}

void TQDBFormDocumentos::FormShow()
{
    TQDBForm::FormShow();
    m_editTag = Tag();
    // The same editor is shown again for other rows, so both names are emptied first: a file
    // chosen earlier must not be uploaded for this one.
    sFileChosen.clear();
    sFileLoad.clear();
    m_nombreLoaded = recordValue(QStringLiteral("Nombre"));
    fillChoices();
    auto *id = findChild<QWidget *>(QStringLiteral("EditID_BINARIOS"));
    // The identifier can be typed for a new row alone: it names the blob, and changing it later
    // would part the row from its file.
    id->setEnabled(Tag() == 1);
    TDataModuleMain &dm = qv::forms::dm();
    if (Tag() == 1) {
        qv::data::DataSet *record = dataSourceMaster()->dataSet();
        record->edit();
        // An invalid QTime with a valid date gives midnight, so Fecha holds the day without a
        // time.
        record->setValue(QStringLiteral("Fecha"), QDateTime(QDate::currentDate(), QTime()));
    } else {
        // Row 000012 with Nombre factura.pdf gives the blob 000012.pdf. An empty result means no
        // usable name, and the download is skipped.
        sFileLoad = qv::forms::attachmentBlobName(recordValue(QStringLiteral("ID_BINARIOS")), m_nombreLoaded);
        if (!sFileLoad.isEmpty())
            DownloadBlob(dm.AzureConnectionInfo(), dm.sWLUser, sFileLoad, localCopy(sFileLoad));
    }
    Preview();
}

// A chosen file wins over the stored one. Viewing and saving work on the local copy of sFileLoad,
// so they stay off while a chosen file is shown, when no copy came down, and in a deletion. With
// neither file present the preview is left as it was.
void TQDBFormDocumentos::Preview()
{
    ButtonGuardar->setEnabled(false);
    ButtonVer->setEnabled(false);
    QString shown;
    if (!sFileChosen.isEmpty() && QFileInfo::exists(sFileChosen)) {
        shown = sFileChosen;
    } else if (!sFileLoad.isEmpty() && QFileInfo::exists(localCopy(sFileLoad))) {
        shown = localCopy(sFileLoad);
        ButtonGuardar->setEnabled(Tag() != 3);
        ButtonVer->setEnabled(Tag() != 3);
    } else {
        return;
    }
    WebBrowserPreview->showFile(shown);
}

void TQDBFormDocumentos::ButtonCargarClick()
{
    const QString file = qv::ui::Dialogs::instance().openFileName(this, windowTitle(), qv::forms::dm().sPath, QString());
    if (file.isEmpty())
        return;
    sFileChosen = file;
    qv::data::DataSet *record = dataSourceMaster()->dataSet();
    record->edit();
    record->setValue(QStringLiteral("Nombre"), qv::forms::attachmentFileName(file));
    Preview();
}

void TQDBFormDocumentos::ButtonVerClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString file = localCopy(sFileLoad);
    // The type is judged by the blob name, which carries the file's extension. No is the default
    // answer, so pressing Enter does not open the file.
    if (qv::forms::isExecutableType(sFileLoad)) {
        const QString warning = dm.qLocalize(QStringLiteral("El archivo %1 es de un tipo que puede ejecutar programas. ¿Desea abrirlo?"))
                                    .arg(m_nombreLoaded);
        if (qv::ui::Dialogs::instance().message(this, QMessageBox::Warning, windowTitle(), warning,
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    // A copy from the storage is a document, never a program: it opens without execute rights.
    QFile::setPermissions(file, QFile::permissions(file)
                                    & ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    dm.OpenUrl(QUrl::fromLocalFile(file));
}

void TQDBFormDocumentos::ButtonGuardarClick()
{
    const QString target = qv::ui::Dialogs::instance().saveFileName(this, windowTitle(), recordValue(QStringLiteral("Nombre")), QString());
    if (target.isEmpty())
        return;
    // QFile::copy refuses to overwrite an existing file, so the target goes first.
    QFile::remove(target);
    QFile source(localCopy(sFileLoad));
    if (!source.copy(target))
        qv::ui::Dialogs::error(this, windowTitle(), source.errorString());
}

void TQDBFormDocumentos::FormCloseQuery(bool &canClose)
{
    TDataModuleMain &dm = qv::forms::dm();
    if (modalResult() == mrOk && Tag() == 1 && sFileChosen.isEmpty()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("Debe seleccionar un archivo")));
        // The result is reset along with canClose, so the refused OK does not linger as the form's
        // result.
        setModalResult(mrNone);
        canClose = false;
        return;
    }
    // The identifier names the blob and the local copy: a path in it could reach any file.
    if (modalResult() == mrOk && Tag() == 1
        && qv::forms::attachmentBlobName(recordValue(QStringLiteral("ID_BINARIOS")), QString()).isEmpty()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("El identificador solo puede tener letras, números, \"-\" y \"_\".")));
        setModalResult(mrNone);
        canClose = false;
        return;
    }
    if (qv::forms::keyFieldsFilled(*this, {QStringLiteral("ID_BINARIOS")}, canClose))
        TQDBForm::FormCloseQuery(canClose);
}

void TQDBFormDocumentos::FormClose()
{
    TQDBForm::FormClose();
    WebBrowserPreview->clear();
    // A cancelled editor leaves the storage untouched, even when a file had been chosen. The mode
    // kept by FormShow is passed on, so the outcome does not depend on Tag() after the base close.
    if (modalResult() == mrOk)
        storeFile(m_editTag);
}

// For row 000012 holding 000012.pdf, choosing scan.png uploads 000012.png and then deletes
// 000012.pdf; choosing other.pdf overwrites 000012.pdf and nothing is deleted. Without a chosen
// file the stored blob stays. A non-empty string from UploadBlob means success; otherwise the row
// is put right below.
void TQDBFormDocumentos::storeFile(int tag)
{
    TDataModuleMain &dm = qv::forms::dm();
    const ::AzureConnectionInfo &aci = dm.AzureConnectionInfo();
    if (tag == 3) {
        if (!sFileLoad.isEmpty())
            DeleteBlob(aci, dm.sWLUser, sFileLoad);
        return;
    }
    if (sFileChosen.isEmpty())
        return;
    const QString id = recordValue(QStringLiteral("ID_BINARIOS"));
    const QString blob = qv::forms::attachmentBlobName(id, sFileChosen);
    QString error;
    if (!blob.isEmpty() && !UploadBlob(aci, dm.sWLUser, sFileChosen, blob, QString(), &error).isEmpty()) {
        // Only now the old file may go; a file of the same name was just replaced.
        if (tag == 2 && !sFileLoad.isEmpty() && sFileLoad != blob)
            DeleteBlob(aci, dm.sWLUser, sFileLoad);
        return;
    }
    // There is no error text when the blob name was empty and the upload was not tried, so a
    // general one is used.
    if (error.isEmpty())
        error = dm.qLocalize(QStringLiteral("el almacenamiento no lo ha aceptado."));
    // No row may claim a file the storage does not hold.
    try {
        if (tag == 1)
            dm.Connection->execSQL(QStringLiteral("DELETE FROM BINARIOS WHERE ID_BINARIOS = :id"), {{QStringLiteral("id"), id}});
        else
            dm.Connection->execSQL(QStringLiteral("UPDATE BINARIOS SET Nombre = :nombre WHERE ID_BINARIOS = :id"),
                                   {{QStringLiteral("nombre"), m_nombreLoaded}, {QStringLiteral("id"), id}});
    } catch (const qv::data::DatabaseError &e) {
        error += QStringLiteral(" ") + e.message();
    }
    dm.qShowMessage(dm.qLocalize(QStringLiteral("No se ha podido guardar el archivo %1: ")).arg(qv::forms::attachmentFileName(sFileChosen))
                    + error);
    // The row was changed by direct SQL and not through the data set, so the list has to read it
    // again.
    if (TQDBFormList *list = ownerList())
        list->ActionRefrescarExecute();
}
