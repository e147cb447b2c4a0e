/*
 * Produces a stored report and then exports, shows or prints it. qFRPreview loads the template by
 * name, binds the data sets and lays out the pages into m_prepared; the toolbar commands of the
 * preview window work on that same result. Loading must come before binding and binding before
 * prepare, and the exporters and the printer use whatever the last successful prepare left.
 * Failures inside the helpers are kept in m_error, from which the commands take the text of their
 * message boxes.
 */
#include "reports/tformpreview.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/i18n/translate.h"
#include "platform/report/reporterror.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "reports/registerblock.h"
#include "reports/reportstore.h"
#include "reports/templateeditor.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace qv::reports {

using qv::report::ExportFormat;

namespace {

struct FormatEntry
{
    ExportFormat format;
    const char *entry;  // in the save dialog
    const char *button; // in the "Exportar" drop-down
    const char *picture;
};
// In the order of their format numbers. The save dialog of "Exportar" offers all but the last.
constexpr FormatEntry kFormats[] = {
    {ExportFormat::Pdf, "PDF (*.pdf)|*.pdf", "PDF...", "x-office-document"},
    {ExportFormat::Jpeg, "JPEG (*.jpg)|*.jpg", "JPG...", "image-x-generic"},
    {ExportFormat::Bmp, "Bitmap (*.bmp)|*.bmp", "BMP...", "image-x-generic"},
    {ExportFormat::Html, "Página web (*.htm)|*.htm", "HTML...", "text-html"},
    {ExportFormat::Csv, "CSV (*.csv)|*.csv", "CSV...", "x-office-spreadsheet"},
    {ExportFormat::Spreadsheet, "XLS (*.xls)|*.xls", "Excel...", "x-office-spreadsheet"},
    {ExportFormat::Text, "TXT (.txt)|*.txt", "TXT...", "text-x-generic"},
    {ExportFormat::Xml, "XML (.xml)|*.xml", "XML...", "text-x-script"},
    {ExportFormat::Html5, "HTML 5 (*.html)|*.html", "HTML 5", "text-html"},
    {ExportFormat::Svg, "SVG (*.svg)|*.svg", "SVG", "x-office-drawing"},
    {ExportFormat::Word, "Word (*.doc)|*.doc", "Word", "x-office-document"},
    {ExportFormat::Rtf, "RTF (*.rtf)|*.rtf", "RTF...", "x-office-document"},
};
// Leaves out the final row of the table, RTF, which must therefore stay last. The row index is the
// format number minus one, and the export menu, the preselection and the choice made in the dialog
// all count on that.
constexpr int kSaveDialogFormats = 11;

// Every entry of the save dialog, in format order; RTF only when asked.
QStringList exportEntries(bool withRtf)
{
    QStringList entries;
    for (int i = 0; i < (withRtf ? int(std::size(kFormats)) : kSaveDialogFormats); ++i)
        entries << QString::fromUtf8(kFormats[i].entry);
    return entries;
}

// The Qt form of a "Caption|*.ext|..." filter.
QString qtFilter(const QString &filter)
{
    // "PDF (*.pdf)|*.pdf" becomes "PDF (*.pdf)", and "TXT (.txt)|*.txt" becomes "TXT (*.txt)". The
    // entries are joined with ";;", the separator Qt expects.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Captions already show their pattern in brackets ("PDF (*.pdf)"); Qt takes the patterns from
    // the brackets, so the caption's own ones are replaced rather than followed by a second pair.
    static const QRegularExpression shownPattern(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Captions and patterns are taken in pairs; a last caption without a pattern is skipped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QString(parts.at(i)).remove(shownPattern) + QStringLiteral(" (") + parts.at(i + 1) + u')';
    return out.join(QStringLiteral(";;"));
}

} // namespace

TFormPreview::TFormPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPreview"));
    buildWindow();
}

TFormPreview::~TFormPreview() = default;

void TFormPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window is maximised on its first showing only, so a size the user chose later is kept
    // when it is shown again.
    if (!m_shownOnce) {
        m_shownOnce = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // With the focus on the page area, the keyboard scrolls the pages instead of acting on a
    // toolbar button.
    m_scroll->setFocus();
}

// A page is tall: one notch of the wheel moves four notches' worth, so a page goes by in a few turns.
bool TFormPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A usual notch reports 120, so the bar moves by 480. The sign is reversed because turning
        // the wheel away gives a positive delta and must scroll up. With a modifier key held, the
        // event takes its normal way.
        if (wheel->modifiers() == Qt::NoModifier && wheel->angleDelta().y() != 0) {
            QScrollBar *bar = m_scroll->verticalScrollBar();
            bar->setValue(bar->value() - 4 * wheel->angleDelta().y());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPreview::Initialize(qv::data::DataSet *pDSAppConfig, const QString &sAppPath, const QString &sSQLMail)
{
    // Only the pointer is kept. config reads the data set later, so it has to stay alive as long
    // as settings are asked for.
    pDSConfig = pDSAppConfig;
    sPath = sAppPath;
    sSQLemails = sSQLMail;
}

QString TFormPreview::exportFilter()
{
    return exportEntries(false).join(u'|');
}

QVariant TFormPreview::config(const QString &field) const
{
    // When the callback is set it answers alone, and the data set is not consulted even for a
    // setting the callback does not know. Without it, a closed or empty data set or an unknown
    // field gives an invalid QVariant, which callers read as empty text, 0 or no date.
    if (m_services.configValue)
        return m_services.configValue(field);
    if (!pDSConfig || !pDSConfig->isActive() || pDSConfig->isEmpty())
        return {};
    const qv::data::Field *f = pDSConfig->findField(field);
    return f ? f->value() : QVariant();
}

bool TFormPreview::fail(const QString &message)
{
    // Returning false lets a caller record the message and leave in one statement.
    m_error = message;
    return false;
}

bool TFormPreview::loadTemplate(const QString &name)
{
    const auto row = ReportStore(m_services.connection).read(name);
    if (!row)
        return false;
    // The report is loaded before the members are set, so if the content is refused by an
    // exception, m_templateData, m_templateRow and m_templateName still describe the previous
    // template. A missing row is the false result; other errors are thrown to the caller.
    m_report.loadFromData(row->content);
    m_templateData = row->content;
    m_templateRow = row->id;
    m_templateName = name;
    return true;
}

void TFormPreview::bind(const QList<qv::data::DataSet *> &pQueries)
{
    m_queries = pQueries;
    m_report.setConnection(m_services.connection);
    // Sets bound for an earlier report are dropped first, so none of them can feed this one.
    m_report.clearDataSets();
    // The number in the name comes from the position in the list, and a null entry leaves a gap:
    // for {a, null, c} the names are frxDBDataset1 and frxDBDataset3. Templates refer to these
    // names, so the order of pQueries matters.
    for (int i = 0; i < pQueries.size(); ++i)
        if (pQueries.at(i))
            m_report.bindDataSet(QStringLiteral("frxDBDataset%1").arg(i + 1), pQueries.at(i));
    // At most eight spare queries are bound, as frxQR1 to frxQR8.
    for (int i = 0; i < m_services.spareQueries.size() && i < 8; ++i)
        if (m_services.spareQueries.at(i))
            m_report.bindDataSet(QStringLiteral("frxQR%1").arg(i + 1), m_services.spareQueries.at(i));
}

void TFormPreview::frxReportBeginDoc(qv::report::ReportTemplate &report) const
{
    RegisterBlockContext context;
    context.templateName = m_templateName;
    // By convention the second query is the document, here as in documentNumber; with fewer than
    // two there is none. A missing setting gives an invalid date or a left position of 0.
    context.document = m_queries.size() > 1 ? m_queries.at(1) : nullptr;
    context.registerActive = m_services.registerActive;
    context.activeSince = config(QStringLiteral("VeriFactuActivo")).toDate();
    context.qrLeft = config(QStringLiteral("VeriFactuQRLeft")).toDouble();
    context.qrAddress = m_services.qrAddress;
    stampDocument(report, context);
}

bool TFormPreview::prepare(bool hideTitles)
{
    // The handler is set again on each run, so it carries the hideTitles of this run and not of
    // the last one. The document is stamped before title bands are hidden.
    m_report.onBeginDoc = [this, hideTitles](qv::report::ReportTemplate &report) {
        frxReportBeginDoc(report);
        if (hideTitles)
            for (auto &page : report.pages)
                for (auto &band : page.bands)
                    if (band.kind == qv::report::BandKind::ReportTitle)
                        band.visible = false;
    };
    try {
        // If prepare throws, the assignment does not happen and m_prepared keeps the pages of the
        // previous run.
        m_prepared = m_report.prepare();
    } catch (const qv::report::ReportError &e) {
        return fail(e.message());
    } catch (const qv::data::DatabaseError &e) {
        return fail(e.message());
    }
    return true;
}

TFormPreview::Outcome TFormPreview::qFRPreview(const QString &sReportFile, bool, const QString &sExportFile,
                                               const QString &filter, bool bPreview,
                                               const QList<qv::data::DataSet *> &pQueries, bool bPrintDialog)
{
    // Three ways lead on from here: the filter "PDF" writes the file without a window, bPreview
    // opens the window, and otherwise the report goes to the printer. The unnamed bool parameter
    // has no effect.
    m_error.clear();
    sFile = sReportFile;
    sFilter = filter;
    // Only the last part of the path is the key in the store: "informes/2.fr3" is looked up as
    // "2.fr3".
    const QString name = QFileInfo(sReportFile).fileName();
    try {
        if (!loadTemplate(name)) {
            m_error = i18n::tr("No se encuentra el informe %1.").arg(name);
            return Outcome::NoTemplate;
        }
    } catch (const qv::report::ReportError &e) {
        fail(e.message());
        return Outcome::Failed;
    } catch (const qv::data::DatabaseError &e) {
        fail(e.message());
        return Outcome::Failed;
    }
    bind(pQueries);
    if (sFilter == u"PDF") {
        if (!prepare() || !exportReport(ExportFormat::Pdf, sExportFile))
            return Outcome::Failed;
        return Outcome::Done;
    }
    if (bPreview) {
        // The leading part of a numbered template is added to the filter: with an empty filter,
        // both "2.fr3" and "2.Moderno.fr3" give "2". signIfSalesInvoice later compares sFilter
        // with "2" and "3" to decide whether an exported PDF is signed.
        if (!name.isEmpty() && name.at(0).isDigit())
            sFilter += name.left(name.indexOf(u'.'));
        if (!prepare())
            return Outcome::Failed;
        m_currentPage = 0;
        showPages();
        setWindowTitle(i18n::tr("Vista preliminar"));
        // The result of the dialog is not used: once the preview could be shown the outcome is
        // Done, whatever was done in it.
        qv::ui::Dialogs::instance().exec(this);
        return Outcome::Done;
    }
    if (!prepare())
        return Outcome::Failed;
    // print gives false only when the print dialog was not accepted, so that is reported as
    // Cancelled and not as a failure.
    return print(bPrintDialog) ? Outcome::Done : Outcome::Cancelled;
}

std::optional<QString> TFormPreview::exportReport(ExportFormat format, const QString &fileName)
{
    try {
        // The full qualification is needed, since the plain name would find this member again. The
        // string handed back is the file that exportAs goes on to sign; no value means the message
        // is in m_error.
        return qv::report::exportReport(m_prepared, format, fileName);
    } catch (const qv::report::ReportError &e) {
        fail(e.message());
        return std::nullopt;
    }
}

SignResult TFormPreview::PDFSignature(const QString &sFileIn, const QString &sFileOut)
{
    PdfSignatureSettings settings;
    settings.certificate = config(QStringLiteral("FirmaCertificadoBlob")).toByteArray();
    // The stored bytes win over the configured path. If the file cannot be opened either, the
    // certificate stays empty and signPdf refuses with its own message.
    if (settings.certificate.isEmpty()) {
        // Without a stored blob the configured path names the certificate file.
        QFile file(config(QStringLiteral("FirmaCertificado")).toString());
        if (file.open(QIODevice::ReadOnly))
            settings.certificate = file.readAll();
    }
    settings.password = config(QStringLiteral("FirmaCertificadoPassword")).toString();
    settings.field = config(QStringLiteral("FirmaCampo")).toString();
    settings.reason = config(QStringLiteral("FirmaRazon")).toString();
    settings.location = config(QStringLiteral("FirmaLocalizacion")).toString();
    settings.contact = config(QStringLiteral("FirmaContacto")).toString();
    return SigningLibraries(m_services.programFolder).signPdf(sFileIn, sFileOut, settings);
}

QString TFormPreview::documentNumber() const
{
    const qv::data::DataSet *document = m_queries.size() > 1 ? m_queries.at(1) : nullptr;
    if (!document || !document->isActive() || document->isEmpty())
        return {};
    const qv::data::Field *number = document->findField(QStringLiteral("Numero"));
    // Without a "Numero" field, the first field is used, but only if its name starts with "ID_" in
    // either case, as in "ID_Factura". In other cases the number is empty and the suggested file
    // name goes without it.
    if (!number && document->fieldCount() > 0
        && document->field(0)->fieldName().startsWith(QStringLiteral("ID_"), Qt::CaseInsensitive))
        number = document->field(0);
    return number ? number->asString() : QString();
}

bool TFormPreview::signIfSalesInvoice(const QString &pdf)
{
    // True means that nothing stands in the way, which covers reports that need no signature and
    // installations without the certificate setting or its password. False is left for a signature
    // that was tried and failed.
    if (sFilter != u"2" && sFilter != u"3")
        return true;
    if (config(QStringLiteral("FirmaCertificado")).toString().isEmpty()
        || config(QStringLiteral("FirmaCertificadoPassword")).toString().isEmpty())
        return true;
    // The same path as input and output signs the file in place.
    const SignResult signature = PDFSignature(pdf, pdf);
    return signature ? true : fail(signature.error);
}

bool TFormPreview::SendEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                             bool bDialog)
{
    if (!m_services.sendEmail)
        return fail(i18n::tr("El envío de correo no está disponible."));
    return m_services.sendEmail(sTo, sSubject, sBody, sFiles, bDialog);
}

void TFormPreview::ActionExportarExecute(int format)
{
    // RTF has no entry of its own in the save dialog: its button brings it.
    const bool rtf = format == int(ExportFormat::Rtf);
    // Splitting the Qt filter again gives one entry per table row in the same order, so format 3
    // picks entries.at(2), the BMP one. A number outside the list, such as 0, preselects nothing.
    const QStringList entries = qtFilter(exportEntries(rtf).join(u'|')).split(QStringLiteral(";;"));
    exportAs(entries, format > 0 && format <= entries.size() ? entries.at(format - 1) : QString());
}

// The advanced export offers every format, RTF included, and presets none.
void TFormPreview::ActionExportarAvanzadoExecute()
{
    exportAs(qtFilter(exportEntries(true).join(u'|')).split(QStringLiteral(";;")), QString());
}

void TFormPreview::exportAs(const QStringList &entries, const QString &preselected)
{
    // The dialog gets the address of `selected`, so it can both start from an entry and report the
    // one the user chose.
    QString selected = preselected;
    const QString typed = qv::ui::Dialogs::instance().saveFileNameWithFilter(
        this, i18n::tr("Guardar como..."), qv::ui::suggestedFile(sPath, documentNumber()), entries.join(QStringLiteral(";;")),
        &selected, QString());
    if (typed.isEmpty())
        return;
    // The file type chosen in the dialog decides the content, whatever the typed name says.
    const qsizetype entry = entries.indexOf(selected);
    const qsizetype fallback = entries.indexOf(preselected);
    const ExportFormat chosen = kFormats[entry >= 0 ? entry : std::max<qsizetype>(fallback, 0)].format;
    const QString fileName = qv::report::savedFileName(chosen, typed);
    // CSV is laid out again without the title bands, so m_prepared must be rebuilt before the
    // export.
    if (chosen == ExportFormat::Csv && !prepare(true))
        return qv::ui::Dialogs::error(this, i18n::tr("Exportar"), m_error);
    const auto written = exportReport(chosen, fileName);
    // The full layout is restored before the export result is looked at, so that a failed CSV
    // export also leaves the window and the printer with the titles.
    if (chosen == ExportFormat::Csv)
        prepare();
    if (!written)
        return qv::ui::Dialogs::error(this, i18n::tr("Exportar"), m_error);
    // Signing needs the finished file, so it follows the export. If it fails, the user is told,
    // but the exported file is not removed here.
    if (chosen == ExportFormat::Pdf && !signIfSalesInvoice(*written))
        qv::ui::Dialogs::error(this, i18n::tr("Firmar"), m_error);
}

void TFormPreview::ActionSendExecute()
{
    const QString typed = qv::ui::Dialogs::instance().saveFileName(
        this, i18n::tr("Guardar como..."), qv::ui::suggestedFile(sPath, documentNumber(), QStringLiteral("pdf")),
        qtFilter(QStringLiteral("PDF (*.pdf)|*.pdf")));
    if (typed.isEmpty())
        return;
    // A PDF is sent under a PDF's name: "ENVIO.PDF" stays, "factura" and "factura.docx" get ".pdf".
    const QString fileName = qv::report::savedFileName(ExportFormat::Pdf, typed);
    // The order is export, sign, mail. Each step returns on failure, so the mail step runs only
    // with a file that was written and, where required, signed.
    if (!exportReport(ExportFormat::Pdf, fileName))
        return qv::ui::Dialogs::error(this, i18n::tr("Enviar"), m_error);
    // An invoice that should be signed and could not be is never mailed as if it were.
    if (!signIfSalesInvoice(fileName))
        return qv::ui::Dialogs::error(this, i18n::tr("Firmar"), m_error);
    SendEmail(QStringLiteral("Email"), config(QStringLiteral("EmailAsunto")).toString(),
              config(QStringLiteral("EmailCuerpo")).toString(), fileName, true);
}

namespace {
TFormPreview::PrinterSetup &printerSetup()
{
    // One setup serves all preview windows of the process. As a local static it is created on
    // first use, so setPrinterSetup may be called before any window exists.
    static TFormPreview::PrinterSetup setup;
    return setup;
}
} // namespace

void TFormPreview::setPrinterSetup(PrinterSetup setup)
{
    printerSetup() = std::move(setup);
}

bool TFormPreview::print(bool dialog)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_prepared.name);
    // The hook runs before the dialog opens, so the dialog starts from the printer as the hook
    // left it, and the user's choices come last.
    if (printerSetup())
        printerSetup()(printer);
    if (dialog) {
        QPrintDialog printDialog(&printer, this);
        // Nothing has been painted yet at this point, so cancelling sends no page to the printer.
        if (qv::ui::Dialogs::instance().exec(&printDialog) != QDialog::Accepted)
            return false;
    }
    qv::report::paintPages(m_prepared, printer);
    return true;
}

void TFormPreview::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("dxRibbon1"));
    layout->addWidget(bar);
    // The keys are the object names passed to `action` below; a command missing here would get an
    // empty icon name.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("ActionImprimir"), QStringLiteral("document-print")},
        {QStringLiteral("ActionConfigurarImpresora"), QStringLiteral("document-page-setup")},
        {QStringLiteral("ActionExportar"), QStringLiteral("document-save-as")},
        {QStringLiteral("ActionSend"), QStringLiteral("mail-send")},
        {QStringLiteral("ActionPrimera"), QStringLiteral("go-first")},
        {QStringLiteral("ActionAnterior"), QStringLiteral("go-previous")},
        {QStringLiteral("ActionSiguiente"), QStringLiteral("go-next")},
        {QStringLiteral("ActionUltima"), QStringLiteral("go-last")},
        {QStringLiteral("ActionBuscar"), QStringLiteral("edit-find")},
        {QStringLiteral("ActionAmpliar"), QStringLiteral("zoom-in")},
        {QStringLiteral("ActionReducir"), QStringLiteral("zoom-out")},
        {QStringLiteral("ActionZoom100"), QStringLiteral("zoom-original")},
        {QStringLiteral("ActionZoomFit"), QStringLiteral("zoom-fit-best")},
        {QStringLiteral("ActionZoomWidth"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("ActionInformes"), QStringLiteral("x-office-document")},
        {QStringLiteral("ActionEditar"), QStringLiteral("document-properties")},
        {QStringLiteral("ActionPredeterminar"), QStringLiteral("emblem-default")},
        {QStringLiteral("ActionCopiarInforme"), QStringLiteral("edit-copy")},
        {QStringLiteral("ActionEliminarInforme"), QStringLiteral("edit-delete")},
        {QStringLiteral("ActionSalir"), QStringLiteral("window-close")}};
    // The object name set here is what the member action() searches for, so renaming a command
    // also affects code that looks it up.
    auto action = [&](const char *name, const QString &caption, auto slot) {
        auto *a = bar->addAction(qv::ui::commandIcon(pictures.value(QLatin1String(name))), caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Both buttons print the pages already laid out; the second one goes through the print dialog
    // first. The result is dropped because cancelling needs no message.
    action("ActionImprimir", i18n::tr("Imprimir"), [this] { print(false); });
    action("ActionConfigurarImpresora", i18n::tr("Opciones"), [this] { print(true); });
    QAction *exportar = action("ActionExportar", i18n::tr("Exportar"), [this] { ActionExportarExecute(); });
    exportar->setMenu(buildExportMenu());
    // The button itself starts the export with no format chosen, and only its arrow opens the menu
    // of formats.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(exportar)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    action("ActionSend", i18n::tr("Enviar"), [this] { ActionSendExecute(); });
    bar->addSeparator();
    action("ActionPrimera", i18n::tr("Primera"), [this] { goToPage(0); });
    // The range is not checked here: from the first page this passes -1, and "Última" passes -1
    // when there are no pages.
    action("ActionAnterior", i18n::tr("Anterior"), [this] { goToPage(m_currentPage - 1); });
    action("ActionSiguiente", i18n::tr("Siguiente"), [this] { goToPage(m_currentPage + 1); });
    action("ActionUltima", i18n::tr("Última"), [this] { goToPage(int(m_prepared.pages.size()) - 1); });
    action("ActionBuscar", i18n::tr("Buscar"), [this] { ActionBuscarExecute(); });
    bar->addSeparator();
    // The zoom is a factor with 1.0 for 100%, so each press adds or takes away ten percentage
    // points of the full size, not a tenth of the current one.
    action("ActionAmpliar", QStringLiteral("+"), [this] { setZoom(m_zoom + 0.1); });
    action("ActionReducir", QStringLiteral("-"), [this] { setZoom(m_zoom - 0.1); });
    action("ActionZoom100", QStringLiteral("100%"), [this] { setZoom(1.0); });
    action("ActionZoomFit", i18n::tr("Ajustar página"), [this] { zoomToFit(true); });
    action("ActionZoomWidth", i18n::tr("Ancho de página"), [this] { zoomToFit(false); });
    bar->addSeparator();
    // This action is checkable, so `triggered` passes its new state and the one handler both shows
    // and hides the panel.
    QAction *models = action("ActionInformes", i18n::tr("Informes"), [this](bool shown) { showModels(shown); });
    models->setCheckable(true);
    action("ActionEditar", i18n::tr("Diseñar"), [this] { ActionEditarExecute(); });
    action("ActionPredeterminar", i18n::tr("Predeterminar"), [this] { ActionPredeterminarExecute(); });
    action("ActionCopiarInforme", i18n::tr("Copiar informe"), [this] { ActionCopiarInformeExecute(); });
    action("ActionEliminarInforme", i18n::tr("Eliminar"), [this] { ActionEliminarInformeExecute(); });
    action("ActionSalir", i18n::tr("Cerrar"), [this] { close(); });
    auto *split = new QSplitter(this);
    split->setObjectName(QStringLiteral("SplitterInformes"));
    // The models panel goes in first and takes index 0. The stretch factor set for index 1 below
    // then belongs to the page area, which receives the extra width.
    split->addWidget(buildModelsPanel());
    m_scroll = new QScrollArea(split);
    m_scroll->setObjectName(QStringLiteral("frxPreview1"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Wheel events arrive at the viewport and not at the scroll area, so the filter has to sit
    // there to see them.
    m_scroll->viewport()->installEventFilter(this);
    auto *pages = new QWidget;
    m_pagesLayout = new QVBoxLayout(pages);
    m_pagesLayout->setAlignment(Qt::AlignHCenter);
    m_scroll->setWidget(pages);
    split->addWidget(m_scroll);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    // Each scroll movement, by wheel, keyboard or code, reports here, which lets the visible page
    // be followed without asking where the movement came from.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFormPreview::trackVisiblePage);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("dxStatusBar1"));
    m_pageStatus = new QLabel(status);
    m_pageStatus->setObjectName(QStringLiteral("LabelPagina"));
    status->addWidget(m_pageStatus);
    layout->addWidget(status);
    // Called once the panel and the page area exist, and in agreement with the "Informes" button,
    // which starts unchecked.
    showModels(false);
    resize(900, 1000);
}

QMenu *TFormPreview::buildExportMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dxBarSubItemExportar"));
    // Counts from 1 because the format numbers do, and covers the whole table, RTF included. The
    // number is captured by value, as the loop variable is gone by the time the entry is clicked.
    for (int format = 1; format <= int(std::size(kFormats)); ++format) {
        const FormatEntry &f = kFormats[format - 1];
        QAction *entry = menu->addAction(qv::ui::commandIcon(QLatin1String(f.picture)), QString::fromUtf8(f.button));
        entry->setObjectName(QStringLiteral("ActionExportarFormato%1").arg(format));
        connect(entry, &QAction::triggered, this, [this, format] { ActionExportarExecute(format); });
    }
    menu->addSeparator();
    QAction *advanced = menu->addAction(qv::ui::commandIcon(QStringLiteral("document-save-as")), i18n::tr("Exportar avanzado..."));
    advanced->setObjectName(QStringLiteral("ActionExportarAvanzado"));
    connect(advanced, &QAction::triggered, this, &TFormPreview::ActionExportarAvanzadoExecute);
    return menu;
}

QAction *TFormPreview::action(const char *name) const
{
    // Gives null when no action carries that name.
    return findChild<QAction *>(QLatin1String(name));
}

void TFormPreview::ActionEditarExecute()
{
    if (!mayEditTemplates())
        return;
    TemplateEditor editor(m_templateData, m_report.dataSets(), this);
    // The editor hands back the original bytes when the content did not really change, so this
    // comparison also catches an accepted dialog with nothing to save.
    if (qv::ui::Dialogs::instance().exec(&editor) != QDialog::Accepted || editor.templateData() == m_templateData)
        return;
    try {
        // Loading comes before writing: a template the report refuses throws here, and the stored
        // row stays untouched. The row is addressed by its id, so a false result means it was
        // deleted in the meantime.
        m_report.loadFromData(editor.templateData());
        if (!ReportStore(m_services.connection).write(m_templateRow, editor.templateData()))
            return qv::ui::Dialogs::error(this, i18n::tr("Diseñar"), i18n::tr("El informe ya no existe en la base de datos."));
    } catch (const qv::report::ReportError &e) {
        return qv::ui::Dialogs::error(this, i18n::tr("Diseñar"), e.message());
    } catch (const qv::data::DatabaseError &e) {
        return qv::ui::Dialogs::error(this, i18n::tr("Diseñar"), e.message());
    }
    // The cached bytes follow only after the row was written, so the next edit starts from what is
    // stored. The pages are then laid out again to show the new template.
    m_templateData = editor.templateData();
    if (prepare())
        showPages();
}

} // namespace qv::reports
