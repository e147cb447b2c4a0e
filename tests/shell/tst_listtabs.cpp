/*
 * Works the customers list as a tab of the main window and checks what it keeps between runs. The
 * program plays two parts: started normally it runs the tests, and started by
 * whatTheUserSetSurvivesQuitting with a data folder in its environment it becomes the next day's
 * run. That second process opens the list, prints its arrangement to standard output, may clear
 * the filter, and quits. The parent compares the printed lines in order, so the text made by
 * arrangement is the contract between the two.
 */
#include "../forms/base/formstestkit.h"

#include "documents/windowclasses.h"
#include "forms/base/listfilterbar.h"
#include "forms/windowclasses.h"
#include "platform/data/connection.h"
#include "platform/data/pagedtablemodel.h"
#include "shell/formmain.h"
#include "shell/startup.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Set in the environment of a second run of this program: the data folder it starts in.
constexpr const char *kNextRun = "QV_LISTTABS_NEXT_RUN";
// Set too when that run removes the customers' filter before it quits.
constexpr const char *kClearFilter = "QV_LISTTABS_CLEAR_FILTER";

// Goes through the ribbon's action, as a user would, and takes whichever tab is active afterwards.
// Null when there is no tab or it holds another kind of window.
TQDBFormList *openCustomers(TFormMain &main)
{
    main.action(u"ActionListClientes"_s)->trigger();
    QMdiSubWindow *tab = main.tabHost()->activeSubWindow();
    return tab ? qobject_cast<TQDBFormList *>(tab->widget()) : nullptr;
}

// Gives the column's logical index, which stays the same when the user drags columns about.
int column(const TQDBFormList &list, const QString &field)
{
    return list.dxServerModeFireDACDataSource1->columnOf(field);
}

// What the customers list shows as the user arranged it, one fact a line.
QStringList arrangement(const TQDBFormList &list)
{
    const QTableView *view = list.cxGrid1ServerModeTableView1;
    const QHeaderView *header = view->horizontalHeader();
    QStringList hidden;
    QStringList order;
    const QStringList fields = list.dxServerModeFireDACDataSource1->fieldNames();
    // Walks the columns as they appear from left to right, so the first entry of `order` is the
    // leftmost shown column, whatever its place in the table.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        (view->isColumnHidden(logical) ? hidden : order) << fields.value(logical);
    }
    // The order and wording of these lines must match the expected list in
    // whatTheUserSetSurvivesQuitting.
    return {u"hidden: "_s + hidden.join(u','), u"first: "_s + order.value(0),
            u"width of Ciudad: "_s + QString::number(view->columnWidth(column(list, u"Ciudad"_s))),
            u"filter: "_s + list.gridFilter().description(),
            u"rows: "_s + QString::number(list.dxServerModeFireDACDataSource1->recordCount())};
}

// The next day: the program started again on the same data folder, the customers list opened
// and its arrangement written out; with kClearFilter its filter is removed; then the program quits.
int nextRun(const QString &folder)
{
    // This path leaves main before the test object exists, so initTestCase cannot do the
    // registration for it.
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    qv::test::ScriptedDialogs dialogs;
    // Queued before the start, since nobody is there to answer a message box in this process.
    for (int i = 0; i < 4; ++i)
        dialogs.answerMessage(QMessageBox::Ok);
    qv::shell::Startup::Outcome run = qv::shell::Startup::start(folder);
    if (!run.formMain) {
        // The reason goes to standard error, because standard output is compared line by line.
        // Exit code 2 means no start, 3 no list and 4 a window still open after quitting; the
        // parent takes anything but 0 as failure.
        std::fprintf(stderr, "no start: %s\n", qPrintable(run.error));
        return 2;
    }
    TQDBFormList *list = openCustomers(*run.formMain);
    if (!list)
        return 3;
    for (const QString &line : arrangement(*list))
        std::printf("%s\n", line.toUtf8().constData());
    // Comes after the printing, so the output shows what the previous run left and the removal is
    // seen only by the run after this one.
    if (qEnvironmentVariableIsSet(kClearFilter))
        list->cxGrid1FilterBox->ButtonQuitarFiltro->click();
    run.formMain->action(u"ActionSalir"_s)->trigger();
    std::fflush(stdout);
    return run.formMain->isVisible() ? 4 : 0;
}

} // namespace

// The lists as tabs of the main window, as a user works them: Escape, Enter in the filter, the
// column chooser, and what a list keeps from one run of the program to the next.
class tst_ListTabs : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<qv::test::FormsFixture> m_f;
    std::unique_ptr<TFormMain> m_main;

    QList<QMdiSubWindow *> tabs() const { return m_main->tabHost()->subWindowList(); }
    void addCustomers()
    {
        // Two of the three customers live in Cádiz, so a filter on that city must leave 2 rows.
        // The city is decoded as UTF-8 because of its accent.
        for (const auto &[key, city] : {std::pair{"0001", "Cádiz"}, std::pair{"0002", "Sevilla"}, std::pair{"0003", "Cádiz"}})
            m_f->exec(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad) VALUES (:k, :n, :c)"_s,
                      QVariantMap{{u"k"_s, QString::fromLatin1(key)}, {u"n"_s, QString(u"Cliente "_s + QString::fromLatin1(key))},
                                  {u"c"_s, QString::fromUtf8(city)}});
    }
    // What the next run of the program, on `folder`, shows of the customers list.
    static QStringList nextRunShows(const QString &folder, bool clearFilter)
    {
        QProcess next;
        // Starts from the parent's environment, so the child keeps the same platform settings and
        // gains only the variables that select its part.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kNextRun), folder);
        if (clearFilter)
            env.insert(QString::fromLatin1(kClearFilter), u"1"_s);
        next.setProcessEnvironment(env);
        next.start(QCoreApplication::applicationFilePath(), {});
        // A failed run is returned as a one-line list, so the caller's comparison prints the exit
        // code and the error text.
        if (!next.waitForFinished(120000) || next.exitCode() != 0)
            return {u"failed (%1): "_s.arg(next.exitCode()) + QString::fromUtf8(next.readAllStandardError())};
        // Drops the empty piece after the last line break. The line for a removed filter still
        // reads "filter: " and so is kept.
        return QString::fromUtf8(next.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        qv::forms::registerWindowClasses();
        qv::documents::registerWindowClasses();
    }

    void init()
    {
        m_f = std::make_unique<qv::test::FormsFixture>(u"sqlite"_s);
        addCustomers();
        m_main = std::make_unique<TFormMain>();
        m_main->resize(1200, 800);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        // Focus checks and key handling depend on the window being active, which the offscreen
        // platform does not arrange by itself.
        QApplication::setActiveWindow(m_main.get());
    }

    void cleanup()
    {
        m_main.reset();
        m_f.reset();
    }

    void escapeClosesTheTabWithItsList()
    {
        // The QPointer turns null when the list is destroyed, which is how the test tells a
        // deleted list from a merely closed one.
        QPointer<TQDBFormList> list = openCustomers(*m_main);
        QVERIFY(list);
        list->cxGrid1ServerModeTableView1->setFocus();
        QTest::keyClick(list->cxGrid1ServerModeTableView1, Qt::Key_Escape);
        // Retried, because the destruction may only happen once the event loop runs.
        QTRY_VERIFY(list.isNull());
        QVERIFY(tabs().isEmpty());
        // The ribbon opens the list again in one tab.
        QVERIFY(openCustomers(*m_main));
        QCOMPARE(tabs().size(), 1);
        QVERIFY(tabs().first()->widget());
    }

    void escapeThatClosesAFilterDropDownKeepsTheList_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::newRow("column") << u"ComboFiltroCampo"_s;
        QTest::newRow("comparison") << u"ComboFiltroOperador"_s;
    }

    void escapeThatClosesAFilterDropDownKeepsTheList()
    {
        QFETCH(QString, combo);
        QPointer<TQDBFormList> list = openCustomers(*m_main);
        QVERIFY(list);
        auto *box = list->cxGrid1FilterBox->findChild<QComboBox *>(combo);
        box->setFocus();
        box->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popup = QApplication::activePopupWidget();
        // The key goes to the widget inside the drop-down that has the focus, or to the drop-down
        // itself when none has.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Lets any pending close or deletion take effect, so that a list about to vanish is not
        // mistaken for one that stayed.
        QCoreApplication::processEvents();
        QVERIFY(list);
        QCOMPARE(tabs().size(), 1);
        QVERIFY(list->isVisible());
        // The next Escape means the list (the offscreen platform leaves activating the window to us).
        QApplication::setActiveWindow(m_main.get());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(list.isNull());
        QVERIFY(tabs().isEmpty());
    }

    void enterInTheFilterValueAppliesTheFilter()
    {
        TQDBFormList *list = openCustomers(*m_main);
        QVERIFY(list);
        qv::forms::ListFilterBar *bar = list->cxGrid1FilterBox;
        // The field is found by its stored data and the comparison by the text shown.
        bar->ComboFiltroCampo->setCurrentIndex(bar->ComboFiltroCampo->findData(u"Ciudad"_s));
        bar->ComboFiltroOperador->setCurrentIndex(bar->ComboFiltroOperador->findText(u"contiene"_s));
        bar->EditFiltroValor->setText(u"cadiz"_s);
        bar->EditFiltroValor->setFocus();
        QCOMPARE(QApplication::focusWidget(), bar->EditFiltroValor);
        QTest::keyClick(bar->EditFiltroValor, Qt::Key_Return);
        QCOMPARE(list->gridFilter().description(), u"Ciudad contiene «cadiz»"_s);
        // The value is typed without the accent and in small letters, yet both Cádiz rows match.
        QCOMPARE(list->dxServerModeFireDACDataSource1->recordCount(), 2);
        // No editor opened on the way.
        QVERIFY(!list->pFormEdit || !list->pFormEdit->isVisible());
    }

    void columnChooserStaysOpenWhileColumnsAreTicked()
    {
        TQDBFormList *list = openCustomers(*m_main);
        QVERIFY(list);
        QHeaderView *header = list->cxGrid1ServerModeTableView1->horizontalHeader();
        // A point two pixels inside the first header section, so the menu belongs to a definite
        // column.
        list->showColumnMenu(QPoint(header->sectionViewportPosition(0) + 2, 2));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = list->findChild<QMenu *>(u"cxGridPopupMenu1"_s)) && menu->isVisible());
        auto *chooser = menu->findChild<QMenu *>(u"MenuColumnas"_s);
        QVERIFY(chooser);
        // Opened at the right edge of its entry in the parent menu, while that menu stays open as
        // it would for a user.
        chooser->popup(menu->mapToGlobal(menu->actionGeometry(chooser->menuAction()).topRight()));
        QTRY_VERIFY(chooser->isVisible());
        const auto tick = [&](const QString &field) {
            QAction *entry = chooser->findChild<QAction *>(u"Columna"_s + field);
            QVERIFY(entry);
            QVERIFY(entry->isChecked());
            // A real mouse click and not trigger(), because a click normally closes a menu, and
            // staying open is what is being tested.
            QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->actionGeometry(entry).center());
            QVERIFY(!entry->isChecked());
        };
        tick(u"Email"_s);
        QVERIFY(chooser->isVisible());
        QVERIFY(menu->isVisible());
        tick(u"Ciudad"_s);
        QVERIFY(chooser->isVisible());
        QVERIFY(list->cxGrid1ServerModeTableView1->isColumnHidden(column(*list, u"Email"_s)));
        QVERIFY(list->cxGrid1ServerModeTableView1->isColumnHidden(column(*list, u"Ciudad"_s)));
        QTest::keyClick(chooser, Qt::Key_Escape);
        QTRY_VERIFY(!chooser->isVisible());
    }

    void lastShownColumnStaysShown()
    {
        TQDBFormList *list = openCustomers(*m_main);
        QVERIFY(list);
        QTableView *view = list->cxGrid1ServerModeTableView1;
        QHeaderView *header = view->horizontalHeader();
        const int keep = column(*list, u"Nombre"_s);
        // Leaves only Nombre and Ciudad shown, so that hiding Ciudad through the chooser brings
        // the list down to its last column.
        for (int c = 0; c < header->count(); ++c)
            if (c != keep && c != column(*list, u"Ciudad"_s))
                view->setColumnHidden(c, true);
        // Opened over Nombre, so the hide command of this menu is aimed at the column that must
        // stay.
        list->showColumnMenu(QPoint(header->sectionViewportPosition(keep) + 2, 2));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = list->findChild<QMenu *>(u"cxGridPopupMenu1"_s)) && menu->isVisible());
        auto *chooser = menu->findChild<QMenu *>(u"MenuColumnas"_s);
        chooser->findChild<QAction *>(u"ColumnaCiudad"_s)->trigger();
        // Nombre is the one column left: the chooser and the header's menu keep it.
        QVERIFY(!chooser->findChild<QAction *>(u"ColumnaNombre"_s)->isEnabled());
        // Triggered all the same: whatever state the entry is in, the column may not disappear.
        menu->findChild<QAction *>(u"ActionOcultarColumna"_s)->trigger();
        QVERIFY(!view->isColumnHidden(keep));
        menu->close();
    }

    void whatTheUserSetSurvivesQuitting()
    {
        // Drops the window and fixture made by init, since this test starts the whole program on a
        // folder of its own.
        cleanup();
        // Declared outside the block, because both later runs need the folder after the first has
        // ended.
        QTemporaryDir folder;
        {
            qv::test::ScriptedDialogs dialogs;
            for (int i = 0; i < 4; ++i)
                dialogs.answerMessage(QMessageBox::Ok);
            // The block ends this run before another process starts on the same folder.
            qv::shell::Startup::Outcome run = qv::shell::Startup::start(folder.path());
            QVERIFY2(run.formMain, qPrintable(run.error));
            for (const auto &[key, city] : {std::pair{"0001", "Cádiz"}, std::pair{"0002", "Sevilla"}, std::pair{"0003", "Cádiz"}})
                run.dataModule->Connection->execSQL(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad) VALUES (:k, :k, :c)"_s,
                                                    QVariantMap{{u"k"_s, QString::fromLatin1(key)}, {u"c"_s, QString::fromUtf8(city)}});
            TQDBFormList *list = openCustomers(*run.formMain);
            QVERIFY(list);
            QTableView *view = list->cxGrid1ServerModeTableView1;
            view->setColumnHidden(column(*list, u"Email"_s), true);
            QHeaderView *header = view->horizontalHeader();
            // Moves by visual position, while the width below is set by logical column, so the
            // order of the two steps does not matter.
            header->moveSection(header->visualIndex(column(*list, u"Ciudad"_s)), 0);
            view->setColumnWidth(column(*list, u"Ciudad"_s), 233);
            qv::forms::ListFilterBar *bar = list->cxGrid1FilterBox;
            bar->ComboFiltroCampo->setCurrentIndex(bar->ComboFiltroCampo->findData(u"Ciudad"_s));
            bar->ComboFiltroOperador->setCurrentIndex(bar->ComboFiltroOperador->findText(u"contiene"_s));
            bar->EditFiltroValor->setText(u"cadiz"_s);
            bar->ButtonFiltrar->click();
            QCOMPARE(list->dxServerModeFireDACDataSource1->recordCount(), 2);
            // The user quits with the list open.
            run.formMain->action(u"ActionSalir"_s)->trigger();
            QVERIFY(!run.formMain->isVisible());
        }
        const QStringList expected = {u"hidden: Email"_s, u"first: Ciudad"_s, u"width of Ciudad: 233"_s,
                                      u"filter: Ciudad contiene «cadiz»"_s, u"rows: 2"_s};
        // The next day the list is as it was left; the user removes the filter and quits.
        QCOMPARE(nextRunShows(folder.path(), true), expected);
        // The day after, the filter stays removed.
        QCOMPARE(nextRunShows(folder.path(), false),
                 (QStringList{expected.at(0), expected.at(1), expected.at(2), u"filter: "_s, u"rows: 3"_s}));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Decided before the test object is made. Both parts need the QApplication above, since both
    // open windows.
    if (const QString folder = qEnvironmentVariable(kNextRun); !folder.isEmpty())
        return nextRun(folder);
    tst_ListTabs test;
    // QTEST_MAIN would do this by itself; a hand-written main has to record the source path so
    // that test data can be found.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listtabs.moc"
