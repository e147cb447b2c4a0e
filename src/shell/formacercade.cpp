/*
 * Shows the about box: logo, version, licence notice, installation identifier and, for some
 * configurations, a declaration document. The constructor builds the pages with placeholder texts,
 * and a last step fills them from the main data module when there is one. The declaration tab is
 * always built but stays hidden until that step finds it is needed. Clicks on the logo arrive
 * through an event filter and open the maker's site.
 */
#include "shell/formacercade.h"

#include "platform/text/ansicodepage.h"
#include "core/datamodulemain.h"
#include "shell/formsplash.h"
#include "shell/productlogo.h"
#include "platform/ini/deploysettings.h"
#include "platform/ui/commandicons.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Stands in the notice box unless FormCreate can open a licence file to put in its place.
const QString kNotice = QStringLiteral(
    "Este programa se entrega tal cual, sin garantía de ningún tipo. El usuario es responsable de "
    "la custodia de sus datos y de las copias de seguridad. Quedan reservados todos los derechos.");

// The logo is drawn in code on a white ground with 8 pixels left free on each side, which leaves
// 304 x 64 of the 320 x 80 for it.
QPixmap logoPixmap()
{
    QPixmap pixmap(320, 80);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    paintProductLogo(painter, pixmap.rect().adjusted(8, 8, -8, -8));
    return pixmap;
}

} // namespace

TFormAcercaDe::TFormAcercaDe(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAcercaDe"));
    setWindowTitle(QStringLiteral("Acerca de..."));
    setWindowIcon(QApplication::windowIcon());
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("ImageLogo"));
    m_logo->setPixmap(logoPixmap());
    m_logo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse instead.
    m_logo->installEventFilter(this);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->addTab(buildAboutPage(), QStringLiteral("Acerca de..."));
    m_pages->addTab(buildUserPage(), QStringLiteral("Datos de usuario"));
    m_declarationPage = buildDeclarationPage();
    m_pages->addTab(m_declarationPage, QStringLiteral("Declaración responsable"));
    // FormCreate shows the tab again by the same index 2, so a tab inserted before this one means
    // changing both places.
    m_pages->setTabVisible(2, false);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonAceptar"));
    qv::ui::setButtonPicture(ok, qv::ui::ButtonPicture::Aceptar);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_logo);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    resize(560, 420);
    // Must come last: it writes into widgets made by the page builders and shows a tab of m_pages.
    FormCreate();
}

// The page is made without a parent; addTab takes ownership of it. The version label holds only
// its caption until FormCreate adds the number.
QWidget *TFormAcercaDe::buildAboutPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetAcercaDe"));
    auto *site = new QLabel(TFormSplash::makerSite(), page);
    site->setObjectName(QStringLiteral("LabelWeb"));
    auto *product = new QLabel(QStringLiteral("Quorvel Cloud: facturación y gestión para empresas"), page);
    product->setObjectName(QStringLiteral("LabelProducto"));
    m_version = new QLabel(QStringLiteral("Versión"), page);
    m_version->setObjectName(QStringLiteral("LabelSV"));
    m_notice = new QPlainTextEdit(kNotice, page);
    m_notice->setObjectName(QStringLiteral("MemoLicencia"));
    m_notice->setReadOnly(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(site);
    layout->addWidget(product);
    layout->addWidget(m_version);
    layout->addWidget(m_notice, 1);
    return page;
}

QWidget *TFormAcercaDe::buildUserPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetUsuario"));
    auto *group = new QGroupBox(QStringLiteral("Identificador de máquina"), page);
    group->setObjectName(QStringLiteral("GroupBoxMaquina"));
    m_installation = new QLineEdit(group);
    m_installation->setObjectName(QStringLiteral("EditInstalacion"));
    // Read-only and not disabled, so the identifier can still be selected and copied.
    m_installation->setReadOnly(true);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(m_installation);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Starts with only a hidden label. FormCreate either shows that label or adds a web view to this
// page's layout, where the zero margins let the document fill the tab.
QWidget *TFormAcercaDe::buildDeclarationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetDeclaracion"));
    m_declarationMissing = new QLabel(page);
    m_declarationMissing->setObjectName(QStringLiteral("LabelDeclaracion"));
    m_declarationMissing->setAlignment(Qt::AlignCenter);
    m_declarationMissing->hide();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_declarationMissing);
    return page;
}

// The bytes are tried as UTF-8 first, and a single invalid sequence sends all of them through the
// Windows code page. An "ó" stored as the one byte F3 before an "n" is such a sequence, while C3
// B3 is valid. Plain ASCII reads the same either way.
QString TFormAcercaDe::noticeText(const QByteArray &bytes)
{
    // Notices written on Windows come in its code page; ours are UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when the result becomes a QString, so `text` must keep that type, not
    // auto, and hasError must be asked after it. Stateless makes a sequence cut off at the end
    // count as an error.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? qv::text::fromAnsi(bytes) : text;
}

// The version is joined on with no separator, so the configured base must already end as needed: a
// base ending in "decl-" with version 3.1 ends in "decl-3.1.pdf". An empty result means no address
// is configured.
QString TFormAcercaDe::declarationAddress(const QString &version)
{
    const QString base = qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("Declaration"));
    return base.isEmpty() ? QString() : base + version + QStringLiteral(".pdf");
}

// Meant to run once: a second pass would add the version number to the label again. Without a main
// data module the box keeps its built-in texts and the declaration tab stays hidden.
void TFormAcercaDe::FormCreate()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!dm)
        return;
    dm->SetMainConfig(this, true);
    m_installation->setText(dm->sIDInstalacion);
    m_version->setText(m_version->text() + QLatin1Char(' ') + dm->sVersion);
    QFile eula(dm->sPath + QStringLiteral("/eula.es.txt"));
    if (eula.open(QIODevice::ReadOnly))
        m_notice->setPlainText(noticeText(eula.readAll()));
    // The tab is shown in both cases, with the document or with a line saying it is not available.
    // The web view is created only when there is an address, so other users never pay for a web
    // engine page.
    if (dm->ConfigValue(QStringLiteral("RRSIF")).toString() == QLatin1String("VERI*FACTU")) {
        const QString address = declarationAddress(dm->sVersion);
        if (address.isEmpty()) {
            m_declarationMissing->setText(dm->qLocalize(QStringLiteral("Declaración responsable no disponible")));
            m_declarationMissing->show();
        } else {
            // The web engine's own PDF viewer shows the document inside the box.
            m_declaration = new QWebEngineView(m_declarationPage);
            m_declaration->setObjectName(QStringLiteral("WebBrowserDeclaracion"));
            // The PDF viewer works only with plugins enabled as well. Both are set before the
            // address, so they hold for the first load.
            m_declaration->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
            m_declaration->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
            m_declarationPage->layout()->addWidget(m_declaration);
            m_declaration->setUrl(QUrl(address));
        }
        m_pages->setTabVisible(2, true);
    }
}

void TFormAcercaDe::ImageLogoClick()
{
    const QUrl url(TFormSplash::makerSite());
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

void TFormAcercaDe::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the box whatever modifier keys are held. Other keys go on to QDialog, where
    // Enter presses the default button.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormAcercaDe::eventFilter(QObject *watched, QEvent *event)
{
    // Releasing any mouse button over the logo counts as a click. The event is still passed on, so
    // the label handles it as usual.
    if (watched == m_logo && event->type() == QEvent::MouseButtonRelease)
        ImageLogoClick();
    return QDialog::eventFilter(watched, event);
}
