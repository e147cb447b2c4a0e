#include "tools/browser/tformwebbrowser.h"

#include "core/datamodulemain.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/web/safewebpage.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

TFormWebBrowser::TFormWebBrowser(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormWebBrowser"));
    setWindowTitle(QStringLiteral("Explorador web"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A profile without a storage name keeps cookies, cache and history in memory only.
    m_profile = new QWebEngineProfile(this);
    HTML = qv::web::newSafeWebView(this, QStringLiteral("HTML"), m_profile);

    BarDireccion = new QToolBar(QStringLiteral("Dirección"), this);
    BarDireccion->setObjectName(QStringLiteral("BarDireccion"));
    const auto button = [this](const char *name, const QString &caption, QWebEnginePage::WebAction webAction,
                               const char *picture) {
        QAction *a = HTML->pageAction(webAction);
        a->setObjectName(QString::fromLatin1(name));
        a->setText(caption);
        a->setIcon(qv::ui::commandIcon(QString::fromLatin1(picture)));
        BarDireccion->addAction(a);
        return a;
    };
    ButtonAtras = button("ButtonAtras", QStringLiteral("Atrás"), QWebEnginePage::Back, "go-previous");
    ButtonAdelante = button("ButtonAdelante", QStringLiteral("Adelante"), QWebEnginePage::Forward, "go-next");
    ButtonDetener = button("ButtonDetener", QStringLiteral("Detener"), QWebEnginePage::Stop, "process-stop");
    ButtonActualizar = button("ButtonActualizar", QStringLiteral("Actualizar"), QWebEnginePage::Reload, "view-refresh");
    ButtonInicio = BarDireccion->addAction(qv::ui::commandIcon(QStringLiteral("go-home")), QStringLiteral("Inicio"));
    ButtonInicio->setObjectName(QStringLiteral("ButtonInicio"));
    cxAddress = new QLineEdit(this);
    cxAddress->setObjectName(QStringLiteral("cxAddress"));
    BarDireccion->addWidget(cxAddress);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BarDireccion);
    layout->addWidget(HTML, 1);

    connect(cxAddress, &QLineEdit::returnPressed, this, [this] { navigateTo(cxAddress->text()); });
    connect(ButtonInicio, &QAction::triggered, this, [this] {
        if (const QUrl home = homePage(); home.isValid())
            HTML->load(home);
    });
    connect(HTML, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
        if (url.scheme() != QLatin1String("about"))
            cxAddress->setText(url.toDisplayString());
    });

    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
    resize(1000, 700);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    HTML->load(QUrl(QStringLiteral("about:blank")));
    const QUrl home = homePage();
    cxAddress->setText(home.toDisplayString());
    if (home.isValid() && !home.isEmpty())
        HTML->load(home);
}

QUrl TFormWebBrowser::homePage()
{
    const QString site = qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("Site"));
    return acceptedAddress(qv::ini::DeploySettings::value(QStringLiteral("Browser"), QStringLiteral("Home"), site));
}

QUrl TFormWebBrowser::acceptedAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(text);
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()))
        return {};
    return url;
}

bool TFormWebBrowser::navigateTo(const QString &typed)
{
    const QUrl url = acceptedAddress(typed);
    if (url.isEmpty()) {
        const QString software = TDataModuleMain::instance() ? TDataModuleMain::instance()->sSoftware : QString();
        qv::ui::Dialogs::instance().message(
            this, QMessageBox::Warning, software,
            qv::i18n::tr("Solo se abren direcciones web (http, https) o de archivos: %1").arg(typed.trimmed()),
            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    HTML->load(url);
    return true;
}
