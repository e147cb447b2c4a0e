#pragma once

#include <QUrl>
#include <QWidget>

class QAction;
class QLineEdit;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

// "Explorador web": a small browser on top of the other windows, with an address box and back,
// forward, stop, reload and home. It keeps nothing between runs (no cookies or cache on disk),
// and the address box takes web (http, https) and local file addresses only. Pages are shown
// safely (qv::web::SafeWebPage): a local page reads no other file, and a page's link to a file
// asks first.
class TFormWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TFormWebBrowser(QWidget *parent = nullptr);

    // The first page and "Inicio": deploy.ini [Browser] Home, else the maker's web site.
    static QUrl homePage();
    // The typed text as an address the box accepts; an empty QUrl when it refuses it.
    static QUrl acceptedAddress(const QString &typed);
    // Enter in the address box: goes there, or says why not.
    bool navigateTo(const QString &typed);

    QWebEngineView *HTML = nullptr;
    QToolBar *BarDireccion = nullptr;
    QLineEdit *cxAddress = nullptr;
    QAction *ButtonAtras = nullptr, *ButtonAdelante = nullptr, *ButtonDetener = nullptr,
            *ButtonActualizar = nullptr, *ButtonInicio = nullptr;

private:
    QWebEngineProfile *m_profile = nullptr;
};
