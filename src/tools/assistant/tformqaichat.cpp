/*
 * Shows the assistant's web page in a small window and answers its queries. A script injected into
 * the page sends messages over a web channel to AssistantHost, which hands them to
 * WebMessageReceived(); the answer goes back as a script that calls the page's own functions. The
 * schema is sent after each successful load of the configured page, and messages are heeded only
 * while that page is the one loaded. Downloads go to a folder kept apart from the data folder. The
 * open or closed state is kept in cfg.ini so that reopenAtStart() can bring the window back.
 */
#include "tools/assistant/tformqaichat.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/ini/inifile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The window deletes itself on closing, and the QPointer then turns null, so the next
// showInstance() builds a new one.
QPointer<TFormQAIChat> g_instance;

const QString kSection = QStringLiteral("Asistente");

// The page's side of the channel, in the top frame only: window.chrome.webview.postMessage
// hands the host the message as JSON text, queued until the channel is up.
const char *const kShim = R"JS(
(function () {
  if (window.top !== window) return;
  var host = null, queue = [];
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.qAssistantHost;
      queue.forEach(function (m) { host.postMessage(m, location.href); });
      queue = [];
    });
  }
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (message) {
      var text = JSON.stringify(message);
      if (host) host.postMessage(text, location.href); else queue.push(text);
    }
  };
  if (typeof qt !== 'undefined') connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();
)JS";

// Qt's own client script, which defines the QWebChannel class that the shim uses. If the resource
// cannot be opened the text is empty, and the shim finds no such class.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The object the page sees on the channel. It is a child of the window and so cannot outlive the
// pointer it holds; it judges nothing and leaves the check of the sender to the window.
class AssistantHost : public QObject
{
    Q_OBJECT
public:
    explicit AssistantHost(TFormQAIChat *window) : QObject(window), m_window(window) {}
    Q_INVOKABLE void postMessage(const QString &json, const QString &sender)
    {
        m_window->WebMessageReceived(json, QUrl(sender));
    }

private:
    TFormQAIChat *m_window;
};

// Moving to an anchor changes the fragment without loading another page, so addresses are compared
// without it.
QUrl withoutFragment(QUrl url)
{
    url.setFragment(QString());
    return url;
}

// The file name part of what the page proposed, reduced to letters, digits and plain punctuation.
QString cleanFileName(const QString &suggested)
{
    // Backslashes become slashes first, so that a Windows path is cut on other platforms too:
    // "C:\tmp\a.csv" gives "a.csv".
    QString name = QFileInfo(QString(suggested).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    static const QRegularExpression unsafe(QStringLiteral("[^\\w .()\\-]"), QRegularExpression::UseUnicodePropertiesOption);
    name.replace(unsafe, QStringLiteral("_"));
    // Removes leading dots and spaces in any mix, so the result is neither a hidden file nor "..".
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    name = name.trimmed().left(120);
    return name.isEmpty() ? QStringLiteral("descarga") : name;
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash makes the match end at a folder boundary: "/data2/x" is not inside "/data",
    // though the text begins alike.
    return target == base || target.startsWith(base + QLatin1Char('/'));
}

} // namespace

namespace qv::assistant {

// Without a data module the connection and data folder keep their initial values; the window's
// constructor tests the connection and shows a message instead of the page.
AssistantSetup AssistantSetup::fromDataModule()
{
    AssistantSetup setup;
    if (TDataModuleMain *dm = TDataModuleMain::instance()) {
        setup.connection = dm->Connection;
        setup.dataFolder = dm->sPath;
    }
    const QString address = qv::ini::DeploySettings::value(kSection, QStringLiteral("Direccion")).trimmed();
    if (!address.isEmpty())
        setup.page = QUrl(address);
    setup.downloads = qv::ini::DeploySettings::value(kSection, QStringLiteral("Descargas")).trimmed();
    if (setup.downloads.isEmpty())
        setup.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Asistente IA");
    setup.limits = QueryLimits::fromDeploySettings();
    return setup;
}

void registerWindowClasses()
{
    ClassRegistry::registerClass(QStringLiteral("TFormQAIChat"),
                                 [](QWidget *parent) -> QWidget * { return TFormQAIChat::showInstance(parent); });
}

void reopenAtStart()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    // Without a configured address the window could only show its notice, so it is not opened at
    // start.
    if (!dm || qv::ini::DeploySettings::value(kSection, QStringLiteral("Direccion")).trimmed().isEmpty())
        return;
    const qv::ini::IniFile cfg(dm->sPath + QStringLiteral("/cfg.ini"));
    // Just "0", written when a working window is closed, keeps it shut.
    if (cfg.readString(QStringLiteral("Server"), QStringLiteral("qaichat")) != QLatin1String("0"))
        TFormQAIChat::showInstance();
}

} // namespace qv::assistant

TFormQAIChat::TFormQAIChat(QWidget *parent) : TFormQAIChat(qv::assistant::AssistantSetup::fromDataModule(), parent) {}

TFormQAIChat::TFormQAIChat(qv::assistant::AssistantSetup setup, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("FormQAIChat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("IA BETA"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMargin(12);
    layout->addWidget(m_message);
    placeOnScreen();
    // The two early returns leave the window with its message alone: there is no query and no
    // browser, and cfg.ini is not touched.
    if (!m_setup.page.isValid() || m_setup.page.isEmpty()) {
        m_message->setText(qv::i18n::tr("No se ha indicado la dirección del asistente: la instalación la da en "
                                        "deploy.ini, sección \"Asistente\", clave \"Direccion\"."));
        return;
    }
    if (!m_setup.connection) {
        m_message->setText(qv::i18n::tr("La conexión con la base de datos no está abierta."));
        return;
    }
    // Must exist before the page loads, because both NavigationCompleted() and
    // WebMessageReceived() use it without testing it.
    m_query = std::make_unique<qv::assistant::AssistantQuery>(*m_setup.connection, m_setup.limits);
    m_message->hide();
    createBrowser();
    HTML->setUrl(m_setup.page);
    writeOpenState(QStringLiteral("1"));
}

// Qt deletes children in the order they were added, which would take the profile first, since
// createBrowser() makes it before the view.
TFormQAIChat::~TFormQAIChat()
{
    // The view goes before the profile it was created with.
    delete HTML;
    HTML = nullptr;
}

// The parent counts only when the window is created; if one is already open, that one is raised
// and the argument is ignored.
TFormQAIChat *TFormQAIChat::showInstance(QWidget *parent)
{
    if (!g_instance)
        g_instance = new TFormQAIChat(parent);
    g_instance->show();
    g_instance->raise();
    return g_instance;
}

void TFormQAIChat::placeOnScreen()
{
    resize(384, 475);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Near the lower right corner: on a 1920 by 1080 screen, x is 1920 - 384 - 50 = 1486 and y
        // is 1080 - 475 - 200 = 405.
        move(area.width() - width() - 50, area.height() - height() - 200);
    }
}

void TFormQAIChat::createBrowser()
{
    // A profile of its own that keeps nothing on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("qassistant"));
    // The channel class goes first in the same source, so it is defined by the time the shim
    // connects.
    shim.setSourceCode(channelScript() + QString::fromUtf8(kShim));
    // Runs before the page's own scripts, so they find postMessage from the start. Messages sent
    // before the channel is up wait in the shim's queue.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's scripts live in this world, and the channel below is set in the same one; in
    // another world the page would not see the shim's postMessage.
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    m_profile->scripts()->insert(shim);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &TFormQAIChat::DownloadRequested);
    HTML = new QWebEngineView(m_profile, this);
    HTML->setObjectName(QStringLiteral("HTML"));
    layout()->addWidget(HTML);
    QWebEngineSettings *settings = HTML->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_channel = new QWebChannel(HTML->page());
    // The name must match channel.objects.qAssistantHost in the shim.
    m_channel->registerObject(QStringLiteral("qAssistantHost"), new AssistantHost(this));
    HTML->page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    // From here until loadFinished the address may belong to a page on its way out or in, so
    // messages are refused meanwhile.
    connect(HTML, &QWebEngineView::loadStarted, this, [this] { m_ready = false; });
    connect(HTML, &QWebEngineView::loadFinished, this, &TFormQAIChat::NavigationCompleted);
}

// Three conditions: a page has finished loading, it comes from the configured scheme, host and
// port, and the sender's address is that of the page now shown. Within one origin the path may
// differ, so the assistant can move between its own pages.
bool TFormQAIChat::fromAssistantPage(const QUrl &sender) const
{
    if (!m_ready || !HTML)
        return false;
    const QUrl current = withoutFragment(HTML->page()->url());
    const QUrl configured = withoutFragment(m_setup.page);
    const bool sameOrigin = current.scheme() == configured.scheme() && current.host() == configured.host()
                            && current.port() == configured.port();
    // A local page has no origin of its own to speak of: it must be the very file configured.
    if (!sameOrigin || (current.isLocalFile() && current.adjusted(QUrl::RemoveQuery) != configured.adjusted(QUrl::RemoveQuery)))
        return false;
    return withoutFragment(sender) == current;
}

void TFormQAIChat::NavigationCompleted(bool ok)
{
    // Set before the check below, because fromAssistantPage() answers false while m_ready is
    // false.
    m_ready = ok;
    if (!ok || !fromAssistantPage(HTML->page()->url()))
        return;
    sendDataSet(QStringLiteral("qSetSchema"), m_query->schemaJson());
}

// Handles a single event, qExecSQL, whose SQL field holds the query. Messages from elsewhere, text
// that is not a JSON object and other events are dropped without an answer.
void TFormQAIChat::WebMessageReceived(const QString &json, const QUrl &sender)
{
    if (!fromAssistantPage(sender))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    if (message.value(QLatin1String("event")).toString().compare(QLatin1String("qExecSQL"), Qt::CaseInsensitive) != 0)
        return;
    QString sql = message.value(QLatin1String("SQL")).toString();
    // The JSON is already decoded, so these are line breaks still spelled out as backslash and
    // letter. The pair goes first: otherwise "\r\n" would match the two single forms and give two
    // line breaks instead of one.
    sql.replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
    sql.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    sql.replace(QLatin1String("\\r"), QLatin1String("\r\n"));
    QString rows;
    try {
        rows = m_query->SafeQuery(sql);
    } catch (const qv::data::DatabaseError &) {
        // The page learns only that there is no answer.
        sendScript(QStringLiteral("window.qSQL=null;"));
        return;
    }
    sendDataSet(QStringLiteral("qSetDataSet"), rows);
}

void TFormQAIChat::sendDataSet(const QString &name, const QString &json)
{
    // Both values go in through one arg() call, which fills them in a single pass, so a "%1"
    // inside the data stays as it is. The JSON travels as a string literal and the page encodes it
    // for the request.
    sendScript(QStringLiteral("window.qSQL=null; ajaxRequest(MainForm.form, '%1', [  'DS=' + encodeURIComponent(%2)]);")
                   .arg(name, qv::assistant::asciiStringLiteral(json)));
}

// The signal carries the same text that was handed to the page, so a listener can follow what is
// sent.
void TFormQAIChat::sendScript(const QString &script)
{
    HTML->page()->runJavaScript(script, QWebEngineScript::MainWorld);
    emit scriptSent(script);
}

// Returns the full path for a download, or an empty string when the folder is not acceptable or
// cannot be created, which makes DownloadRequested() cancel.
QString TFormQAIChat::DownloadTarget(const QString &suggestedName) const
{
    const QString folder = QDir::cleanPath(QFileInfo(m_setup.downloads).absoluteFilePath());
    // The program loads files from the data folder; nothing downloaded may land there.
    if (m_setup.downloads.isEmpty() || isInside(folder, m_setup.dataFolder) || isInside(m_setup.dataFolder, folder))
        return {};
    if (!QDir().mkpath(folder))
        return {};
    const QFileInfo clean(cleanFileName(suggestedName));
    // Only the last suffix is split off, so the number goes before it: a second "informe.v2.xlsx"
    // becomes "informe.v2 (2).xlsx".
    const QString base = clean.completeBaseName().isEmpty() ? clean.fileName() : clean.completeBaseName();
    const QString suffix = clean.completeBaseName().isEmpty() || clean.suffix().isEmpty() ? QString()
                                                                                         : QLatin1Char('.') + clean.suffix();
    QString target = folder + QLatin1Char('/') + base + suffix;
    // Counts up from 2 until a name is free, so an existing file is not overwritten. The chained
    // arg() calls meet no stray placeholders, since cleanFileName() has turned "%" into "_".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + QStringLiteral("/%1 (%2)%3").arg(base).arg(n).arg(suffix);
    return target;
}

void TFormQAIChat::DownloadRequested(QWebEngineDownloadRequest *download)
{
    const QString target = DownloadTarget(download->suggestedFileName());
    if (target.isEmpty()) {
        download->cancel();
        return;
    }
    // Folder and name have to be set before accept(), which starts the transfer with the values it
    // finds.
    download->setDownloadDirectory(QFileInfo(target).absolutePath());
    download->setDownloadFileName(QFileInfo(target).fileName());
    download->accept();
}

void TFormQAIChat::writeOpenState(const QString &value) const
{
    if (m_setup.dataFolder.isEmpty())
        return;
    qv::ini::IniFile(m_setup.dataFolder + QStringLiteral("/cfg.ini")).writeString(QStringLiteral("Server"), QStringLiteral("qaichat"), value);
}

void TFormQAIChat::closeEvent(QCloseEvent *event)
{
    // Mirrors the constructor, which writes "1" only once the query and browser exist; closing a
    // window that just showed a notice leaves the stored state alone. A window destroyed without a
    // close event leaves "1" and comes back at the next start.
    if (m_query)
        writeOpenState(QStringLiteral("0"));
    QWidget::closeEvent(event);
}

#include "tformqaichat.moc"
