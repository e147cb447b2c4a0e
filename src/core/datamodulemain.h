#pragma once

#include "core/localizer.h"
#include "core/services/azureconnectioninfo.h"
#include "core/translationtable.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class ConfigurationRowSource;
class DataModuleScriptHost;
class DataSetConfigurationRow;
class RepresentativeCertificate;
class QStandardItemModel;
class QUrl;
class SpellDictionaries;
class TQCrypt;
class TQEmail;
class TQVeriFactu;
class QTimer;
class VeriFactuEnvio;
struct WindowClass;
namespace qv::core {
class StandardTextTranslator;
}
namespace qv::data {
class Connection;
struct ConnectionParams;
class DataSet;
class DataSource;
class Query;
}
namespace qv::ui {
class AlertManager;
class AlertWindow;
}

// The central data module: created before the main window, owns the connection, the shared
// queries and the service objects, and carries the program's identity and data folder.
class TDataModuleMain : public QObject
{
    Q_OBJECT
public:
    explicit TDataModuleMain(QObject *parent = nullptr);
    ~TDataModuleMain() override;

    static TDataModuleMain *instance();

    QString sSoftware = QStringLiteral("Quorvel Cloud");
    QString sVersion = QStringLiteral("2026.1");
    QString sPath;            // data folder, without a trailing separator
    QString sProgramFolder;   // where the program and its signing libraries sit
    QString sLang;
    QString sID_IDIOMAS;
    QString sWLUser;
    QString sWLPass;
    QString sIDInstalacion;
    bool bFirstTime = false;

    // The one connection and the queries other windows bind to by name.
    qv::data::Connection *Connection = nullptr;
    qv::data::Query *Query = nullptr;
    qv::data::Query *QR1 = nullptr, *QR2 = nullptr, *QR3 = nullptr, *QR4 = nullptr;
    qv::data::Query *QR5 = nullptr, *QR6 = nullptr, *QR7 = nullptr, *QR8 = nullptr;
    qv::data::Query *QueryConfiguracion = nullptr;
    // The logged-in user's row joined with each rights row of the user's group; closed without a login.
    qv::data::Query *QueryUsuario = nullptr;
    qv::data::DataSource *DataSourceConfiguracion = nullptr;
    qv::data::Query *QueryFormasPago = nullptr, *QueryPaises = nullptr, *QueryProvincias = nullptr, *QueryBancos = nullptr;
    qv::data::DataSource *DataSourceFormasPago = nullptr, *DataSourcePaises = nullptr;
    qv::data::DataSource *DataSourceProvincias = nullptr, *DataSourceBancos = nullptr;
    SpellDictionaries *dxSpellChecker1 = nullptr;

    // The service objects: the text cipher is created at the configuration row's first opening,
    // the mail transport on first use.
    std::unique_ptr<TQCrypt> qCrypt;
    // The tax-register engine, created at the configuration row's first opening.
    std::unique_ptr<TQVeriFactu> qVeriFactu;
    TQEmail &qEmail();
    // The storage account settings (blob and table storage, or the folder store).
    const ::AzureConnectionInfo &AzureConnectionInfo() const { return m_azure; }

    // Opens Connection; false with the database's message.
    bool OpenConnection(const qv::data::ConnectionParams &params, QString *error);
    // Creates `query` on the main connection when it is null, owned by pParent; then sets its
    // mode, master source and statement without opening it.
    void SetQuery(qv::data::Query *&query, const QString &sSQL, QObject *pParent, qv::data::DataSource *DS,
                  bool bCached);
    // Runs one statement without parameters; a DatabaseError reaches the caller.
    void ExecuteQuery(const QString &sSQL);
    // Opens the configuration row; its first opening in a run upgrades the schema. A new
    // database is first given its baseline. Throws DatabaseError.
    void OpenConfiguration();
    // Posts a change of the configuration row (edit, set the values, post).
    void SetConfigValues(const QVariantMap &values);

    // Localisation.
    QString qLocalize(const QString &sText, const QString &sForceLang = QString()) const;
    void SetLocalize(const QString &sLanguage);
    void SetMainConfig(QObject *ParentControl, bool bAll);
    // The configured words for "IVA", "NIF", "IRPF" and "Lote".
    qv::core::TaxLabels ConfigLabels() const;
    // Opens the data folder's translation table (QueryIdioma), writing the shipped one first
    // when the folder has none.
    bool OpenTranslations(QString *error);
    const qv::core::TranslationTable &Translations() const { return m_translations; }
    // The choices of the interface language (configuration dialog).
    QStringList OfferedLanguages() const { return qv::core::offeredLanguages(m_translations); }

    // A column of the configuration row; invalid while the row is not open or has no such column.
    // Protected secrets come back decrypted; one this installation cannot decrypt comes back
    // invalid, and the user is told.
    virtual QVariant ConfigValue(const QString &field) const;
    // The field tags of sText filled from the current record of pQuery, with the configuration's
    // e-mail and the payment service of deploy.ini [Payment] Site; no value when that cannot be done.
    std::optional<QString> FillVars(const qv::data::DataSet &pQuery, const QString &sText) const;

    // Identifiers, document numbers and the server's clock.
    QString qGetNextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains = QString());
    QString GetInvoicingID(const QString &sTabla, const QString &sClave, const QString &sSerie,
                           const QDateTime &dDate = QDateTime());
    QDateTime GetServerDateTime();
    QDateTime GetServerDate();
    // The audit record of a save; written by a short-lived thread, so it returns at once.
    virtual bool SaveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
                 const qv::data::DataSet *dDSD1 = nullptr, const qv::data::DataSet *dDSD2 = nullptr);
    // Submits the pending tax-register records and tells the user the outcome in an alert; the
    // engine's result (empty when all went or nothing was due). Does nothing while the register is off.
    virtual QString qVeriFactuEnviar(bool bForzar);
    // The pending tax-register records (0 while the register is off).
    virtual int qVeriFactuPendientes();
    // The operation-key assistant, modal, on the current record of pDS (left in edit mode).
    virtual void qVeriFactuAsistenteClaves(qv::data::DataSet *pDS);
    // The one-shot retry of the submission; null before the tax-register engine exists.
    QTimer *TimerVeriFactu() const;
    // The tax-register alerts.
    qv::ui::AlertManager *dxAlertWindowVeriFactu = nullptr;
    // The scheduled-invoice run: every due template becomes a sales invoice with its register
    // record, under a lease in the configuration row that keeps other installations out.
    virtual void qAutomaticInvoices();
    // The tethering window built from the script file and shown modally.
    virtual void qTethering(const QString &sScriptFile);
    // Runs the user command (COMANDOS row) named sName; sCaption is the caller's caption. The
    // main window carries it out: the request goes out as userCommandRequested.
    void dxBarLargeButtonScriptClick(const QString &sName, const QString &sCaption);
    // Entry points of the report window, the mail composer, the agenda and the grid export, which
    // other parts of the program carry out; while a part is missing its entry point says so and
    // does nothing else. qPreview reads the template sReportFile with the datasets in order.
    // qPreview: true when the report was shown, printed or exported; a missing template or a
    // failure is told to the user and gives false.
    virtual bool qPreview(const QString &sReportFile, bool bExport, const QString &sFilter, const QString &sExportFile,
                          bool bPreview, const QList<qv::data::DataSet *> &dataSets, bool bPrintDialog = false);
    // One mail: through the mail composer once it is installed (setMailComposer), otherwise sent
    // by the transport when no dialog is asked for. True when it was sent.
    virtual bool SendEmail(const QString &sTo, const QString &sSubject, const QString &sBody,
                           const QString &sAttachment, bool bDialog);
    struct MailRequest
    {
        QString to, subject, body, attachments, cc, bcc;
        bool highPriority = false, readReceipt = false, dialog = false;
    };
    using MailComposer = std::function<bool(const MailRequest &)>;
    void setMailComposer(MailComposer composer) { m_mailComposer = std::move(composer); }
    // Signs a PDF or an XML file with the configured certificate through the signing libraries of
    // the program folder; the same path for both signs in place. False, with the reason told to
    // the user, when nothing was signed.
    virtual bool PDFSignature(const QString &sFileIn, const QString &sFileOut);
    virtual bool XMLSignature(const QString &sFileIn, const QString &sFileOut);
    // Writes the text with CR LF line ends in the Windows-1252 code page, replacing the file.
    bool qSaveFile(const QString &sFileName, const QString &sText);
    virtual void CrearAlarma(const QString &sTabla, const QString &sClave, const QString &sCampo, const QDate &dFecha,
                             const QString &sAsunto, const QString &sLugar, const QString &sCuerpo);
    virtual void ExportGrid(QWidget *grid);
    // Set by the agenda's start-up window: CrearAlarma reaches it without this module knowing the agenda.
    std::function<void(const QString &, const QString &, const QString &, const QDate &, const QString &,
                       const QString &, const QString &)>
        crearAlarmaHandler;
    // Set by the tethering window's library: qTethering reaches it the same way.
    std::function<void(const QString &)> tetheringHandler;
    // Tells the user that this part of the program is not in this version; does nothing else.
    void reportNotAvailable(const QString &what);
    // Opens an address with the desktop's handler.
    virtual bool OpenUrl(const QUrl &url);
    // The account's blob container, named after the account user (the storage's embedded user
    // on SQLite). False with the reason when the storage refused it.
    bool CreateAccountContainer(QString *error);

    // The message of a failure for the user: the database's or the register's own text.
    static QString ErrorMessage(const std::exception &e);
    // The credential scrambler with the deployment's key.
    static QByteArray EncodeDecode(const QByteArray &text);
    // Whether a tracer (a debugger, strace) is attached to the process. It grants nothing: the
    // login and the rights apply whatever it says.
    static bool qIsDebug();
    static QString NetEncode(const QString &Str);

    // The window class of that name, case-insensitively, the last registration winning.
    const WindowClass *FindAnyClass(const QString &Name) const;
    // A non-modal alert captioned with the product name, centred on the main window.
    void qShowMessage(const QString &sText, int nImage = 0);
    // The busy cursor while a command runs; off again once the event loop is idle.
    void qShowAnimate(bool bShow);

    // The notice of a newer version, at the top right of the screen: its first button opens the
    // product page, the second writes an enquiry to the support address.
    qv::ui::AlertManager *dxAlertWindowManagerVersion = nullptr;
    // The general alerts of the scripts' qMsg and qAlert.
    qv::ui::AlertManager *dxAlertWindowManager = nullptr;
    void ShowVersionNotice(const QString &caption, const QString &text);
    void dxAlertWindowManagerVersionButtonClick(qv::ui::AlertWindow *alert, int AButtonIndex);

    // FDMemTableGastos: the expense concepts, columns Id and texto.
    QStandardItemModel *FDMemTableGastos() const { return m_gastos; }

signals:
    void userCommandRequested(const QString &sName, const QString &sCaption);
    // The busy cursor is off again; the main window's busy indicator takes its last tick.
    void busyIndicatorEnded();

private:
    void createInventory();
    void createVersionNotice();
    void createGeneralAlerts();
    void createQueries();
    void QueryConfiguracionAfterOpen(qv::data::DataSet &DataSet);
    void createExpenseConcepts();
    void createVeriFactuEnvio();

    friend class DataModuleScriptHost;
    std::unique_ptr<DataModuleScriptHost> m_scriptHost;
    qv::core::TranslationTable m_translations;
    std::unique_ptr<qv::core::StandardTextTranslator> m_standardTexts;
    qv::ui::AlertManager *m_alerts = nullptr;
    ::AzureConnectionInfo m_azure;
    std::unique_ptr<DataSetConfigurationRow> m_configRow;
    std::unique_ptr<TQEmail> m_email;
    std::unique_ptr<ConfigurationRowSource> m_configSource;
    std::unique_ptr<RepresentativeCertificate> m_certificate;
    VeriFactuEnvio *m_veriFactuEnvio = nullptr;
    QStandardItemModel *m_gastos = nullptr;
    MailComposer m_mailComposer;
    bool m_busy = false;
    bool m_configurationOpened = false; // the first opening's work has run (the cipher's place)
};
