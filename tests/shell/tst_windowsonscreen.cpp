/*
 * Shows the main window, several lists and their editors on a simulated 1366x768 screen, saves a
 * picture of most of them and checks that they fit and show no raw column names. main prepares
 * that screen before the application object exists, and initTestCase confirms it and loads the
 * forbidden names. Each test then gets a fresh fixture and main window from init, opens a list
 * through the main window's actions and passes the window to checkWindow. Remembered window sizes
 * are cleared once per run, not per test, so the order of the tests matters for them.
 */
#include "../documents/documentstestkit.h"

#include "documents/tqdbformlistingresos.h"
#include "documents/windowclasses.h"
#include "forms/base/columnpresentation.h"
#include "forms/tqdbformlistclientes.h"
#include "forms/tqdbformlistproductos.h"
#include "forms/windowclasses.h"
#include "platform/ui/windowsizes.h"
#include "shell/formmain.h"
#include "support/scripteddialogs.h"
#include "tools/windowclasses.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Must agree with the size written to the screen description in main; initTestCase compares the
// two.
const QRect kScreen(0, 0, 1366, 768);

// Column names a user must never read: those with a caption of their own, and every name that
// is no plain word (keys, joined words).
QSet<QString> rawColumnNames()
{
    // The path is a string literal supplied by the build. An unreadable file gives an empty set,
    // with which every caption would pass, so initTestCase insists on two known names.
    QFile file(QStringLiteral(QV_TABLES_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> names;
    // Matches a small letter followed by a capital, or an underscore: "NombreComercial" and
    // "ID_CLIENTES" match, while "Direccion" and "Nombre" do not.
    const QRegularExpression joined(QStringLiteral("[a-z][A-Z]|_"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Columns are the lines indented by at least two spaces; anything else, and comments
        // starting with #, is passed over.
        if (!line.startsWith(QLatin1String("  ")) || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // The first word of the line is the name, so "  Nombre TEXT" gives "Nombre".
        const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
        // A caption equal to the column name does not count, since the user would then rightly
        // read that very word.
        const bool captioned = qv::forms::hasCaption(name) && qv::forms::columnCaption(QString(), name) != name;
        if (captioned || name.contains(joined) || name == QLatin1String("TOTAL"))
            names.insert(name);
    }
    return names;
}

// Closes the list's editor with "Cancelar", its changes thrown away.
void discard(TQDBFormList &list)
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

// The part of a widget the user can see, in screen coordinates.
QRect shownRect(const QWidget *w)
{
    // visibleRegion is already cut by the parent widgets, so a half-scrolled button gives only the
    // half on view. It is empty for a widget scrolled out of sight, and checkWindow skips those
    // before asking.
    const QRect visible = w->visibleRegion().boundingRect();
    return QRect(w->mapToGlobal(visible.topLeft()), visible.size());
}

} // namespace

// Screenshots of the main window, an invoice list and the customer, product and sales-invoice
// editors on a 1366x768 screen; each checked for buttons off the screen and raw column names.
class tst_WindowsOnScreen : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<qv::test::FormsFixture> m_f;
    std::unique_ptr<TFormMain> m_main;
    // Filled once in initTestCase and only read afterwards.
    QSet<QString> m_raw;
    QString m_shots;

    void checkWindow(QWidget *window, const QString &shot);
    // Null when no tab is active. The callers' qobject_cast passes null through, so their QVERIFY
    // reports a list that did not open.
    QWidget *activeList() const
    {
        QMdiSubWindow *tab = m_main->tabHost()->activeSubWindow();
        return tab ? tab->widget() : nullptr;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindow();
    void invoiceList();
    void newsletterList();
    void customerEditor();
    void productEditor();
    void salesInvoiceEditor();
    // Qt Test runs the slots in the order declared. This one leaves a remembered size behind for
    // the customer editor, so it stands after the tests that look at editors in their own sizes.
    void editorRemembersItsSize();
    void ribbonCustomisation();
    void listHeadersShowTheirWholeCaptions();
};

void tst_WindowsOnScreen::initTestCase()
{
    // Has to precede the removal below: without test mode the path would lead to the user's real
    // configuration, and the user's own window sizes would be deleted.
    QStandardPaths::setTestModeEnabled(true);
    // Every run starts from the sizes the windows choose themselves.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/Quorvel/ventanas.ini"));
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    qv::tools::registerWindowClasses();
    // If the platform ignored the screen description, the checks against kScreen would measure the
    // wrong screen, so the run stops here.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen);
    m_raw = rawColumnNames();
    // One name for each way into the set: ID_CLIENTES by its underscore, Direccion only by having
    // a caption that differs from it.
    QVERIFY(m_raw.contains(QStringLiteral("ID_CLIENTES")));
    QVERIFY(m_raw.contains(QStringLiteral("Direccion")));
    // The environment variable chooses where the pictures go; without it they land beside the test
    // program.
    m_shots = qEnvironmentVariable("QV_SCREENSHOTS", QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    QDir().mkpath(m_shots);
}

// The company name is stored before the main window is created, so that its header can show it;
// mainWindow looks for that name.
void tst_WindowsOnScreen::init()
{
    m_f = std::make_unique<qv::test::FormsFixture>(QStringLiteral("sqlite"));
    m_f->setConfig({{QStringLiteral("NombreComercial"), QStringLiteral("Ferretería Ejemplo")}});
    m_main = std::make_unique<TFormMain>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

// Reverse of init: the main window must not outlive the fixture it was created on. Qt Test calls
// this after a failed test too.
void tst_WindowsOnScreen::cleanup()
{
    m_main.reset();
    m_f.reset();
}

// Takes the picture first, then checks the frame, the buttons and finally the texts. A failure
// ends only this function, so a caller that needs the outcome has to ask
// QTest::currentTestFailed().
void tst_WindowsOnScreen::checkWindow(QWidget *window, const QString &shot)
{
    QVERIFY(window && window->isVisible());
    // Gives layout and painting time to finish, so that the picture and the positions are the
    // final ones.
    QTest::qWait(50);
    QVERIFY2(window->grab().save(m_shots + QLatin1Char('/') + shot + QStringLiteral(".png")), qPrintable(m_shots));
    // frameGeometry includes the window's frame, so a title bar pushed above the screen fails as
    // well.
    QVERIFY2(kScreen.contains(window->frameGeometry()), qPrintable(shot));
    const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
    // Only the part on view is measured here. A button 100 pixels wide at x = 1300 would reach
    // pixel 1399, past the last one at 1365, and fail; one scrolled out of its area is skipped.
    for (const QAbstractButton *b : buttons) {
        if (!b->isVisible() || b->visibleRegion().isEmpty())
            continue;
        QVERIFY2(kScreen.contains(shownRect(b)), qPrintable(shot + QStringLiteral(": ") + b->objectName() + b->text()));
    }
    // The window's own buttons are whole, not scrolled away.
    for (const char *name : {"ButtonAceptar", "ButtonCancelar", "ButtonImprimir", "cxButtonExpedir"})
        if (const auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(name)); b && b->isVisible())
            QVERIFY2(b->visibleRegion().boundingRect() == b->rect() && kScreen.contains(shownRect(b)),
                     qPrintable(shot + QStringLiteral(": ") + b->objectName()));

    // Unlike the buttons' position check, this takes all visible widgets, including those scrolled
    // out of view. Hidden tabs and hidden grid columns are left out, as the user cannot read them.
    QStringList shown;
    for (const QLabel *l : window->findChildren<QLabel *>())
        if (l->isVisible())
            shown << l->text();
    for (const QAbstractButton *b : buttons)
        if (b->isVisible())
            shown << b->text();
    for (const QGroupBox *g : window->findChildren<QGroupBox *>())
        if (g->isVisible())
            shown << g->title();
    for (const QTabBar *t : window->findChildren<QTabBar *>())
        for (int i = 0; i < t->count(); ++i)
            if (t->isVisible() && t->isTabVisible(i))
                shown << t->tabText(i);
    int headers = 0;
    for (const QTableView *v : window->findChildren<QTableView *>()) {
        if (!v->isVisible() || !v->model())
            continue;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c)) {
                shown << v->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                ++headers;
            }
    }
    // Spaces at the ends and one final colon are dropped before the lookup, so a label
    // "Direccion:" is caught as "Direccion". The comparison is exact: "Dirección", with its
    // accent, passes.
    for (const QString &text : std::as_const(shown)) {
        QString bare = text.trimmed();
        if (bare.endsWith(QLatin1Char(':')))
            bare.chop(1);
        QVERIFY2(!m_raw.contains(bare), qPrintable(shot + QStringLiteral(" shows the column name ") + bare));
    }
}

void tst_WindowsOnScreen::mainWindow()
{
    // windowState is a set of flags and may also hold the active one, so only the maximised bit is
    // compared.
    QCOMPARE(m_main->windowState() & Qt::WindowMaximized, Qt::WindowMaximized);
    // The empty area shows the company's header, not a blank page.
    QVERIFY(m_main->configuredHeader()->isVisible());
    QVERIFY(m_main->findChild<QLabel *>(QStringLiteral("LabelEmpresa"))->text().contains(QStringLiteral("Ferretería")));
    checkWindow(m_main.get(), QStringLiteral("principal"));
}

void tst_WindowsOnScreen::ribbonCustomisation()
{
    qv::test::ScriptedDialogs dialogs;
    bool checked = false;
    // The function stands in for the dialog's own exec: it shows the dialog, checks it and returns
    // the result the caller will see. It has to be registered before the action is triggered,
    // which would otherwise block.
    dialogs.answerExec([&](QDialog *d) {
        d->show();
        if (QTest::qWaitForWindowExposed(d)) {
            checkWindow(d, QStringLiteral("cinta"));
            // Stays false if the dialog never opened, was not exposed or failed a check, so the
            // QVERIFY after the trigger covers all three.
            checked = !QTest::currentTestFailed();
        }
        return int(QDialog::Rejected);
    });
    m_main->action(QStringLiteral("ActionCustomBars"))->trigger();
    QVERIFY(checked);
}

void tst_WindowsOnScreen::invoiceList()
{
    // The invoice is stored before the list opens, so the picture shows a grid with a row in it.
    qv::test::addDocument(*m_f, QStringLiteral("INGRESOS"), QStringLiteral("F26-00001"), {{1, 2, 272.25}});
    m_main->action(QStringLiteral("ActionListIngresos"))->trigger();
    auto *list = qobject_cast<TQDBFormListIngresos *>(activeList());
    QVERIFY(list);
    // activeList has just found a tab, so the tab list is not empty and only a hidden company
    // header satisfies this.
    QVERIFY(!m_main->configuredHeader()->isVisible() || m_main->tabHost()->subWindowList().isEmpty());
    checkWindow(m_main.get(), QStringLiteral("facturas"));
}

// The send lease's columns are the run's own bookkeeping, no caption for a user.
void tst_WindowsOnScreen::newsletterList()
{
    // No particular class is expected; what counts is that checkWindow finds no raw name among the
    // visible headers, so the lease columns must be hidden.
    m_main->action(QStringLiteral("ActionListMailings"))->trigger();
    QVERIFY(activeList());
    checkWindow(m_main.get(), QStringLiteral("noticias"));
}

void tst_WindowsOnScreen::customerEditor()
{
    m_main->action(QStringLiteral("ActionListClientes"))->trigger();
    auto *list = qobject_cast<TQDBFormListClientes *>(activeList());
    QVERIFY(list);
    list->DataSetInsert1->trigger();
    // The editor is a window of its own, so it is checked against the screen separately from the
    // main window.
    checkWindow(list->pFormEdit, QStringLiteral("cliente"));
    discard(*list);
}

void tst_WindowsOnScreen::productEditor()
{
    m_main->action(QStringLiteral("ActionListProductos"))->trigger();
    auto *list = qobject_cast<TQDBFormListProductos *>(activeList());
    QVERIFY(list);
    list->DataSetInsert1->trigger();
    // The first product editor opens at a size its fields fit in.
    QVERIFY2(list->pFormEdit->width() >= 600 && list->pFormEdit->height() >= 400,
             qPrintable(QStringLiteral("%1x%2").arg(list->pFormEdit->width()).arg(list->pFormEdit->height())));
    checkWindow(list->pFormEdit, QStringLiteral("producto"));
    discard(*list);
}

void tst_WindowsOnScreen::salesInvoiceEditor()
{
    // Set before the editor opens, because a window takes its configuration when it is opened.
    m_f->setConfig({{QStringLiteral("ConRE"), true}});
    qv::test::addDocument(*m_f, QStringLiteral("INGRESOS"), QStringLiteral("BorrF-AAAAA"),
                          {{1, 2, 272.25}, {2, 1, 10}, {3, 3, 4.5, 10}});
    m_main->action(QStringLiteral("ActionListIngresos"))->trigger();
    auto *list = qobject_cast<TQDBFormListIngresos *>(activeList());
    QVERIFY(list);
    // Edit opens the record in focus, so the draft with its three lines has to be selected first.
    QVERIFY(qv::test::focusKey(*list, QStringLiteral("BorrF-AAAAA")));
    list->DataSetEdit1->trigger();
    QWidget *editor = list->pFormEdit;
    QVERIFY(editor->isVisible());
    // The lines show neither keys nor positions.
    auto *lines = editor->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
    QVERIFY(lines);
    QStringList columns;
    for (int c = 0; c < lines->model()->columnCount(); ++c)
        if (!lines->isColumnHidden(c))
            columns << lines->model()->headerData(c, Qt::Horizontal).toString();
    // The second condition matters: with no visible columns at all, the search for "Posición"
    // would succeed without proving anything. Keys are caught by checkWindow, through their raw
    // names.
    QVERIFY2(!columns.contains(QStringLiteral("Posición")) && !columns.isEmpty(), qPrintable(columns.join(u'|')));
    checkWindow(editor, QStringLiteral("factura"));
    discard(*list);
}

void tst_WindowsOnScreen::editorRemembersItsSize()
{
    m_main->action(QStringLiteral("ActionListClientes"))->trigger();
    auto *list = qobject_cast<TQDBFormListClientes *>(activeList());
    QVERIFY(list);
    list->DataSetInsert1->trigger();
    // An unlikely size, so that finding it again cannot be the editor's default by chance.
    list->pFormEdit->resize(1001, 601);
    // Cancelling drops the record but must still keep the size.
    discard(*list);
    QVERIFY(!list->pFormEdit->isVisible());
    // Another list's editor, made anew, opens at the size the user left.
    TQDBFormListClientes other;
    // A separate list with its own editor proves that the size was stored outside the first one,
    // whose editor object would remember it anyway.
    other.show();
    other.DataSetInsert1->trigger();
    QCOMPARE(other.pFormEdit->size(), QSize(1001, 601));
    discard(other);
}

void tst_WindowsOnScreen::listHeadersShowTheirWholeCaptions()
{
    m_main->action(QStringLiteral("ActionListClientes"))->trigger();
    auto *list = qobject_cast<TQDBFormListClientes *>(activeList());
    QVERIFY(list);
    const QHeaderView *header = list->cxGrid1ServerModeTableView1->horizontalHeader();
    // Columns may arrive a little after the list is shown, so this polls instead of checking once.
    // A header without sections would let the loop below pass with nothing examined.
    QTRY_VERIFY(header->count() > 0);
    QStringList clipped;
    // Gathers every narrow column before failing, so one message names them all, for example
    // "Nombre (80 < 95)": 80 pixels given, 95 needed.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
            clipped << QStringLiteral("%1 (%2 < %3)")
                           .arg(header->model()->headerData(c, Qt::Horizontal).toString())
                           .arg(header->sectionSize(c))
                           .arg(header->sectionSizeHint(c));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
}

// Written out by hand instead of using QTEST_MAIN, because the platform must be chosen before
// QApplication is constructed; setting it later has no effect.
int main(int argc, char **argv)
{
    // The smallest screen a shop's computer has, whatever the machine running the test.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "shop", "x": 0, "y": 0, "width": 1366, "height": 768,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing writes out what is still buffered, so QApplication finds the complete description
    // when it starts the platform.
    file.close();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(config).toLocal8Bit());
    // The temporary directory was declared earlier and is therefore destroyed after the
    // application, which keeps the description in place for the whole run.
    QApplication app(argc, argv);
    tst_WindowsOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsonscreen.moc"
