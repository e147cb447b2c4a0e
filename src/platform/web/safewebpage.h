#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace qv::web {

// A page for what data or the user names: a web address, a picture, a PDF or an HTML file of
// this machine. A local page (a file) runs no script and reaches no other file and nothing on
// the network; a web page runs as in any browser. A page that leads to a file of this machine
// (a link, a form, a refresh) goes there only after the user agrees; what the program itself
// loads (setUrl, load) goes at once.
class SafeWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit SafeWebPage(QObject *parent = nullptr);
    SafeWebPage(QWebEngineProfile *profile, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void applySafeSettings();
    void askThenOpen(const QUrl &url);
};

// A browser view over a SafeWebPage (in `profile`, or the default one), named `name`: the one
// way the program's windows make a view for such content.
QWebEngineView *newSafeWebView(QWidget *parent, const QString &name, QWebEngineProfile *profile = nullptr);

// "¿Desea abrir el archivo …?" under the program's name: whether the user lets a file of this
// machine be opened.
bool agreesToOpenFile(QWidget *parent, const QString &path);

} // namespace qv::web
