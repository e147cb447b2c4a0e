#include "platform/web/safewebpage.h"

#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace qv::web {

namespace {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// What the program or the user asked for directly: the address given to the view, history and reload.
bool isAskedFor(QWebEnginePage::NavigationType type)
{
    return type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeBackForward
        || type == QWebEnginePage::NavigationTypeReload;
}

} // namespace

SafeWebPage::SafeWebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    applySafeSettings();
}

SafeWebPage::SafeWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    applySafeSettings();
}

void SafeWebPage::applySafeSettings()
{
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    // PDF files are shown by the engine's own viewer.
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
}

bool SafeWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (url.isLocalFile() && !isAskedFor(type)) {
        // Asked after this request is turned down: a dialog inside the engine's call is unsafe.
        QTimer::singleShot(0, this, [this, url] { askThenOpen(url); });
        return false;
    }
    // Set before the page arrives, so a local page never starts with scripts on.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, isWebAddress(url));
    return true;
}

void SafeWebPage::askThenOpen(const QUrl &url)
{
    if (agreesToOpenFile(QWebEngineView::forPage(this), url.toLocalFile()))
        load(url);
}

QWebEngineView *newSafeWebView(QWidget *parent, const QString &name, QWebEngineProfile *profile)
{
    auto *view = new QWebEngineView(parent);
    view->setObjectName(name);
    view->setPage(profile ? new SafeWebPage(profile, view) : new SafeWebPage(view));
    return view;
}

bool agreesToOpenFile(QWidget *parent, const QString &path)
{
    return qv::ui::Dialogs::question(parent, QGuiApplication::applicationDisplayName(), qv::i18n::tr("¿Desea abrir el archivo %1?").arg(path),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace qv::web
