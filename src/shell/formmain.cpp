/*
 * Runs the main window of a tabbed desktop program, from start-up through command dispatch to
 * closing. The constructor builds the status bar, ribbon and tab area; FormCreate() then connects
 * to the database and loads the configuration, and the first show runs FormShow() and places the
 * company header. Commands named by an action pass through runAction(), which opens a list window
 * as a tab or calls a handler. Windows arrive either through OpenFormByClassName(), which reuses
 * an open tab, or through ExecDialogByClassName() and ShowChildOrModal(). Most handlers read the
 * shared TDataModuleMain instance, whose data folder and configuration row are ready only after
 * connectAndConfigure() has succeeded.
 */
#include "shell/formmain.h"

#include "core/applicationinput.h"
#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/spelldictionaries.h"
#include "shell/formacercade.h"
#include "core/startupconfig.h"
#include "core/startupconnection.h"
#include "core/startupwork.h"
#include "core/updatecheck.h"
#include "forms/rightscatalogue.h"
#include "forms/base/configheader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ini/deploysettings.h"
#include "platform/richtext/rtfreader.h"
#include "platform/spell/spellcheckdialog.h"
#include "platform/spell/spellhighlighter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ribbon.h"
#include "shell/commandschedule.h"
#include "shell/ribbonlayout.h"
#include "shell/usercommands.h"

#include <algorithm>

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMdiArea>
#include <QHBoxLayout>
#include <QFrame>
#include <QMdiSubWindow>
#include <QProcess>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    const TDataModuleMain *dm = TDataModuleMain::instance();
    setWindowTitle(dm ? dm->sSoftware : QStringLiteral("Quorvel Cloud"));
    resize(1200, 800);
    static const int widths[4] = {300, 350, 100, 100};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setContentsMargins(4, 0, 6, 0);
        // Only the first panel has a stretch factor, so it takes the spare width while the other
        // three stay near their minimum widths.
        statusBar()->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }
    if (dm)
        m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    createActions();
    createRibbon();
    createTabHost();
    // Help goes through the action's trigger() rather than straight to the handler, so the key and
    // the ribbon command share one path.
    auto *input = new qv::core::ApplicationInput([this] { action(QStringLiteral("ActionAyuda"))->trigger(); }, this);
    input->setSpellCheck([this](QWidget *control) { SpellCheck(control); });
    input->setTextAreaFocused([](QWidget *area) {
        // Checked as typed only while the configuration keeps the dictionaries on.
        TDataModuleMain *dm = TDataModuleMain::instance();
        if (dm && dm->dxSpellChecker1 && dm->dxSpellChecker1->isLoaded())
            qv::spell::SpellHighlighter::attach(dm->dxSpellChecker1->checker(), area);
    });
    // Installed on the application object, the filter sees the events of all its windows, dialogs
    // included, not just those of this one.
    qApp->installEventFilter(input);

    // The callback captures this window, so it must not outlive it; the destructor replaces it
    // with an empty one.
    qv::forms::setRightsCatalogue([this] { return rightsItems(); });

    createTimers();
    if (dm)
        new qv::shell::UserCommands(*TDataModuleMain::instance(), *this, this);
}

TFormMain::~TFormMain()
{
    // Out-of-line: the schedule and the layout are complete types only here.
    qv::forms::setRightsCatalogue({});
}

// Builds the tab area with the two widgets that fill it while it is empty, the picture and the
// company header. Both are children of the viewport, not sub-windows, so they never count as tabs
// in subWindowList().
void TFormMain::createTabHost()
{
    m_tabHost = new QMdiArea(this);
    m_tabHost->setObjectName(QStringLiteral("MDIClient"));
    m_tabHost->setBackground(Qt::white);
    m_tabHost->setViewMode(QMdiArea::TabbedView);
    m_tabHost->setDocumentMode(true);
    m_tabHost->setTabsClosable(true);
    m_tabHost->setTabsMovable(true);
    setCentralWidget(m_tabHost);
    // The background picture lies under the tabs, filling the area while no tab covers it.
    m_background = new QLabel(m_tabHost->viewport());
    m_background->setObjectName(QStringLiteral("ImageFondo"));
    m_background->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the label's size without keeping its proportions; eventFilter()
    // keeps the label as large as the viewport.
    m_background->setScaledContents(true);
    // Without a background picture the area shows the company's header instead: its logo and
    // name on the header colours, as the lists' headers show them.
    m_header = new QFrame(m_tabHost->viewport());
    m_header->setObjectName(QStringLiteral("PanelCabeceraPrincipal"));
    m_header->setFrameShape(QFrame::StyledPanel);
    m_header->setAutoFillBackground(true);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(24, 16, 24, 16);
    headerRow->setSpacing(24);
    m_headerLogo = new QLabel(m_header);
    m_headerLogo->setObjectName(QStringLiteral("ImageLogoPrincipal"));
    m_headerLabel = new QLabel(m_header);
    m_headerLabel->setObjectName(QStringLiteral("LabelEmpresa"));
    m_headerLabel->setWordWrap(true);
    headerRow->addWidget(m_headerLogo);
    headerRow->addWidget(m_headerLabel, 1);
    m_header->hide();
    // Installed only after the picture and the header exist, because eventFilter() uses both
    // pointers on a resize without checking them.
    m_tabHost->viewport()->installEventFilter(this);
    connect(m_tabHost, &QMdiArea::subWindowActivated, this, &TFormMain::showOnlyActiveCloseButton);
    // The header belongs to the empty area: the lists cover it, closing the last one shows it again.
    connect(m_tabHost, &QMdiArea::subWindowActivated, this, [this] {
        // Activations before the first show are ignored; showEvent() makes the first call itself,
        // once FormShow() is done.
        if (m_shown)
            showConfiguredHeader();
    });
}

// Decides afresh on each call whether the header may be seen, so it can be called after a change
// of tabs, picture or configuration. The name shown is the first that is not blank of
// NombreComercial, Nombre and the product name.
void TFormMain::showConfiguredHeader()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    const bool picture = !m_background->pixmap().isNull();
    // The connection is tested before the configuration is read. An open tab or a loaded picture
    // also keeps the header hidden.
    if (picture || !dm || !connectionOpen() || !m_tabHost->subWindowList().isEmpty()) {
        m_header->hide();
        return;
    }
    QString name = dm->ConfigValue(QStringLiteral("NombreComercial")).toString().trimmed();
    if (name.isEmpty())
        name = dm->ConfigValue(QStringLiteral("Nombre")).toString().trimmed();
    if (name.isEmpty())
        name = dm->sSoftware;
    m_headerLabel->setText(name);
    QFont font = m_headerLabel->font();
    font.setPointSize(std::max(font.pointSize(), 11) * 2);
    m_headerLabel->setFont(font);
    qv::forms::applyConfiguredHeader(m_header, m_headerLogo, m_headerLabel);
    // The panel keeps its own height from the configuration only when it is tall enough for the name.
    m_header->setMinimumHeight(0);
    // With both height limits lifted, placeHeader() can size the panel from its contents; a limit
    // left in force would clamp the height given to setGeometry().
    m_header->setMaximumHeight(QWIDGETSIZE_MAX);
    placeHeader();
    m_header->show();
}

// Centres the header in the viewport with at least 20 pixels free on each side, up to 900 wide and
// no lower than 120. A viewport 1200 wide gives min(1160, 900) = 900 and a left edge of 599 - 450
// = 149; one 800 wide gives a width of 760.
void TFormMain::placeHeader()
{
    const QRect area = m_tabHost->viewport()->rect();
    const int width = std::min(area.width() - 40, 900);
    const int height = std::max(m_header->sizeHint().height(), 120);
    m_header->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabHost->viewport() && event->type() == QEvent::Resize) {
        m_background->setGeometry(m_tabHost->viewport()->rect());
        placeHeader();
    }
    // The resize is only observed, not consumed: the tab area must still receive it to lay out its
    // own windows.
    return QMainWindow::eventFilter(watched, event);
}

// QMdiArea offers no access to its tab bar, so it is looked up among the direct children; the
// search stays at that level so that a tab bar inside a list window is not taken instead. Both
// sides are tried because the style decides where the close button sits.
void TFormMain::showOnlyActiveCloseButton()
{
    auto *bar = m_tabHost->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    for (int i = 0; i < bar->count(); ++i)
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget *button = bar->tabButton(i, side))
                button->setVisible(i == bar->currentIndex());
}

// Tries three routes in order: a list class named in the action's HelpKeyword property, a handler
// from the table, and last the "not available" message. An action with a HelpKeyword never reaches
// the table, even if its name is listed there.
void TFormMain::runAction(const QString &name)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (dm)
        dm->qShowAnimate(true);
    // The name must be that of an existing action: action() gives nullptr for an unknown one, and
    // the result is used at once.
    QAction *a = action(name);
    const QString listClass = a->property("HelpKeyword").toString();
    if (!listClass.isEmpty()) {
        OpenFormByClassName(listClass);
        return;
    }
    static const QHash<QString, void (TFormMain::*)()> handlers = {
        {QStringLiteral("ActionSalir"), &TFormMain::closeMainWindow},
        {QStringLiteral("ActionAcercaDe"), &TFormMain::ShowAbout},
        {QStringLiteral("ActionCopiar"), &TFormMain::ActionCopiarExecute},
        {QStringLiteral("ActionAyuda"), &TFormMain::ActionAyudaExecute},
        {QStringLiteral("ActionEmail"), &TFormMain::ActionEmailExecute},
        {QStringLiteral("ActionBuzon"), &TFormMain::ActionBuzonExecute},
        {QStringLiteral("ActionSoporteRemoto"), &TFormMain::ActionSoporteRemotoExecute},
        {QStringLiteral("ActionCrearCopia"), &TFormMain::ActionCrearCopiaExecute},
        {QStringLiteral("ActionEmpresas"), &TFormMain::ActionEmpresasExecute},
        {QStringLiteral("ActionInformeActualizarIVA"), &TFormMain::ActionInformeActualizarIVAExecute},
        {QStringLiteral("ActionInformeActualizarPrecios"), &TFormMain::ActionInformeActualizarPreciosExecute},
        {QStringLiteral("ActionIAChat"), &TFormMain::ActionIAChatExecute},
        {QStringLiteral("ActionCustomBars"), &TFormMain::ActionCustomBarsExecute},
    };
    // A name not in the table yields a null member pointer, which sends it to notAvailable(). A
    // new command therefore needs a table entry or a HelpKeyword to do something.
    if (const auto handler = handlers.value(name))
        (this->*handler)();
    else
        notAvailable(a);
}

void TFormMain::closeMainWindow()
{
    // close() goes through closeEvent(), so the notes question or a tab that refuses can still
    // keep the program open.
    close();
}

void TFormMain::notAvailable(const QAction *action)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!dm)
        return;
    QString caption = action->property("qvNativeText").toString();
    if (caption.isEmpty())
        caption = action->text();
    // Strips the dots and blanks that end a menu caption, so "Enviar ..." is reported as "Enviar".
    while (caption.endsWith(QLatin1Char('.')) || caption.endsWith(QLatin1Char(' ')))
        caption.chop(1);
    dm->reportNotAvailable(caption);
}

QWidget *TFormMain::OpenFormByClassName(const QString &className)
{
    const QList<QMdiSubWindow *> tabs = m_tabHost->subWindowList();
    // Walks from the newest tab to the oldest, so with two tabs of one class the later one is
    // brought forward. The class name is compared without regard to case.
    for (auto it = tabs.crbegin(); it != tabs.crend(); ++it) {
        QWidget *window = (*it)->widget();
        if (window && QString::fromLatin1(window->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0) {
            m_tabHost->setActiveSubWindow(*it);
            return window;
        }
    }
    TDataModuleMain *dm = TDataModuleMain::instance();
    const WindowClass *found = dm ? dm->FindAnyClass(className) : nullptr;
    if (!found) {
        if (dm)
            dm->reportNotAvailable(className);
        return nullptr;
    }
    // Created without a parent, because addTab() hands the window to its sub-window, which becomes
    // the owner.
    QWidget *window = found->create(nullptr);
    addTab(window);
    return window;
}

// Clashing keys are cleared before the window joins the tab area, so they never compete with the
// ribbon's. Closing the tab frees both the window and its frame, so callers must not keep the
// pointer beyond that.
void TFormMain::addTab(QWidget *window)
{
    yieldClashingKeys(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *tab = m_tabHost->addSubWindow(window);
    tab->setAttribute(Qt::WA_DeleteOnClose);
    tab->showMaximized();
    m_tabHost->setActiveSubWindow(tab);
    showOnlyActiveCloseButton();
}

void TFormMain::yieldClashingKeys(QWidget *window) const
{
    // Inside a tab, a window's window-wide keys compete with the ribbon's; Qt then runs neither.
    // The ribbon keeps its keys (F2 stays "products" over a list).
    QList<QKeySequence> ribbonKeys;
    for (const QAction *a : actions())
        if (!a->shortcut().isEmpty())
            ribbonKeys << a->shortcut();
    // Only keys with window-wide scope are cleared; those limited to a widget do not clash and
    // stay. Just the actions added to the window itself are looked at, not those of its child
    // widgets.
    for (QAction *a : window->actions())
        if (a->shortcutContext() == Qt::WindowShortcut && ribbonKeys.contains(a->shortcut()))
            a->setShortcut(QKeySequence());
}

// Takes over the window it is given. After the modal route the pointer is dead, so a caller must
// not touch the window once this returns.
void TFormMain::ShowChildOrModal(QWidget *window)
{
    // Lets pending events, such as repaints, run before a modal dialog takes over the event loop.
    QCoreApplication::processEvents();
    if (window->property("qvTabbedChild").toBool()) {
        addTab(window);
        return;
    }
    auto *dialog = qobject_cast<QDialog *>(window);
    if (!dialog || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        window->show();
        return;
    }
    qv::ui::Dialogs::instance().exec(dialog);
    delete dialog;
}

void TFormMain::SpellCheck(QWidget *pControl)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!pControl || !dm || !dm->dxSpellChecker1 || !dm->dxSpellChecker1->isLoaded())
        return;
    qv::spell::SpellChecker &checker = dm->dxSpellChecker1->checker();
    // F7 right after the start waits for the dictionaries rather than finding every word right.
    checker.waitForLoaded();
    qv::spell::spellCheckControl(pControl, checker);
}

namespace {

// A tab is known by the caption it shows and by the Spanish one it was opened with: callers
// name windows in Spanish, whatever language the tab reads in.
bool tabCaptioned(const QMdiSubWindow *tab, const QString &sName)
{
    // Both comparisons are exact, including case. A tab opened as "Clientes" and now titled
    // "Customers" is found by either name.
    return tab->windowTitle() == sName || (tab->widget() && tab->widget()->property("qvNativeTitle").toString() == sName);
}

} // namespace

bool TFormMain::IsWindowOpened(const QString &sName) const
{
    const QList<QMdiSubWindow *> tabs = m_tabHost->subWindowList();
    return std::any_of(tabs.cbegin(), tabs.cend(), [&](const QMdiSubWindow *tab) { return tabCaptioned(tab, sName); });
}

// With several tabs under one caption, the one created first is activated; the order is the
// opposite of the search in OpenFormByClassName().
bool TFormMain::ActivateWindowByCaption(const QString &sName)
{
    const QList<QMdiSubWindow *> tabs = m_tabHost->subWindowList();
    for (QMdiSubWindow *tab : tabs) {
        if (tabCaptioned(tab, sName)) {
            m_tabHost->setActiveSubWindow(tab);
            return true;
        }
    }
    return false;
}

// The grid is found by its object name at any depth inside the active tab. Callers must expect
// nullptr, both with no tab active and with a tab that holds no such list.
QTableView *TFormMain::activeListGrid() const
{
    QMdiSubWindow *tab = m_tabHost->activeSubWindow();
    if (!tab || !tab->widget())
        return nullptr;
    return tab->widget()->findChild<QTableView *>(QStringLiteral("cxGrid1ServerModeTableView1"));
}

// Copies the current cell alone, not the row or the selection. Without a current cell the
// clipboard keeps what it had.
void TFormMain::ActionCopiarExecute()
{
    QTableView *grid = activeListGrid();
    if (!grid || !grid->model() || grid->model()->rowCount() == 0 || !grid->currentIndex().isValid())
        return;
    QApplication::clipboard()->setText(grid->currentIndex().data().toString());
}

void TFormMain::ActionAyudaExecute()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    const QString file = dm->sPath + QStringLiteral("/Ayuda.pdf");
    if (QFileInfo::exists(file))
        dm->OpenUrl(QUrl::fromLocalFile(file));
}

void TFormMain::ActionEmailExecute()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    QString recipient;
    if (QTableView *grid = activeListGrid()) {
        auto *model = qobject_cast<qv::data::PagedTableModel *>(grid->model());
        // A grid with another kind of model gives -1, like a missing column; the message then
        // opens with an empty recipient rather than failing.
        const int column = model ? model->columnOf(QStringLiteral("Email")) : -1;
        if (column >= 0 && grid->currentIndex().isValid())
            recipient = model->index(grid->currentIndex().row(), column).data().toString();
    }
    dm->SendEmail(recipient, dm->ConfigValue(QStringLiteral("EmailAsunto")).toString(),
                  dm->ConfigValue(QStringLiteral("EmailCuerpo")).toString(), QString(), true);
}

void TFormMain::ActionBuzonExecute()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    // The four-argument arg() fills all the markers in one pass, so a "%1" typed into the
    // company's name or e-mail stays as text.
    const QString subject = QStringLiteral("%1 - %2 - %3 %4")
                                .arg(dm->ConfigValue(QStringLiteral("Nombre")).toString(),
                                     dm->ConfigValue(QStringLiteral("Email")).toString(), dm->sSoftware, dm->sVersion);
    dm->SendEmail(qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("SupportEmail")), subject,
                  QString(), QString(), true);
}

void TFormMain::ActionSoporteRemotoExecute()
{
    const QString page = qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("RemoteSupportPage"));
    if (!page.isEmpty())
        TDataModuleMain::instance()->OpenUrl(QUrl(page));
}

void TFormMain::ActionCrearCopiaExecute()
{
    // The maker's optional backup program, only from the program's own folder: the data folder
    // holds files anyone with the account can write.
    const QString folder = QCoreApplication::applicationDirPath();
    const QFileInfo program(folder + QStringLiteral("/qCopyData"));
    TDataModuleMain *dm = TDataModuleMain::instance();
    // isExecutable() is false for a missing file as well as for one without execute permission, so
    // one message covers both.
    if (!program.isExecutable()) {
        dm->qShowMessage(dm->qLocalize(QStringLiteral("No se pueden hacer copias de seguridad: falta el programa de copias "
                                                      "\"qCopyData\" en la carpeta del programa (%1)."))
                             .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The program runs detached and outlives this one. Only a failed start is noticed here; how
    // the copy itself ends is not known.
    if (!QProcess::startDetached(program.absoluteFilePath(), {}))
        dm->qShowMessage(dm->qLocalize(QStringLiteral("No se pudo iniciar el programa de copias de seguridad %1."))
                             .arg(QDir::toNativeSeparators(program.absoluteFilePath())));
}

void TFormMain::ActionEmpresasExecute()
{
    // The dialog posts or cancels the configuration row and applies the look and language itself;
    // the header shows the company as saved.
    ExecDialogByClassName(QStringLiteral("TFormConfiguracion"));
    showConfiguredHeader();
}

void TFormMain::ActionInformeActualizarIVAExecute()
{
    ExecDialogByClassName(QStringLiteral("TFormActualizarIVA"));
}

void TFormMain::ActionInformeActualizarPreciosExecute()
{
    ExecDialogByClassName(QStringLiteral("TFormActualizarPrecios"));
}

void TFormMain::ActionIAChatExecute()
{
    // The assistant's window is one for the program: its class gives back the open one.
    ExecDialogByClassName(QStringLiteral("TFormQAIChat"));
}

// Looks in ClassRegistry directly, whereas OpenFormByClassName() asks the data module. The new
// window has the main window as parent, and ShowChildOrModal() decides whether it is kept or
// freed.
void TFormMain::ExecDialogByClassName(const QString &className)
{
    const WindowClass *windowClass = ClassRegistry::find(className);
    if (!windowClass) {
        if (TDataModuleMain *dm = TDataModuleMain::instance())
            dm->reportNotAvailable(className);
        return;
    }
    // runAction() switched the busy indicator on; it goes off before the dialog waits for the
    // user.
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->qShowAnimate(false);
    ShowChildOrModal(windowClass->create(this));
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, for instance when a minimised window is
    // restored, and must not start the first-show work again.
    if (m_shown || event->spontaneous())
        return;
    // Set before FormShow(), so that a show event arriving while that work runs does not enter it
    // a second time.
    m_shown = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    FormShow();
    showConfiguredHeader();
}

// Asks in the order notes, tabs, ribbon layout. The notes question needs an open connection. If a
// later tab refuses to close, the tabs before it are already gone while the program stays open.
void TFormMain::closeEvent(QCloseEvent *event)
{
    if (connectionOpen() && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Quitting closes every tab as its close button does, so each list keeps what the user set
    // (columns, filter) for the next start; a tab that may not close yet keeps the program open.
    for (QMdiSubWindow *tab : m_tabHost->subWindowList()) {
        if (!tab->close()) {
            event->ignore();
            return;
        }
    }
    // Saved only once nothing can refuse the close any more.
    saveRibbonLayout();
    QMainWindow::closeEvent(event);
}

bool TFormMain::FormCloseQuery()
{
    // The notes file keeps its one name whatever the interface language.
    TDataModuleMain *dm = TDataModuleMain::instance();
    QFile notes(dm->sPath + QStringLiteral("/qnotas.rtf"));
    if (!notes.open(QIODevice::ReadOnly))
        return true;
    // The text is extracted from the RTF first, so a file holding only formatting or blanks counts
    // as having no notes.
    if (qv::richtext::plainTextFromRtf(notes.readAll()).trimmed().isEmpty())
        return true;
    const auto answer = qv::ui::Dialogs::question(
        this, dm->sSoftware, dm->qLocalize(QStringLiteral("Tiene anotaciones en el bloc de notas. ¿Desea revisarlo?.")),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return true;
    action(QStringLiteral("ActionNotas"))->trigger();
    return false;
}

void TFormMain::TimerAlertTimer()
{
    // Once per run.
    TimerAlert->stop();
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!dm)
        return;
    TUpdateCheck::Setup setup;
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.programFile = QCoreApplication::applicationFilePath();
    setup.version = dm->sVersion;
    setup.productName = dm->sSoftware;
    setup.parent = this;
    setup.showNotice = [dm](const QString &caption, const QString &text) { dm->ShowVersionNotice(caption, text); };
    // A statement is the ping: a dropped connection is opened again on the way.
    setup.pingDatabase = [dm] {
        // A database error is swallowed here, since a failed ping must not stop the update check.
        try {
            if (dm->Connection)
                dm->Connection->selectValue(QStringLiteral("SELECT 1"));
        } catch (const qv::data::DatabaseError &) {
        }
    };
    TUpdateCheck(setup).run();
}

// An empty identifier falls back to the configured Apariencia. The style sheet is looked up in the
// data folder, so the configured files are found only after connectAndConfigure() has set sPath.
void TFormMain::ChangeStyle(const QString &sEstilo)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    const QString identifier =
        sEstilo.isEmpty() && dm ? dm->ConfigValue(QStringLiteral("Apariencia")).toString() : sEstilo;
    std::optional<qv::core::ThemeStyle> style = qv::core::ThemeStyle::fromIdentifier(identifier);
    if (!style)
        return;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app)
        style->apply(*app, style->styleSheetFile(dm ? dm->sPath : QString()));
    // Moved last, because apply() and styleSheetFile() still need the local style.
    m_style = std::move(style);
}

bool TFormMain::SetBackgroundPicture(const QByteArray &jpeg)
{
    QPixmap picture;
    // Decoded into a local pixmap first, so bytes that fail to load leave the present picture in
    // place.
    if (!picture.loadFromData(jpeg, "JPEG"))
        return false;
    m_background->setPixmap(picture);
    m_header->hide();
    return true;
}

void TFormMain::ShowAbout()
{
    TFormAcercaDe box(this);
    qv::ui::Dialogs::instance().exec(&box);
}

// Needs the data module and its Connection to exist already. Database errors thrown during
// start-up end here as a false result with their message in `error`, and `reported` stays false
// unless the connection step has set it.
bool TFormMain::FormCreate(const QString &startFolder, QString *error, bool *reported)
{
    *reported = false;
    TDataModuleMain *dm = TDataModuleMain::instance();
    dm->Connection->close();
    dm->sSoftware = QStringLiteral("Quorvel Cloud");
    dm->sVersion = QStringLiteral("2026.1");
    setEnabled(false);
    m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    try {
        return connectAndConfigure(startFolder, error, reported);
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
}

// The order matters: cfg.ini gives the data folder and the connection settings, the connection
// gives the account, and only then can the configuration row be opened and the start-up work run
// on it.
bool TFormMain::connectAndConfigure(const QString &startFolder, QString *error, bool *reported)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    qv::core::StartupConfig config(startFolder, qv::core::ConnectionDeployment::load());
    if (!config.load(error))
        return false;
    dm->sPath = config.dataFolder();
    dm->bFirstTime = config.firstTime();
    m_debugConsole = config.debug();
    action(QStringLiteral("ActionSQL"))->setVisible(m_debugConsole);
    action(QStringLiteral("ActionSQL"))->setEnabled(m_debugConsole);

    qv::core::StartupConnection connection(config, [dm](const qv::data::ConnectionParams &p, QString *e) {
        return dm->OpenConnection(p, e);
    });
    const qv::core::StartupConnection::Result result = connection.open(this);
    // `reported` is passed on with the error so that the caller does not tell the user the same
    // thing twice.
    if (!result.connected) {
        *error = result.error;
        *reported = result.reported;
        return false;
    }
    m_panels[2]->setText(result.account.user);

    dm->OpenConfiguration();
    dm->sWLUser = m_panels[2]->text();
    dm->sWLPass = result.account.password;
    QString containerError;
    // A failed account container is only shown to the user; start-up goes on.
    if (!dm->CreateAccountContainer(&containerError))
        dm->qShowMessage(containerError);
    // Must follow OpenConfiguration(), which makes the configuration values readable.
    m_panels[1]->setText(dm->ConfigValue(QStringLiteral("Nombre")).toString() + QStringLiteral("   ")
                         + dm->ConfigValue(QStringLiteral("NIF")).toString());
    qv::core::StartupWork(*dm, *this, config).run();
    // A connection that succeeded with a warning is still a success, so the message waits until
    // the start-up work is done.
    if (!result.warning.isEmpty())
        dm->qShowMessage(result.warning);
    return true;
}
