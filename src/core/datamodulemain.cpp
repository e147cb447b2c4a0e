/*
 * Holds what the rest of the program shares: the database connection, the named queries, the
 * configuration row, translations, alerts and the audit log. The constructor builds the connection
 * and queries without opening them; OpenConnection opens the database, then OpenConfiguration
 * upgrades the schema and opens the configuration row. The first opening of that row creates the
 * cipher and the tax engine, which read their settings through it. ConfigValue and SetConfigValues
 * turn protected columns into clear text and back. User messages go through qLocalize and the
 * alert managers, which need the GUI thread.
 */
#include "core/datamodulemain.h"

#include "core/classregistry.h"
#include "core/credentials.h"
#include "core/expenseconcepts.h"
#include "core/mainwindowhost.h"
#include "core/spelldictionaries.h"
#include "core/schema/configuracioncolumns.h"
#include "core/schema/schemaupgrader.h"
#include "core/services/cloudblobs.h"
#include "core/services/datasethelpers.h"
#include "core/services/documentnumbers.h"
#include "core/services/protectedsecret.h"
#include "core/services/savelog.h"
#include "core/services/tqcrypt.h"
#include "core/services/tqemail.h"
#include "core/startupconnection.h"
#include "core/taxregistersources.h"
#include "mail/sendemail.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/ini/inifile.h"
#include "core/standardtexttranslator.h"
#include "core/widgetconfigurator.h"
#include "platform/ui/alertwindow.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gridexporter.h"
#include "platform/ui/listexporter.h"
#include "platform/data/pagedtablemodel.h"
#include "taxregister/tqverifactu.h"
#include "taxregister/verifactudialogos.h"
#include "core/datamodulescripthost.h"
#include "core/script/scriptlibrary.h"
#include "platform/script/globalunit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStyle>
#include <QTableView>
#include <QHeaderView>
#include <QProgressDialog>
#include <QDateTime>
#include <QFile>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

// A column missing from the schema list counts as unprotected, so a new secret column must be
// marked there before ConfigValue and SetConfigValues treat it as one.
bool isProtectedColumn(const QString &field)
{
    const qv::schema::ConfigColumn *column = qv::schema::configuracionColumn(field);
    return column && column->isProtected;
}

// Set by the constructor and cleared by the destructor, so instance() returns null before the
// first and after the last module. A module created later takes the place of an earlier one.
TDataModuleMain *g_dataModule = nullptr;

// Components other windows find by name whose contents come with their own features.
const char *const kPlaceholders[] = {
    "QueryCalendario", "DataSourceCalendario", "QueryCombo", "FDQueryLog",
    "FDMemTableVersion", "DataSourceGastos", "AzureConnectionInfo", "SaveDialog", "dxSkin",
    "cxLocalizer1", "cxStyleRepository1", "cxStyleSelection", "dxLayoutLookAndFeelList",
    "dxLayoutSkinLookAndFeel", "cxEditRepository1", "cxImageListAlert16", "cxImageListAlert48",
    "cxImageListAlert64", "cxImageListcxGridPopup", "cxImageListcxButtonsSmall", "cxImageListNavLarge",
    "cxImageListMainLarge", "cxImageListMainSmall", "cxImageListGridSmall", "dxAlertWindowVeriFactu",
    "FDPhysMSSQLDriverLink1", "FDGUIxWaitCursor1",
    "FDStanStorageJSONLink1", "FDStanStorageXMLLink1",
};
} // namespace

TDataModuleMain::TDataModuleMain(QObject *parent)
    : QObject(parent)
    , m_standardTexts(std::make_unique<qv::core::StandardTextTranslator>())
{
    setObjectName(QStringLiteral("DataModuleMain"));
    sProgramFolder = QCoreApplication::applicationDirPath();
    // Set before the inventory is built, so instance() already answers while the child objects are
    // being made, although their members are still being filled.
    g_dataModule = this;
    // Every layer's messages reach the user through the table from now on. The table and the
    // language belong to the GUI thread, which may reopen or switch them at any time; a message
    // made on a worker thread stays Spanish until a dialog shows it.
    qv::i18n::setTranslator([this](const QString &text) {
        return QThread::currentThread() == thread() ? qLocalize(text) : text;
    });
    createInventory();
    // The queued call runs the message on this object's thread, whichever thread reports the
    // failure. Qt drops a call still queued when the object is destroyed.
    SetAuditLogFailureHandler([this](const QString &reason) {
        QMetaObject::invokeMethod(
            this,
            [this, reason] { qShowMessage(qv::i18n::tr("No se pudo guardar el registro de auditoría: %1").arg(reason)); },
            Qt::QueuedConnection);
    });
    // Every script compiled from now on sees the function library and the queries by name.
    m_scriptHost = std::make_unique<DataModuleScriptHost>(*this);
    qv::script::registerScriptLibrary(*m_scriptHost);
}

TDataModuleMain::~TDataModuleMain()
{
    // The script library was registered with this object's script host, so it is emptied while the
    // host still exists.
    qv::script::GlobalUnit::instance().clear();
    // Audit records still on their way are written before the program ends.
    WaitForAuditLogWriters();
    // The handler captures this object and must not outlive it. It is cleared only after the wait,
    // because the writers can still call it until then.
    SetAuditLogFailureHandler({});
    // The engine reads through the sources and the cipher: it goes first.
    qVeriFactu.reset();
    // The application keeps a plain pointer to the translator, which is destroyed with the members
    // of this object.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_standardTexts.get());
    // If a later module has replaced this one, the global pointer and the message translator are
    // that module's and stay in place.
    if (g_dataModule == this) {
        g_dataModule = nullptr;
        qv::i18n::setTranslator(nullptr);
    }
}

TDataModuleMain *TDataModuleMain::instance()
{
    return g_dataModule;
}

void TDataModuleMain::createVersionNotice()
{
    dxAlertWindowManagerVersion = new qv::ui::AlertManager(this);
    dxAlertWindowManagerVersion->setObjectName(QStringLiteral("dxAlertWindowManagerVersion"));
    qv::ui::AlertOptions &options = dxAlertWindowManagerVersion->options();
    options.placement = qv::ui::AlertOptions::Placement::TopRightOfScreen;
    options.displayTimeMs = 10000;
    options.captionFont = QFont(QStringLiteral("Tahoma"));
    options.captionFont.setPixelSize(13);
    options.captionFont.setBold(true);
    options.textFont = QFont(QStringLiteral("Tahoma"));
    options.textFont.setPixelSize(11);
    const QStyle *style = QApplication::style();
    options.images = {style->standardIcon(QStyle::SP_MessageBoxInformation)};
    // The order matters: dxAlertWindowManagerVersionButtonClick takes index 0 as the home icon and
    // any other index as the help icon.
    options.buttons = {style->standardIcon(QStyle::SP_DirHomeIcon), style->standardIcon(QStyle::SP_DialogHelpButton)};
    connect(dxAlertWindowManagerVersion, &qv::ui::AlertManager::buttonClicked, this,
            &TDataModuleMain::dxAlertWindowManagerVersionButtonClick);
}

void TDataModuleMain::createGeneralAlerts()
{
    dxAlertWindowManager = new qv::ui::AlertManager(this);
    dxAlertWindowManager->setObjectName(QStringLiteral("dxAlertWindowManager"));
    qv::ui::AlertOptions &options = dxAlertWindowManager->options();
    options.displayTimeMs = 10000;
    options.width = 250;
    options.imageSize = 48;
    options.buttonImageSize = 16;
    // Scripts choose the picture by index; 3 is the one qMsg uses for its alerts.
    const QStyle *style = QApplication::style();
    options.images = {style->standardIcon(QStyle::SP_MessageBoxInformation),
                      style->standardIcon(QStyle::SP_MessageBoxWarning),
                      style->standardIcon(QStyle::SP_MessageBoxCritical),
                      style->standardIcon(QStyle::SP_MessageBoxInformation),
                      style->standardIcon(QStyle::SP_MessageBoxQuestion)};
}

void TDataModuleMain::ShowVersionNotice(const QString &caption, const QString &text)
{
    dxAlertWindowManagerVersion->show(caption, text, 0);
}

void TDataModuleMain::dxAlertWindowManagerVersionButtonClick(qv::ui::AlertWindow *, int AButtonIndex)
{
    // The home icon opens the product page and the help icon starts a mail to support. Each does
    // nothing when its deployment setting is empty.
    if (AButtonIndex == 0) {
        const QString page = qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("ProductPage"));
        if (!page.isEmpty())
            QDesktopServices::openUrl(QUrl(page));
        return;
    }
    // The enquiry to the support address, written in the composer.
    const QString support = qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("SupportEmail"));
    if (support.isEmpty())
        return;
    SendEmail(support, QStringLiteral("Solicitud de información sobre la actualización"),
              ConfigValue(QStringLiteral("Nombre")).toString() + QStringLiteral(" - ")
                  + ConfigValue(QStringLiteral("Email")).toString(),
              QString(), true);
}

void TDataModuleMain::createInventory()
{
    // This manager serves both qShowMessage and the progress alerts of qAutomaticInvoices, so a
    // change of its options shows in both.
    m_alerts = new qv::ui::AlertManager(this);
    m_alerts->setObjectName(QStringLiteral("dxAlertWindowManagerGenerar"));
    QFont caption(QStringLiteral("Segoe UI"));
    caption.setPixelSize(13);
    caption.setBold(true);
    QFont text(QStringLiteral("Segoe UI"));
    text.setPixelSize(12);
    m_alerts->options().captionFont = caption;
    m_alerts->options().textFont = text;
    m_alerts->options().width = 350;
    m_alerts->options().displayTimeMs = 0;
    createVersionNotice();
    createGeneralAlerts();

    // No member keeps these timers; they are reached by object name as children of this module.
    // Each start gives a single timeout after 750 ms, and starting again before then begins the
    // wait anew.
    for (const char *name : {"TimerComboEdit", "TimerLookupCombo"}) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(750);
        timer->setSingleShot(true);
    }
    // These are plain QObjects: a search by name for a QObject finds them, but one for a more
    // specific type gets null until the real component exists.
    for (const char *name : kPlaceholders) {
        auto *placeholder = new QObject(this);
        placeholder->setObjectName(QString::fromLatin1(name));
    }
    createExpenseConcepts();
    createQueries();
    dxSpellChecker1 = new SpellDictionaries(this);
}

// Nothing is opened here. Each data source is made after the query it carries, and the country
// source before the provinces query that takes it as master.
void TDataModuleMain::createQueries()
{
    Connection = new qv::data::Connection(this);
    Connection->setObjectName(QStringLiteral("Connection"));
    // The query is a child of this module and carries its member's name as object name, by which
    // it can be looked up. Without a statement it stays empty for its user to fill.
    auto query = [this](const char *name, const QString &sql = QString()) {
        auto *q = new qv::data::Query(Connection, this);
        q->setObjectName(QString::fromLatin1(name));
        if (!sql.isEmpty())
            q->setSQL(sql);
        return q;
    };
    auto source = [this](const char *name, qv::data::DataSet *set) {
        auto *s = new qv::data::DataSource(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setDataSet(set);
        return s;
    };
    Query = query("Query");
    // Pointers to the members let one loop fill them all: i = 0 creates "QR1" and stores it in
    // QR1, i = 7 creates "QR8".
    qv::data::Query **spares[8] = {&QR1, &QR2, &QR3, &QR4, &QR5, &QR6, &QR7, &QR8};
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "QR" + QByteArray::number(i + 1);
        *spares[i] = query(name.constData());
    }
    QueryConfiguracion = query("QueryConfiguracion", QStringLiteral("SELECT * FROM configuracion"));
    // Hooked up before anything can open the query, since the first opening is what builds the
    // cipher and the tax engine.
    QueryConfiguracion->onAfterOpen = [this](qv::data::DataSet &set) { QueryConfiguracionAfterOpen(set); };
    DataSourceConfiguracion = source("DataSourceConfiguracion", QueryConfiguracion);
    // The inner join returns no row for a user whose group has no GRUPOS_DATOS row. ID_GRUPOS
    // comes twice in the result, once from each table.
    QueryUsuario = query("QueryUsuario",
                         QStringLiteral("SELECT U.*, G.*\n"
                                        "FROM USUARIOS U INNER JOIN GRUPOS_DATOS G ON G.ID_GRUPOS = U.ID_GRUPOS\n"
                                        "WHERE U.ID_USUARIOS = :ID_USUARIOS"));
    QueryFormasPago = query("QueryFormasPago", QStringLiteral("SELECT * FROM FORMAS_PAGO"));
    QueryPaises = query("QueryPaises", QStringLiteral("SELECT * FROM PAISES\nORDER BY Nombre"));
    QueryBancos = query("QueryBancos", QStringLiteral("SELECT * FROM BANCOS"));
    DataSourceFormasPago = source("DataSourceFormasPago", QueryFormasPago);
    DataSourcePaises = source("DataSourcePaises", QueryPaises);
    DataSourceBancos = source("DataSourceBancos", QueryBancos);
    QueryProvincias = query("QueryProvincias",
                            QStringLiteral("SELECT * FROM PROVINCIAS\nWHERE ID_PAISES = :ID_PAISES\nORDER BY Nombre"));
    // The current country row supplies :ID_PAISES, so the provinces shown belong to the country
    // selected.
    QueryProvincias->setMasterSource(DataSourcePaises);
    DataSourceProvincias = source("DataSourceProvincias", QueryProvincias);
}

bool TDataModuleMain::OpenConnection(const qv::data::ConnectionParams &params, QString *error)
{
    try {
        // The old connection is closed first and is not restored if the new one fails. Only a
        // DatabaseError becomes a false result, and then its text is written to error, which must
        // not be null.
        Connection->close();
        Connection->open(params);
        return true;
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
}

void TDataModuleMain::SetQuery(qv::data::Query *&query, const QString &sSQL, QObject *pParent,
                               qv::data::DataSource *DS, bool bCached)
{
    // A null pointer gets a new query, handed back through the reference and owned by pParent. An
    // existing query is reused with its present owner, and pParent is ignored.
    if (!query)
        query = new qv::data::Query(Connection, pParent);
    // Cached: posts and deletes wait in the change log for the caller's applyUpdates().
    query->setCachedUpdates(bCached);
    query->setMasterSource(DS);
    query->setSQL(sSQL);
}

void TDataModuleMain::ExecuteQuery(const QString &sSQL)
{
    // A DatabaseError is not caught here and reaches the caller.
    Connection->execSQL(sSQL);
}

void TDataModuleMain::OpenConfiguration()
{
    // Closed first so that a repeated call reads the row afresh.
    QueryConfiguracion->close();
    if (!m_configurationOpened) {
        // The upgrades run before the row is read rather than from its after-open handler, so
        // the row is read once, with the columns of the last version.
        qv::schema::addCanonicalNames(*Connection);
        qv::schema::SchemaUpgrader upgrader(*Connection);
        upgrader.prepareDatabase();
    }
    // Opening fires QueryConfiguracionAfterOpen, which sets m_configurationOpened. If the opening
    // fails the flag stays false, and the next call runs the upgrades again.
    QueryConfiguracion->open();
}

void TDataModuleMain::QueryConfiguracionAfterOpen(qv::data::DataSet &)
{
    // Later openings keep the objects made by the first, because they hold pointers and references
    // to one another.
    if (m_configurationOpened)
        return;
    // Set before the objects are built, so that another opening of the row during the building
    // does not start it a second time.
    m_configurationOpened = true;
    // The order follows the dependencies: the cipher takes the storage settings and the row, the
    // certificate takes the cipher, and the tax engine takes the certificate, the configuration
    // source and the connection.
    m_azure = ::AzureConnectionInfo::fromDeploySettings(sPath);
    m_configRow = std::make_unique<DataSetConfigurationRow>(QueryConfiguracion);
    qCrypt = std::make_unique<TQCrypt>(&m_azure, m_configRow.get(), sPath);
    qCrypt->setMessageHandler([](const QString &text) { qv::ui::Dialogs::information(nullptr, QString(), text); });
    m_configSource = std::make_unique<ConfigurationRowSource>(*this);
    m_certificate = std::make_unique<RepresentativeCertificate>(*qCrypt);
    qVeriFactu = std::make_unique<TQVeriFactu>(QStringLiteral("QV"), sSoftware, sVersion, m_certificate.get(),
                                               m_configSource.get(), sPath, *Connection,
                                               verifactu::Entorno{verifactu::MensajeEnDialogo(sSoftware), {}});
    // The installation identifier comes from the tax engine, so it can be read only once that
    // exists.
    sIDInstalacion = qVeriFactu->ObtenerIdInstalacion();
    createVeriFactuEnvio();
}

// Every column is checked and every secret protected before the one UPDATE is sent, so an
// exception from these checks leaves the whole row unchanged. The configuration query must be
// open, because its fields are what the names are checked against.
void TDataModuleMain::SetConfigValues(const QVariantMap &values)
{
    QStringList sets;
    QVariantMap bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The names become part of the SQL text, where parameters cannot stand, so only names of
        // existing columns go further. The values are always bound.
        if (!QueryConfiguracion->findField(it.key()))
            throw qv::data::DatabaseError(qv::i18n::tr("La configuración no tiene la columna %1").arg(it.key()));
        QVariant value = it.value();
        // Null passes through unprotected, which lets a caller clear a secret.
        if (isProtectedColumn(it.key()) && !value.isNull()) {
            bool ok = false;
            // A failed protection stops the save, since going on would write the secret in clear
            // text.
            value = ProtectSecret(value.toString(), &ok);
            if (!ok)
                throw qv::data::DatabaseError(
                    qv::i18n::tr("No se ha podido proteger el valor de %1; no se ha guardado.").arg(it.key()));
        }
        // With Email and Nombre given, the text becomes "Email = :Email, Nombre = :Nombre", as the
        // map runs in key order.
        sets << it.key() + QStringLiteral(" = :") + it.key();
        bound.insert(it.key(), value);
    }
    if (sets.isEmpty())
        return;
    // There is no WHERE clause because the table is taken to hold a single row, as the lease of
    // the invoice run also assumes. The refresh afterwards lets ConfigValue return the new values.
    Connection->execSQL(QStringLiteral("UPDATE CONFIGURACION SET ") + sets.join(QStringLiteral(", ")), bound);
    QueryConfiguracion->refresh();
}

void TDataModuleMain::createExpenseConcepts()
{
    m_gastos = new QStandardItemModel(0, 2, this);
    m_gastos->setObjectName(QStringLiteral("FDMemTableGastos"));
    m_gastos->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("texto")});
    // The first three characters of a text serve as its Id, so they must differ between concepts
    // for the Id to tell them apart.
    for (const QString &texto : qv::core::expenseConceptTexts())
        m_gastos->appendRow({new QStandardItem(texto.left(3)), new QStandardItem(texto)});
}

QString TDataModuleMain::qLocalize(const QString &sText, const QString &sForceLang) const
{
    // A forced language applies to this one call and leaves sLang alone.
    const QString language = sForceLang.isEmpty() ? sLang : sForceLang;
    return qv::core::localize(m_translations, sText, language);
}

void TDataModuleMain::SetLocalize(const QString &sLanguage)
{
    const qv::core::LanguageInfo info = qv::core::LanguageInfo::of(sLanguage);
    // Set before the texts are collected below, because qLocalize reads sLang to choose the
    // language.
    sLang = info.name;
    qv::core::applyInterfaceLocale(sLang);
    QHash<QString, QString> texts;
    // One Spanish text can stand for several platform texts; each of them becomes a key with the
    // same translation, so the platform's own wording finds it.
    for (const auto &[spanish, platformTexts] : qv::core::StandardTextTranslator::sources())
        for (const QString &platform : platformTexts)
            texts.insert(platform, qLocalize(spanish));
    m_standardTexts->setTexts(std::move(texts));
    if (QCoreApplication::instance()) {
        // Removed first so that it is not installed twice. Installing also makes Qt send a
        // language change event, which is why the texts are set before this.
        QCoreApplication::removeTranslator(m_standardTexts.get());
        QCoreApplication::installTranslator(m_standardTexts.get());
    }
    // A language without a code leaves the previous sID_IDIOMAS in place.
    if (!info.code.isEmpty())
        sID_IDIOMAS = info.code;
}

qv::core::TaxLabels TDataModuleMain::ConfigLabels() const
{
    // The labels are matched by position with the fields of TaxLabels. While no configuration row
    // is open they are all empty.
    return {ConfigValue(QStringLiteral("EtiquetaIVA")).toString(), ConfigValue(QStringLiteral("EtiquetaNIF")).toString(),
            ConfigValue(QStringLiteral("EtiquetaIRPF")).toString(), ConfigValue(QStringLiteral("EtiquetaLote")).toString()};
}

void TDataModuleMain::SetMainConfig(QObject *ParentControl, bool bAll)
{
    Q_UNUSED(bAll) // callers pass it down the tree; it changes nothing
    if (auto *main = qv::core::mainWindowHost(ParentControl)) {
        // Only a main window gets a picture, and an empty column leaves its present background as
        // it is.
        const QByteArray picture = ConfigValue(QStringLiteral("ImagenFondo")).toByteArray();
        if (!picture.isEmpty())
            main->SetBackgroundPicture(picture);
    }
    const qv::core::WidgetConfigurator configurator([this](const QString &text) { return qLocalize(text); },
                                                    ConfigLabels());
    configurator.configure(ParentControl);
}

bool TDataModuleMain::OpenTranslations(QString *error)
{
    // Closed before install() works on the table's file. If installing fails, the table stays
    // closed and false is returned.
    m_translations.close();
    if (!qv::core::TranslationTable::install(sPath, error))
        return false;
    return m_translations.open(qv::core::TranslationTable::fileName(sPath), error);
}

QVariant TDataModuleMain::ConfigValue(const QString &field) const
{
    // An invalid value means that there is no open row, no such column or an unreadable secret.
    // Callers that convert it get an empty text, false or zero, so a missing setting needs no
    // special handling.
    if (!QueryConfiguracion || !QueryConfiguracion->isActive() || QueryConfiguracion->isEmpty())
        return {};
    const qv::data::Field *f = QueryConfiguracion->findField(field);
    if (!f)
        return {};
    // A null secret is returned as null: nothing was stored, so there is nothing to unprotect and
    // no message to show.
    if (!isProtectedColumn(field) || f->value().isNull())
        return f->value();
    if (const std::optional<QString> clear = UnprotectSecret(f->value().toString()))
        return *clear;
    // Never the stored form in place of the secret: a caller would use it, or save it again.
    const_cast<TDataModuleMain *>(this)->qShowMessage(UnreadableSecretMessage(f->fieldName()));
    return {};
}

TQEmail &TDataModuleMain::qEmail()
{
    // Built at first use and kept, so all callers share one object. Its message and link handlers
    // are set before anyone receives it.
    if (!m_email) {
        if (!m_configRow)
            m_configRow = std::make_unique<DataSetConfigurationRow>(QueryConfiguracion);
        m_email = std::make_unique<TQEmail>(m_configRow.get(), sPath);
        m_email->setMessageHandler([](const QString &text) { qv::ui::Dialogs::information(nullptr, QString(), text); });
        m_email->setUrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    }
    return *m_email;
}

QString TDataModuleMain::qGetNextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains)
{
    // The leading "::" selects the free function; without it the name would resolve to this
    // method. The wrappers below do the same.
    return ::qGetNextDataBaseId(*Connection, sTable, sField, sContains);
}

QString TDataModuleMain::GetInvoicingID(const QString &sTabla, const QString &sClave, const QString &sSerie,
                                        const QDateTime &dDate)
{
    return ::GetInvoicingID(*Connection, sTabla, sClave, sSerie, dDate);
}

QDateTime TDataModuleMain::GetServerDateTime()
{
    return ::GetServerDateTime(*Connection);
}

QDateTime TDataModuleMain::GetServerDate()
{
    return ::GetServerDate(*Connection);
}

bool TDataModuleMain::SaveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
                              const qv::data::DataSet *dDSD1, const qv::data::DataSet *dDSD2)
{
    // Without a login the records name the administrator; the logged-in user's NIF comes with
    // the login window.
    const AuditLogContext context{m_azure, sWLUser, QString()};
    // The context is built for each call, so a record carries the user held in sWLUser at that
    // moment.
    return ::SaveLog(context, sOper, sText, dDSM, dDSD1, dDSD2);
}

int TDataModuleMain::qVeriFactuPendientes()
{
    // Zero stands for "no engine yet" and "not activated" as well as for "nothing pending";
    // callers cannot tell them apart.
    if (!qVeriFactu || !qVeriFactu->VeriFactuActivado())
        return 0;
    return qVeriFactu->ObtenerPendientes();
}

void TDataModuleMain::qTethering(const QString &sScriptFile)
{
    // The feature is plugged in from outside through the handler. While none is set, the user is
    // told that it is not available.
    if (tetheringHandler)
        tetheringHandler(sScriptFile);
    else
        reportNotAvailable(QStringLiteral("Tethering"));
}

void TDataModuleMain::dxBarLargeButtonScriptClick(const QString &sName, const QString &sCaption)
{
    // Nothing is run here: whoever is connected to the signal carries out the command, and without
    // a connection the click has no effect.
    emit userCommandRequested(sName, sCaption);
}

void TDataModuleMain::reportNotAvailable(const QString &what)
{
    // The name and the rest of the sentence are translated separately, so each needs its own entry
    // in the translation table.
    qShowMessage(qLocalize(what) + qLocalize(QStringLiteral(": no disponible en esta versión.")));
}

void TDataModuleMain::CrearAlarma(const QString &sTabla, const QString &sClave, const QString &sCampo,
                                  const QDate &dFecha, const QString &sAsunto, const QString &sLugar,
                                  const QString &sCuerpo)
{
    if (crearAlarmaHandler)
        crearAlarmaHandler(sTabla, sClave, sCampo, dFecha, sAsunto, sLugar, sCuerpo);
    else
        reportNotAvailable(QStringLiteral("Agenda"));
}

void TDataModuleMain::ExportGrid(QWidget *grid)
{
    // Anything other than a table view with a model is ignored without a message.
    auto *view = qobject_cast<QTableView *>(grid);
    if (!view || !view->model())
        return;
    const QString filter = QStringLiteral("MS Excel (*.xlsx);;HTML (*.html);;") + qLocalize(QStringLiteral("Texto"))
                           + QStringLiteral(" (*.txt);;XML (*.xml)");
    // Named after the list, as the window it is in is titled.
    QString listName;
    // The search starts at the grid and climbs to the first widget with a title. If none has one,
    // the suggested name is built from an empty text.
    for (const QWidget *w = grid; w && listName.isEmpty(); w = w->parentWidget())
        listName = w->windowTitle();
    QString fileName = qv::ui::Dialogs::instance().saveFileName(grid, qLocalize(QStringLiteral("Exportar datos")),
                                                                qv::ui::suggestedFile(sPath, listName, QStringLiteral("xlsx")), filter);
    if (fileName.isEmpty())
        return;
    // A name typed without a known extension gets the spreadsheet.
    qv::ui::ExportFormat format = qv::ui::ExportFormat::Spreadsheet;
    // The format is passed in and out: an unrecognised extension leaves the spreadsheet set above.
    // The next line then fits the name to the format.
    qv::ui::GridExporter::formatForFileName(fileName, &format);
    fileName = qv::ui::GridExporter::fileNameFor(fileName, format);
    QString error;
    // A list's rows come straight from its statement; loading them into the grid first would
    // take time growing with the square of the rows and keep them all in memory.
    if (auto *rows = qobject_cast<qv::data::PagedTableModel *>(view->model()); rows && rows->isOpen()) {
        const qv::ui::ListExporter exporter(rows, view->horizontalHeader());
        // The bar counts in int, so a larger total is capped: 3,000,000,000 rows would give a
        // maximum of 2,147,483,647, and the callback caps its value likewise.
        const qint64 total = exporter.count();
        // Without a count the bar only shows that work goes on.
        const int maximum = total > 0 ? int(qMin<qint64>(total, std::numeric_limits<int>::max())) : 0;
        QProgressDialog progress(qLocalize(QStringLiteral("Exportando…")), qLocalize(QStringLiteral("Cancelar")), 0, maximum, grid);
        progress.setObjectName(QStringLiteral("ExportProgress"));
        progress.setWindowTitle(sSoftware);
        progress.setWindowModality(Qt::WindowModal);
        // Otherwise the dialog would reset and hide itself on reaching the maximum, while write()
        // may still be finishing the file.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // An export expected to be quick never shows the dialog.
        progress.setMinimumDuration(500);
        // Called by the exporter as it writes; returning false asks it to stop, which comes back
        // as Result::Cancelled.
        const auto result = exporter.write(fileName, format, [&](qint64 written) {
            if (maximum > 0)
                progress.setValue(int(qMin<qint64>(written, maximum)));
            // Lets a click on the cancel button arrive before wasCanceled() is read. The dialog is
            // window modal, so the user cannot work in the grid's window meanwhile.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        }, &error);
        progress.close();
        if (result == qv::ui::ListExporter::Result::Cancelled)
            qv::ui::Dialogs::information(grid, sSoftware, QStringLiteral("Exportación cancelada: no se ha guardado el archivo."));
        else if (result == qv::ui::ListExporter::Result::Failed)
            qv::ui::Dialogs::error(grid, sSoftware, error);
        // The file is already dealt with, so the writer below must not run for these lists.
        return;
    }
    // Any other model is exported from the model itself, without progress or a way to cancel.
    // Success gives no message in either path.
    if (!qv::ui::GridExporter(view->model(), view->horizontalHeader()).write(fileName, format, &error))
        qv::ui::Dialogs::error(grid, sSoftware, error);
}

bool TDataModuleMain::OpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

std::optional<QString> TDataModuleMain::FillVars(const qv::data::DataSet &pQuery, const QString &sText) const
{
    const QString paymentSite =
        qv::ini::DeploySettings::value(QStringLiteral("Payment"), QStringLiteral("Site"), QStringLiteral("https://www.paypal.com"));
    // The free function does the replacing; this method only adds the account's email address,
    // empty when not configured, and the payment site with its default.
    return ::FillVars(pQuery, sText, ConfigValue(QStringLiteral("Email")).toString(), paymentSite);
}

bool TDataModuleMain::CreateAccountContainer(QString *error)
{
    // An empty reason after the call is the sign of success. Otherwise it goes into error, which
    // must then not be null.
    QString reason;
    ::CreateContainer(m_azure, m_azure.storageUser(sWLUser), &reason);
    if (reason.isEmpty())
        return true;
    *error = qv::i18n::tr("No se pudo crear el contenedor de documentos de la cuenta: %1").arg(reason);
    return false;
}

QByteArray TDataModuleMain::EncodeDecode(const QByteArray &text)
{
    // The key is read from the deployment settings at each call. Applying the method twice gives
    // back the original bytes, and a key that is not 64 characters long returns them unchanged.
    return qv::core::CredentialScrambler(qv::core::ConnectionDeployment::load().scrambleKey).encodeDecode(text);
}

bool TDataModuleMain::qIsDebug()
{
    // A /proc file reports no size: read it whole rather than asking whether it is at its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The label has 10 characters, so mid(10) leaves the number: "TracerPid:\t0" gives 0 and
    // false, "TracerPid:\t4321" gives true. A file that cannot be opened or lacks the line counts
    // as not traced.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

QString TDataModuleMain::NetEncode(const QString &Str)
{
    // The text is encoded as UTF-8 first: "a b&ñ" becomes "a%20b%26%C3%B1", with %20 rather than a
    // plus sign for the space. The result is pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(Str));
}

const WindowClass *TDataModuleMain::FindAnyClass(const QString &Name) const
{
    return ClassRegistry::find(Name);
}

void TDataModuleMain::qShowMessage(const QString &sText, int nImage)
{
    Q_UNUSED(nImage) // the product's messages carry no image
    const QWidgetList tops = QApplication::topLevelWidgets();
    // The main window is looked up at each message because it may not exist yet. Without it the
    // anchor stays as it was.
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("FormMain"))
            m_alerts->setAnchor(w);
    m_alerts->show(sSoftware, sText);
    // Lets the alert be painted even if the caller goes on with long work. Other waiting events
    // run here too, so callers must be ready for their own slots to be entered again.
    QCoreApplication::processEvents();
}

void TDataModuleMain::qShowAnimate(bool bShow)
{
    // Qt keeps override cursors on a stack, so each one set needs one restore. m_busy allows a
    // single entry however often true is passed.
    if (bShow && !m_busy) {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The busy cursor lasts until the event loop is idle again, whatever the caller does.
        QTimer::singleShot(0, this, [this] { qShowAnimate(false); });
    } else if (!bShow && m_busy) {
        // After an explicit call with false, the pending timer finds m_busy already cleared and
        // does nothing, so the cursor is not restored twice.
        m_busy = false;
        QApplication::restoreOverrideCursor();
        // Sent only when a busy period really ends, not for each call with false.
        emit busyIndicatorEnded();
    }
}
