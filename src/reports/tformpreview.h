#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/report.h"
#include "platform/report/reportexport.h"
#include "reports/signinglibraries.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qv::data {
class Connection;
class DataSet;
}

namespace qv::reports {

// What the report window takes from the program around it.
struct PreviewServices
{
    qv::data::Connection *connection = nullptr;   // INFORMES
    QList<qv::data::DataSet *> spareQueries;       // QR1..QR8, bound as "frxQR1".."frxQR8"
    QString programFolder;                         // the signing libraries
    // A configuration column as the program reads it (protected secrets decrypted); without it
    // the configuration data set is read as it is.
    std::function<QVariant(const QString &field)> configValue;
    bool registerActive = false;
    std::function<QString(const QString &key, const QDateTime &date, double amount)> qrAddress;
    // Hands one mail to the composer or the transport; false when it was not sent.
    std::function<bool(const QString &to, const QString &subject, const QString &body, const QString &files,
                       bool dialog)>
        sendEmail;
    // Whether the user's group may change or delete stored templates; allowed without it.
    std::function<bool()> mayEditTemplates;
};

// The report window: loads a template from INFORMES, binds the caller's data sets and shows,
// prints or exports the report; exports, signs and mails it from its preview. Each window keeps
// its template in memory (no file shared with other windows), and the editor writes the row
// back only when the content changed.
class TFormPreview : public QDialog
{
    Q_OBJECT
public:
    // Cancelled: the user closed the print dialog without printing.
    enum class Outcome { Done, NoTemplate, Failed, Cancelled };

    explicit TFormPreview(QWidget *parent = nullptr);
    ~TFormPreview() override;

    void Initialize(qv::data::DataSet *pDSAppConfig, const QString &sAppPath, const QString &sSQLMail);
    void setServices(const PreviewServices &services) { m_services = services; }

    Outcome qFRPreview(const QString &sReportFile, bool bExport, const QString &sExportFile, const QString &sFilter,
                       bool bPreview, const QList<qv::data::DataSet *> &pQueries, bool bPrintDialog);
    SignResult PDFSignature(const QString &sFileIn, const QString &sFileOut);
    bool SendEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                   bool bDialog);

    // The save dialog, with the type of format number `format` chosen (0: none); the file and the
    // type confirmed there decide what is written.
    void ActionExportarExecute(int format = 0);
    void ActionExportarAvanzadoExecute();
    void ActionSendExecute();
    // Exports the current report; the written path, or nullopt with lastError() set.
    std::optional<QString> exportReport(qv::report::ExportFormat format, const QString &fileName);
    // The pages as last prepared.
    const qv::report::PreparedReport &preparedReport() const { return m_prepared; }
    QString lastError() const { return m_error; }
    // The template as this window holds it.
    QByteArray templateData() const { return m_templateData; }

    static QString exportFilter();

    // Prepares every printer a report window prints on, before its print dialog: the tests send
    // the pages to a PDF file instead of a printer. Empty: the system's default printer.
    using PrinterSetup = std::function<void(QPrinter &)>;
    static void setPrinterSetup(PrinterSetup setup);
    // The page shown, 0-based, and the page moves of the ribbon.
    int currentPage() const { return m_currentPage; }
    void goToPage(int index);
    // Zooms so that the current page fits the view: whole, or across its width.
    void zoomToFit(bool wholePage);
    qreal zoom() const { return m_zoom; }
    void UpdateStatusBar();
    // Shows the next page, from the one after the current, whose text holds `text` (any case) and
    // marks the matches on it; false when no page holds it.
    bool findText(const QString &text);

    // The models panel: the report's models per language, from INFORMES.
    void showModels(bool shown);
    // Loads the model of the tree's current node into the preview (the panel's selection timer).
    void loadSelectedModel();
    void ActionPredeterminarExecute();
    void ActionEliminarInformeExecute();
    void ActionCopiarInformeExecute();

    QString sPath;
    qv::data::DataSet *pDSConfig = nullptr;
    QString sSQLemails;
    QString sFile;
    QString sFilter;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool loadTemplate(const QString &name);
    void bind(const QList<qv::data::DataSet *> &pQueries);
    bool prepare(bool hideTitles = false);
    void frxReportBeginDoc(qv::report::ReportTemplate &report) const;
    bool signIfSalesInvoice(const QString &pdf);
    // The number of the document printed (its "Numero", else its key), which its files are
    // named after; empty when the report prints no single document.
    QString documentNumber() const;
    QVariant config(const QString &field) const;
    void buildWindow();
    QMenu *buildExportMenu();
    void exportAs(const QStringList &entries, const QString &preselected);
    void showPages();
    void setZoom(qreal zoom);
    void ActionEditarExecute();
    void ActionBuscarExecute();
    // False when the user cancelled the print dialog.
    bool print(bool dialog);
    bool fail(const QString &message);
    QAction *action(const char *name) const;
    QWidget *buildModelsPanel();
    void fillModels();
    QTreeWidgetItem *languageNode(const QString &language);
    QTreeWidgetItem *selectedModel() const;
    QString modelName(const QString &model) const;
    bool mayEditTemplates() const;
    void updateModelActions();
    void trackVisiblePage();
    QPixmap pagePixmap(int index) const;

    PreviewServices m_services;
    qv::report::Report m_report;
    qv::report::PreparedReport m_prepared;
    QList<qv::data::DataSet *> m_queries;
    QByteArray m_templateData;
    int m_templateRow = 0;
    QString m_templateName;
    QString m_error;
    qreal m_zoom = 1.0;
    QScrollArea *m_scroll = nullptr;
    bool m_shownOnce = false;
    QVBoxLayout *m_pagesLayout = nullptr;
    QList<QLabel *> m_pageLabels;
    int m_currentPage = 0;
    QString m_found;
    QLabel *m_pageStatus = nullptr;
    QWidget *m_modelsPanel = nullptr;
    QTreeWidget *m_models = nullptr;
    QTimer *m_modelTimer = nullptr;
    bool m_modelLoaded = false;
};

} // namespace qv::reports
