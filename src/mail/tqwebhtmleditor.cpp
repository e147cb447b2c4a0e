/*
 * Drives an HTML editor page shown in a Qt WebEngine view. Editing calls become script text, with
 * their arguments quoted by QuoteScriptText, and pass through RunScript, which runs them at once
 * when the page is loaded and queues them otherwise; NavigationCompleted replays the queue.
 * Answers return by two roads: a script's result reaches ScriptExecuted, which finds the waiting
 * callback by a marker, while state reports come over the web channel to WebMessageReceived. No
 * page is loaded until Initialize or ReloadEditor is called, and both need a parent widget by
 * then. Clipboard and history actions go straight to the view and are not queued.
 */
#include "mail/tqwebhtmleditor.h"

#include "mail/editorpage.h"
#include "platform/i18n/translate.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <utility>

namespace {

// The read scripts put one of these in front of their answer, so ScriptExecuted can tell which
// callback it is for. Both must keep the same length, nine characters, because the length of
// kHtmlMarker is used to cut off either one.
const QString kHtmlMarker = QStringLiteral("__QHTML__");
const QString kTextMarker = QStringLiteral("__QTEXT__");

// What the page sees as its host: its state reports arrive here as objects.
class EditorHost : public QObject
{
    Q_OBJECT
public:
    // The editor is also the QObject parent, so it deletes this host together with itself.
    explicit EditorHost(TQWebHtmlEditor *editor) : QObject(editor), m_editor(editor) {}
    // Q_INVOKABLE is what makes the method callable from the page's script through the channel.
    Q_INVOKABLE void postMessage(const QJsonObject &message) { m_editor->WebMessageReceived(message); }

private:
    TQWebHtmlEditor *m_editor;
};

// Accepts a JSON boolean or the text "true" in any letter case. A missing key or any other value,
// even the number 1, reads as false.
bool stateFlag(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    if (value.isBool())
        return value.toBool();
    return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString stateText(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Accepts a JSON number, which is rounded, or a text holding a whole number: 15.6 gives 16 and
// "12" gives 12, while "12px" or a missing key gives 0.
int stateNumber(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    if (value.isDouble())
        return qRound(value.toDouble());
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? number : 0;
}

// Each channel is padded to two digits, so QColor(0, 128, 255) gives "#0080FF"; alpha is dropped.
QString hexColor(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Reads the client script that Qt WebChannel ships as a resource. If it cannot be opened the
// result is empty and no error is raised.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// what() carries the text as UTF-8, while message() returns the QString unconverted.
TQWebHtmlEditorError::TQWebHtmlEditorError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

TQWebHtmlEditor::TQWebHtmlEditor(QWidget *parent) : QWidget(parent)
{
    resize(400, 250);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A profile of its own that keeps nothing on disk: the editor never shares cookies or cache.
    FProfile = new QWebEngineProfile(this);
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineScript channel;
    channel.setName(QStringLiteral("qwebchannel"));
    channel.setSourceCode(channelScript());
    // Injected before the page's own scripts run and into the world they run in, so they find
    // QWebChannel already defined.
    channel.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channel.setWorldId(QWebEngineScript::MainWorld);
    channel.setRunsOnSubFrames(false);
    FProfile->scripts()->insert(channel);
    FBrowser = new QWebEngineView(FProfile, this);
    layout->addWidget(FBrowser);
    QWebEngineSettings *settings = FBrowser->settings();
    // ImageAddress turns image files into file: addresses, and an editor page that is itself a
    // local file needs this to show them.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // The only place where FReady becomes true is the handler connected here.
    connect(FBrowser, &QWebEngineView::loadFinished, this, &TQWebHtmlEditor::NavigationCompleted);
}

TQWebHtmlEditor::~TQWebHtmlEditor()
{
    // With the callbacks dropped first, a script result delivered while the page is torn down
    // finds no receiver.
    FHTMLCallback = nullptr;
    FTextCallback = nullptr;
    // The view goes before the profile it was created with.
    delete FBrowser;
    FBrowser = nullptr;
}

void TQWebHtmlEditor::Initialize()
{
    if (FInitialized)
        return;
    // Thrown before any flag changes, so the caller can set a parent and call Initialize again.
    if (!parentWidget())
        throw TQWebHtmlEditorError(
            QStringLiteral("TQWebHtmlEditor.Initialize: asigne Parent antes de inicializar el editor."));
    FInitialized = true;
    FReady = false;
    if (!FWebViewCreated)
        WebViewCreated();
    else
        Navigate();
}

// Serves as the first load when Initialize has not run yet. On a running editor it loads
// editorUrl() anew, which is how a changed FEditorFile takes effect.
void TQWebHtmlEditor::ReloadEditor()
{
    if (!FInitialized) {
        Initialize();
        return;
    }
    if (FWebViewCreated) {
        FReady = false;
        Navigate();
    }
}

void TQWebHtmlEditor::WebViewCreated()
{
    FWebViewCreated = true;
    // The channel belongs to the page and goes with the view, whereas the host object belongs to
    // the editor.
    FChannel = new QWebChannel(FBrowser->page());
    FChannel->registerObject(QStringLiteral("qHost"), new EditorHost(this));
    // Has to be the same world the channel script was injected into, and has to be set before
    // Navigate so that the page finds its transport on loading.
    FBrowser->page()->setWebChannel(FChannel, QWebEngineScript::MainWorld);
    FBrowser->setZoomFactor(1.0);
    FZoom = 100;
    Navigate();
}

QUrl TQWebHtmlEditor::editorUrl() const
{
    if (FEditorFile.isEmpty())
        return qv::mail::editorPageUrl();
    const QUrl url(FEditorFile);
    // A one-letter scheme is taken for a drive letter: "C:/editor.html" parses with the scheme "c"
    // and is handled as a file, while "qrc:/editor.html" is returned as an address.
    if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(FEditorFile).absoluteFilePath());
}

void TQWebHtmlEditor::Navigate()
{
    // Lowered before the load starts, so scripts issued in the meantime are queued rather than
    // sent to the page being replaced.
    FReady = false;
    FBrowser->setUrl(editorUrl());
}

void TQWebHtmlEditor::NavigationCompleted(bool success)
{
    // After a failed load the queue stays as it is and waits for a later load that succeeds.
    FReady = success;
    if (!success)
        return;
    // FReady is already true and the queue is emptied before the replay, so a script issued from
    // here on runs directly and none is replayed twice.
    const QStringList pending = FPendingScripts;
    FPendingScripts.clear();
    for (const QString &script : pending)
        ExecuteScript(script);
    // Asked for after the queued scripts, so the report reflects them. OnReady follows without
    // waiting for any result, since runJavaScript is asynchronous.
    ExecuteScript(QStringLiteral("qSendEditorState();"));
    emit OnReady();
}

// Does not look at FReady; callers that cannot be sure the page is loaded go through RunScript.
void TQWebHtmlEditor::ExecuteScript(const QString &script)
{
    // The result may arrive after the editor is gone; the QPointer is null by then and the result
    // is dropped.
    QPointer<TQWebHtmlEditor> self(this);
    FBrowser->page()->runJavaScript(script, QWebEngineScript::MainWorld, [self](const QVariant &result) {
        if (self)
            self->ScriptExecuted(result);
    });
}

// Queued scripts are neither merged nor replaced: two SetHTML calls made before the load both run,
// in that order.
void TQWebHtmlEditor::RunScript(const QString &script)
{
    if (script.isEmpty())
        return;
    if (FReady)
        ExecuteScript(script);
    else
        FPendingScripts.append(script);
}

// Results of plain editing scripts end up here too; whatever is not text or bears no marker is
// ignored.
void TQWebHtmlEditor::ScriptExecuted(const QVariant &result)
{
    if (result.typeId() != QMetaType::QString)
        return;
    const QString text = result.toString();
    TQWebHtmlResultProc receiver;
    // The member is emptied before the receiver is called, so a read is answered once and the
    // receiver may start a new read without having its callback wiped afterwards.
    if (text.startsWith(kHtmlMarker))
        receiver = std::exchange(FHTMLCallback, nullptr);
    else if (text.startsWith(kTextMarker))
        receiver = std::exchange(FTextCallback, nullptr);
    // Cuts off the marker: "__QTEXT__Hola" hands over "Hola".
    if (receiver)
        receiver(text.mid(kHtmlMarker.size()));
}

void TQWebHtmlEditor::WebMessageReceived(const QJsonObject &message)
{
    if (message.value(QLatin1String("type")).toString().compare(QLatin1String("editorState"), Qt::CaseInsensitive) != 0)
        return;
    // Starts from a fresh state, so a key the page leaves out falls back to false, empty or 0
    // instead of keeping its last value.
    TQWebEditorState state;
    state.Bold = stateFlag(message, "bold");
    state.Italic = stateFlag(message, "italic");
    state.Underline = stateFlag(message, "underline");
    state.StrikeOut = stateFlag(message, "strikeOut");
    state.AlignLeft = stateFlag(message, "alignLeft");
    state.AlignCenter = stateFlag(message, "alignCenter");
    state.AlignRight = stateFlag(message, "alignRight");
    state.AlignJustify = stateFlag(message, "alignJustify");
    state.OrderedList = stateFlag(message, "orderedList");
    state.UnorderedList = stateFlag(message, "unorderedList");
    state.FontName = stateText(message, "fontName");
    state.TextColor = stateText(message, "textColor");
    state.BackgroundColor = stateText(message, "backgroundColor");
    state.BlockFormat = stateText(message, "blockFormat");
    state.FontSize = stateNumber(message, "fontSize");
    // Stored before the signal, so a slot that calls State() gets the new values.
    FState = state;
    emit OnStateChanged(this, FState);
}

QString TQWebHtmlEditor::QuoteScriptText(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c.unicode() < 32 || c.unicode() > 127)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

void TQWebHtmlEditor::SetHTML(const QString &AHTML)
{
    RunScript(QStringLiteral("qSetHtml(") + QuoteScriptText(AHTML) + QStringLiteral(");"));
}

// Holds a single receiver: a second call before the answer arrives replaces the first one's
// callback.
void TQWebHtmlEditor::GetHTML(TQWebHtmlResultProc ACallback)
{
    FHTMLCallback = std::move(ACallback);
    RunScript(QStringLiteral("(function(){return ") + QuoteScriptText(kHtmlMarker) + QStringLiteral("+qGetHtml();})();"));
}

// Has a callback of its own, so a text read and an HTML read can wait side by side.
void TQWebHtmlEditor::GetText(TQWebHtmlResultProc ACallback)
{
    FTextCallback = std::move(ACallback);
    RunScript(QStringLiteral("(function(){return ") + QuoteScriptText(kTextMarker) + QStringLiteral("+qGetText();})();"));
}

// Makes the asynchronous GetHTML blocking by processing events until its receiver has run. Before
// the page is ready the read is merely queued, so the time allowed must cover the load as well.
QString TQWebHtmlEditor::GetHTMLSync(int ATimeoutMS)
{
    // The wait below processes events, so a click or timer can lead back here; a nested call would
    // take over FHTMLCallback from the outer one.
    if (FGettingHTMLSync)
        throw TQWebHtmlEditorError(qv::i18n::tr("Ya existe una operación GetHTMLSync en curso"));
    FGettingHTMLSync = true;
    QPointer<TQWebHtmlEditor> self(this);
    // The receiver only writes through a pointer that outlives it: the editor may go away while
    // the application runs during the wait, taking the receiver with it.
    auto finished = std::make_shared<std::pair<bool, QString>>();
    GetHTML([finished](const QString &text) {
        finished->first = true;
        finished->second = text;
    });
    QElapsedTimer clock;
    clock.start();
    while (!finished->first) {
        // The script's result is delivered through the event loop, so sleeping alone would never
        // see it.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Once self is null the members are gone, so this exit leaves FGettingHTMLSync untouched.
        if (!self)
            throw TQWebHtmlEditorError(qv::i18n::tr("El editor se ha cerrado mientras se obtenía el HTML"));
        // Tested before the clock, so an answer that came in the last round counts even if the
        // time is up. A time-out of 0 still gets one round of events.
        if (finished->first)
            break;
        if (clock.elapsed() >= ATimeoutMS) {
            // Withdraws the receiver and the flag so that a later call can start anew.
            FHTMLCallback = nullptr;
            FGettingHTMLSync = false;
            throw TQWebHtmlEditorError(qv::i18n::tr("Timeout obteniendo el HTML del editor"));
        }
        QThread::msleep(1);
    }
    FGettingHTMLSync = false;
    return finished->second;
}

void TQWebHtmlEditor::Clear() { RunScript(QStringLiteral("qClear();")); }
void TQWebHtmlEditor::FocusEditor() { RunScript(QStringLiteral("qFocus();")); }

void TQWebHtmlEditor::ExecCommand(const QString &ACommand, const QString &AValue)
{
    // An empty value is sent as the script word null, not as an empty string: Bold() sends
    // qCommand("bold",null);
    const QString value = AValue.isEmpty() ? QStringLiteral("null") : QuoteScriptText(AValue);
    RunScript(QStringLiteral("qCommand(") + QuoteScriptText(ACommand) + QLatin1Char(',') + value + QStringLiteral(");"));
}

// The command names from here on are those of the browser's document.execCommand.
void TQWebHtmlEditor::Bold() { ExecCommand(QStringLiteral("bold")); }
void TQWebHtmlEditor::Italic() { ExecCommand(QStringLiteral("italic")); }
void TQWebHtmlEditor::Underline() { ExecCommand(QStringLiteral("underline")); }
void TQWebHtmlEditor::StrikeOut() { ExecCommand(QStringLiteral("strikeThrough")); }
void TQWebHtmlEditor::AlignLeft() { ExecCommand(QStringLiteral("justifyLeft")); }
void TQWebHtmlEditor::AlignCenter() { ExecCommand(QStringLiteral("justifyCenter")); }
void TQWebHtmlEditor::AlignRight() { ExecCommand(QStringLiteral("justifyRight")); }
void TQWebHtmlEditor::AlignJustify() { ExecCommand(QStringLiteral("justifyFull")); }
void TQWebHtmlEditor::OrderedList() { ExecCommand(QStringLiteral("insertOrderedList")); }
void TQWebHtmlEditor::UnorderedList() { ExecCommand(QStringLiteral("insertUnorderedList")); }
void TQWebHtmlEditor::SetFontName(const QString &AFontName) { ExecCommand(QStringLiteral("fontName"), AFontName); }

void TQWebHtmlEditor::IncreaseFontSize(int AStep)
{
    // A step of 0 or less counts as 1, here and in DecreaseFontSize, so the sign never flips: -3
    // sends qChangeFontSize(1);
    RunScript(QStringLiteral("qChangeFontSize(%1);").arg(AStep <= 0 ? 1 : AStep));
}

void TQWebHtmlEditor::DecreaseFontSize(int AStep)
{
    RunScript(QStringLiteral("qChangeFontSize(-%1);").arg(AStep <= 0 ? 1 : AStep));
}

void TQWebHtmlEditor::SetFontSize(int APixels)
{
    // Zero and negative sizes are ignored without an error.
    if (APixels > 0)
        RunScript(QStringLiteral("qSetFontSize(%1);").arg(APixels));
}

void TQWebHtmlEditor::SetTextColor(const QColor &AColor) { SetTextColor(hexColor(AColor)); }

void TQWebHtmlEditor::SetTextColor(const QString &AHTMLColor)
{
    RunScript(QStringLiteral("qSetTextColor(") + QuoteScriptText(AHTMLColor) + QStringLiteral(");"));
}

void TQWebHtmlEditor::SetBackgroundColor(const QColor &AColor) { SetBackgroundColor(hexColor(AColor)); }

void TQWebHtmlEditor::SetBackgroundColor(const QString &AHTMLColor)
{
    RunScript(QStringLiteral("qSetBackgroundColor(") + QuoteScriptText(AHTMLColor) + QStringLiteral(");"));
}

void TQWebHtmlEditor::SetParagraph() { RunScript(QStringLiteral("qSetBlockFormat(\"p\");")); }

void TQWebHtmlEditor::SetHeading(int ALevel)
{
    // Levels outside 1 to 6 are clamped: 0 gives "h1" and 9 gives "h6".
    RunScript(QStringLiteral("qSetBlockFormat(\"h%1\");").arg(qBound(1, ALevel, 6)));
}

void TQWebHtmlEditor::InsertText(const QString &AText)
{
    RunScript(QStringLiteral("qInsertTextAtCursor(") + QuoteScriptText(AText) + QStringLiteral(");"));
}

void TQWebHtmlEditor::InsertHTML(const QString &AHTML)
{
    RunScript(QStringLiteral("qInsertHtmlAtCursor(") + QuoteScriptText(AHTML) + QStringLiteral(");"));
}

void TQWebHtmlEditor::InsertLink(const QString &AURL)
{
    RunScript(QStringLiteral("qInsertLink(") + QuoteScriptText(AURL) + QStringLiteral(");"));
}

QString TQWebHtmlEditor::ImageAddress(const QString &ADataURL)
{
    // Addresses and inline images pass as they are; anything else names a file.
    if (ADataURL.startsWith(QLatin1String("http")) || ADataURL.startsWith(QLatin1String("data:")))
        return ADataURL;
    QString path = ADataURL;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
}

void TQWebHtmlEditor::InsertImageDataURL(const QString &ADataURL, const QString &AAlternativeText)
{
    RunScript(QStringLiteral("qInsertImageUrl(") + QuoteScriptText(ImageAddress(ADataURL)) + QLatin1Char(',')
              + QuoteScriptText(AAlternativeText) + QStringLiteral(");"));
}

void TQWebHtmlEditor::TriggerBrowserAction(int action)
{
    // These actions apply to whatever has the focus, which a toolbar button may have just taken.
    FBrowser->setFocus();
    FBrowser->page()->triggerAction(QWebEnginePage::WebAction(action));
}

void TQWebHtmlEditor::Paste() { TriggerBrowserAction(QWebEnginePage::Paste); }
void TQWebHtmlEditor::Copy() { TriggerBrowserAction(QWebEnginePage::Copy); }
void TQWebHtmlEditor::Cut() { TriggerBrowserAction(QWebEnginePage::Cut); }
void TQWebHtmlEditor::Undo() { TriggerBrowserAction(QWebEnginePage::Undo); }
void TQWebHtmlEditor::Redo() { TriggerBrowserAction(QWebEnginePage::Redo); }
void TQWebHtmlEditor::SelectAll() { TriggerBrowserAction(QWebEnginePage::SelectAll); }

void TQWebHtmlEditor::SetZoom(int z)
{
    // Percent, held within the factors 0.25 to 5.0 that the view accepts: 150 gives 1.5 and 1000
    // is cut to 500.
    FZoom = qBound(25, z, 500);
    if (FWebViewCreated)
        FBrowser->setZoomFactor(FZoom / 100.0);
}

#include "tqwebhtmleditor.moc"
