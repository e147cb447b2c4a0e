#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <stdexcept>

class QColor;
class QJsonObject;
class QVariant;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

// A refused or failed editor request; message() is the user's text.
class TQWebHtmlEditorError : public std::runtime_error
{
public:
    explicit TQWebHtmlEditorError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Formatting at the caret as the editor page reports it.
struct TQWebEditorState
{
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    bool AlignLeft = false, AlignCenter = false, AlignRight = false, AlignJustify = false;
    bool OrderedList = false, UnorderedList = false;
    QString FontName;
    int FontSize = 0;        // CSS pixels
    QString TextColor;       // "#RRGGBB" or empty
    QString BackgroundColor; // "#RRGGBB" or empty
    QString BlockFormat;     // "p", "div", "h1".."h6" or empty
};

using TQWebHtmlResultProc = std::function<void(const QString &)>;

// The rich-text editor of the mail composer: an embedded browser showing the editor page, whose
// script functions it calls on the program's behalf. Calls made before the page is ready wait in
// order; the page's state reports arrive through a web channel as OnStateChanged.
class TQWebHtmlEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TQWebHtmlEditor(QWidget *parent = nullptr);
    ~TQWebHtmlEditor() override;

    QWebEngineView *Browser() const { return FBrowser; }
    bool Ready() const { return FReady; }
    const TQWebEditorState &State() const { return FState; }
    // The page to show: a file path or an address; the shipped page when empty.
    QString EditorFile() const { return FEditorFile; }
    void setEditorFile(const QString &file) { FEditorFile = file; }
    // Scripts waiting for the page, in the order they will run.
    QStringList PendingScripts() const { return FPendingScripts; }
    int Zoom() const { return FZoom; }
    bool HasHTMLReceiver() const { return bool(FHTMLCallback); }

    void Initialize();
    void ReloadEditor();

    void SetHTML(const QString &AHTML);
    void GetHTML(TQWebHtmlResultProc ACallback);
    void GetText(TQWebHtmlResultProc ACallback);
    // The page's HTML, waiting at most ATimeoutMS while the application keeps running. Throws
    // TQWebHtmlEditorError when another read is waiting, on time-out, or when the editor goes away.
    QString GetHTMLSync(int ATimeoutMS);
    void Clear();
    void FocusEditor();
    void ExecCommand(const QString &ACommand, const QString &AValue = QString());
    void Bold();
    void Italic();
    void Underline();
    void StrikeOut();
    void AlignLeft();
    void AlignCenter();
    void AlignRight();
    void AlignJustify();
    void OrderedList();
    void UnorderedList();
    void SetFontName(const QString &AFontName);
    void IncreaseFontSize(int AStep = 1);
    void DecreaseFontSize(int AStep = 1);
    void SetFontSize(int APixels);
    void SetTextColor(const QColor &AColor);
    void SetTextColor(const QString &AHTMLColor);
    void SetBackgroundColor(const QColor &AColor);
    void SetBackgroundColor(const QString &AHTMLColor);
    void SetParagraph();
    void SetHeading(int ALevel);
    void InsertText(const QString &AText);
    void InsertHTML(const QString &AHTML);
    void InsertLink(const QString &AURL);
    void InsertImageDataURL(const QString &ADataURL, const QString &AAlternativeText);
    void Paste();
    void Copy();
    void Cut();
    void Undo();
    void Redo();
    void SelectAll();
    void SetZoom(int z);

    // A text as a script string literal: quotes and backslashes escaped, everything below 32 and
    // above 127 as \u escapes, so line breaks and any letter reach the page unchanged.
    static QString QuoteScriptText(const QString &text);
    // The address the image insert hands to the page for a file name or address.
    static QString ImageAddress(const QString &ADataURL);

    // Event handlers of the browser, public for the channel object.
    void WebMessageReceived(const QJsonObject &message);

signals:
    void OnReady();
    void OnStateChanged(TQWebHtmlEditor *Sender, const TQWebEditorState &AState);

private:
    void WebViewCreated();
    void NavigationCompleted(bool success);
    void ScriptExecuted(const QVariant &result);
    void RunScript(const QString &script);
    void ExecuteScript(const QString &script);
    void Navigate();
    // Clipboard and history go through the browser's own actions on the focused view.
    void TriggerBrowserAction(int action);
    QUrl editorUrl() const;

    QWebEngineProfile *FProfile = nullptr;
    QWebEngineView *FBrowser = nullptr;
    QWebChannel *FChannel = nullptr;
    QString FEditorFile;
    bool FInitialized = false;
    bool FWebViewCreated = false;
    bool FReady = false;
    QStringList FPendingScripts;
    TQWebHtmlResultProc FHTMLCallback;
    TQWebHtmlResultProc FTextCallback;
    bool FGettingHTMLSync = false;
    TQWebEditorState FState;
    int FZoom = 100;
};
