/*
 * Runs the real main window on a fresh SQLite fixture and works it as a user would, through ribbon
 * actions, shortcuts and closing. Lists are expected as tabs of the MDI area, dialogs as modal
 * windows answered by ScriptedDialogs, and small tools as top-level windows, so the helpers look
 * for a window in the place where it should appear. The fixture records alerts and calls to the
 * data module, which lets the tests check messages, mail and help without leaving the process.
 * Window classes are registered once; fixture and main window are built anew for each test row.
 */
#include "../forms/base/formstestkit.h"

#include "shell/formmain.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ui/ribbon.h"
#include "support/scripteddialogs.h"
#include "tools/windowclasses.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

// The main window's ribbon and the list windows it opens as tabs.
class tst_FormMain : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<qv::test::FormsFixture> m_f;
    // Declared after the fixture, so that it is destroyed first even when cleanup() has not run.
    std::unique_ptr<TFormMain> m_main;

    QList<QMdiSubWindow *> tabs() const { return m_main->tabHost()->subWindowList(); }
    // Searches top-level windows by object name. Hidden ones are passed over, so null can also
    // mean that the tool exists but is closed.
    QWidget *openToolWindow(const QString &name) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    // The list or child widget inside the active tab, not the QMdiSubWindow around it; null when
    // no tab is active.
    QWidget *activeWindow() const
    {
        QMdiSubWindow *tab = m_main->tabHost()->activeSubWindow();
        return tab ? tab->widget() : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Lists are opened by class name, so their classes must be registered before the first
        // action runs. Once per process is enough, hence here and not in init().
        qv::forms::registerWindowClasses();
        qv::documents::registerWindowClasses();
        qv::tools::registerWindowClasses();
    }

    void init()
    {
        // The fixture comes first because the main window works on its data from the moment it is
        // built; cleanup() takes them down in the reverse order.
        m_f = std::make_unique<qv::test::FormsFixture>(QStringLiteral("sqlite"));
        m_main = std::make_unique<TFormMain>();
        m_main->resize(1200, 800);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        // Key clicks reach the shortcuts when the window is exposed and active, so both are seen
        // to before a test starts.
        QApplication::setActiveWindow(m_main.get());
    }

    void cleanup()
    {
        m_main.reset();
        m_f.reset();
    }

    void ribbonDrawsItsTabsAndGroups()
    {
        qv::ui::Ribbon *ribbon = m_main->dxRibbon1;
        QVERIFY(ribbon->isVisible());
        QStringList captions;
        for (int i = 0; i < ribbon->tabCount(); ++i)
            captions << ribbon->tabCaption(i);
        QCOMPARE(captions, (QStringList{"Ventas", "Compras", "Utilidades", "Informes", "Sistema", "Extras", "Ayuda"}));
        QStringList groups;
        for (const qv::ui::RibbonGroup *g : ribbon->groups(0))
            groups << g->caption();
        // The space at the end of "Documentos " is part of the caption and is compared too.
        QCOMPARE(groups, (QStringList{"Archivos de venta", "Documentos ", "Calendario", "Documentación"}));
        QStringList items;
        for (const QAction *a : ribbon->groups(0).first()->actions())
            items << a->objectName();
        QCOMPARE(items, (QStringList{"ActionListProductos", "ActionListClientes"}));
        // The action carries the class name of the list it opens in its HelpKeyword property.
        QCOMPARE(m_main->action(QStringLiteral("ActionListClientes"))->property("HelpKeyword").toString(),
                 QStringLiteral("TQDBFormListClientes"));
        // The action exists but is hidden under the fixture's configuration.
        QVERIFY(!m_main->action(QStringLiteral("ActionSQL"))->isVisible());
    }

    void ribbonCaptionsFollowTheLanguage()
    {
        QString error;
        QVERIFY2(m_f->dm().OpenTranslations(&error), qPrintable(error));
        m_f->dm().SetLocalize(QStringLiteral("English"));
        // SetLocalize() chooses the language; this call then carries it over to the window that is
        // already open, both its actions and its ribbon tabs.
        m_f->dm().SetMainConfig(m_main.get(), true);
        QCOMPARE(m_main->action(QStringLiteral("ActionListClientes"))->text(), QStringLiteral("Customers"));
        QCOMPARE(m_main->dxRibbon1->tabCaption(0), QStringLiteral("Sales"));
    }

    void listActionOpensItsListAsATab_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("className");
        for (const char *row : {"ActionListClientes TQDBFormListClientes", "ActionListIngresos TQDBFormListIngresos",
                                "ActionListGastos TQDBFormListGastos", "ActionListProductos TQDBFormListProductos",
                                "ActionListPaises TQDBFormListPaises",
                                "ActionListMailings TQDBFormListMailings"}) {
            // The row's text serves as its name in the report and as its data: the part before the
            // space is the action, the part after it the class expected in the tab.
            const QStringList parts = QString::fromLatin1(row).split(QLatin1Char(' '));
            QTest::newRow(row) << parts.at(0) << parts.at(1);
        }
    }

    void listActionOpensItsListAsATab()
    {
        QFETCH(QString, action);
        QFETCH(QString, className);
        m_main->action(action)->trigger();
        QCOMPARE(tabs().size(), 1);
        QWidget *window = activeWindow();
        QVERIFY(window);
        QCOMPARE(QString::fromLatin1(window->metaObject()->className()), className);
        // Finding the model by name and seeing it open shows that the list reached its table, not
        // just that an empty window came up.
        auto *model = window->findChild<qv::data::PagedTableModel *>(QStringLiteral("dxServerModeFireDACDataSource1"));
        QVERIFY(model);
        QVERIFY(model->isOpen());
        QVERIFY(window->isVisible());
        QCOMPARE(m_f->alertCount(), 0);
    }

    void shortcutTwiceGivesOneTabBroughtToTheFront()
    {
        // F5 opens the customers and F2 the products. The second F5 must return to the first tab,
        // so the count stays at 2 and the active widget is the same pointer as before.
        QTest::keyClick(m_main.get(), Qt::Key_F5);
        QCOMPARE(tabs().size(), 1);
        QWidget *clientes = activeWindow();
        QTest::keyClick(m_main.get(), Qt::Key_F2);
        QCOMPARE(tabs().size(), 2);
        QCOMPARE(QString::fromLatin1(activeWindow()->metaObject()->className()), QStringLiteral("TQDBFormListProductos"));
        QTest::keyClick(m_main.get(), Qt::Key_F5);
        QCOMPARE(tabs().size(), 2);
        QCOMPARE(activeWindow(), clientes);
        // Any case of the class name finds the open tab.
        QCOMPARE(m_main->OpenFormByClassName(QStringLiteral("tqdbformlistclientes")), clientes);
        QCOMPARE(tabs().size(), 2);
        // The title has to match in full: "Client" is the start of "Clientes" but does not count
        // as open.
        QVERIFY(m_main->IsWindowOpened(QStringLiteral("Clientes")));
        QVERIFY(!m_main->IsWindowOpened(QStringLiteral("Client")));
    }

    void onlyTheActiveTabHasACloseButtonAndClosingFreesTheList()
    {
        m_main->action(QStringLiteral("ActionListClientes"))->trigger();
        m_main->action(QStringLiteral("ActionListPaises"))->trigger();
        auto *bar = m_main->tabHost()->findChild<QTabBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isMovable());
        // The style decides on which side of a tab the close button sits, so the right side is
        // tried first and then the left.
        const auto closeButton = [bar](int i) {
            QWidget *b = bar->tabButton(i, QTabBar::RightSide);
            return b ? b : bar->tabButton(i, QTabBar::LeftSide);
        };
        QVERIFY(closeButton(bar->currentIndex())->isVisible());
        // With two tabs, 1 minus the current index is the other one: current 1 gives 0. Opening a
        // third tab in this test would break the sum.
        QVERIFY(!closeButton(1 - bar->currentIndex())->isVisible());

        QPointer<QWidget> paises = activeWindow();
        m_main->tabHost()->activeSubWindow()->close();
        // Deletion may wait for the event loop, so the check is repeated until the QPointer has
        // become null.
        QTRY_VERIFY(paises.isNull());
        QCOMPARE(tabs().size(), 1);
    }

    void backupsWithoutTheirProgramSaySo()
    {
        // The test's own folder has no backup program beside it.
        m_main->action(QStringLiteral("ActionCrearCopia"))->trigger();
        // The message names the folder searched, which is where the test program itself lies, and
        // no tab may be opened beside it.
        QCOMPARE(m_f->lastAlert(), QStringLiteral("No se pueden hacer copias de seguridad: falta el programa de copias "
                                                  "\"qCopyData\" en la carpeta del programa (%1).")
                                       .arg(QCoreApplication::applicationDirPath()));
        QVERIFY(tabs().isEmpty());
    }

    void bulkProductUpdatesOpenTheirDialogsModally_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("VAT") << "ActionInformeActualizarIVA" << "TFormActualizarIVA";
        QTest::newRow("prices") << "ActionInformeActualizarPrecios" << "TFormActualizarPrecios";
        QTest::newRow("configuration") << "ActionEmpresas" << "TFormConfiguracion";
    }

    void bulkProductUpdatesOpenTheirDialogsModally()
    {
        QFETCH(QString, action);
        QFETCH(QString, dialogClass);
        qv::test::ScriptedDialogs dialogs;
        QString shown;
        // Takes the place of the dialog's own modal loop, which would otherwise wait for a user.
        // The handler notes the class and answers Rejected, so the dialog is left without being
        // accepted.
        dialogs.answerExec([&shown](QDialog *d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        // Compared before and after, so that an alert raised earlier does not fail the test.
        const QString before = m_f->lastAlert();
        m_main->action(action)->trigger();
        QCOMPARE(shown, dialogClass);
        QCOMPARE(m_f->lastAlert(), before);
        QVERIFY(tabs().isEmpty());
    }

    void companyHeaderFollowsTheSavedConfiguration()
    {
        m_f->setConfig({{QStringLiteral("NombreComercial"), QStringLiteral("Ferretería Antigua")}});
        // Puts the old name in the header first; without this, the new name below would not prove
        // that the header was refreshed.
        m_main->showConfiguredHeader();
        qv::test::ScriptedDialogs dialogs;
        // Changes the configuration while the dialog counts as open and then accepts it, as saving
        // in the real dialog would. The main window has to read the name again afterwards.
        dialogs.answerExec([this](QDialog *) {
            m_f->setConfig({{QStringLiteral("NombreComercial"), QStringLiteral("Ferretería Nueva")}});
            return int(QDialog::Accepted);
        });
        m_main->action(QStringLiteral("ActionEmpresas"))->trigger();
        QVERIFY(m_main->configuredHeader()->isVisible());
        QCOMPARE(m_main->findChild<QLabel *>(QStringLiteral("LabelEmpresa"))->text(), QStringLiteral("Ferretería Nueva"));
    }

    // An unknown class must give null and an alert to the user, and leave no empty tab behind.
    void unknownClassNameOpensNothing()
    {
        QVERIFY(!m_main->OpenFormByClassName(QStringLiteral("TQDBFormListNoExiste")));
        QVERIFY(m_f->lastAlert().contains(QStringLiteral("no disponible")));
        QVERIFY(tabs().isEmpty());
    }

    void copyPutsTheFocusedCellOnTheClipboard()
    {
        // Inserted before the list is opened, so the row is there when the model loads.
        m_f->exec(QStringLiteral("INSERT INTO PAISES (ID_PAISES, Nombre) VALUES ('ZZ', 'Zembla')"));
        m_main->action(QStringLiteral("ActionListPaises"))->trigger();
        auto *grid = activeWindow()->findChild<QTableView *>(QStringLiteral("cxGrid1ServerModeTableView1"));
        QVERIFY(qv::test::focusKey(*qobject_cast<TQDBFormList *>(activeWindow()), QStringLiteral("ZZ")));
        auto *model = qobject_cast<qv::data::PagedTableModel *>(grid->model());
        // focusKey() settles the row; the current cell is then moved along it to the Nombre
        // column. Copying must give "Zembla", the focused cell, and not the key "ZZ" or the whole
        // row.
        grid->setCurrentIndex(model->index(grid->currentIndex().row(), model->columnOf(QStringLiteral("Nombre"))));
        // Emptied first, so that text left from before cannot make the comparison pass.
        QApplication::clipboard()->clear();
        m_main->action(QStringLiteral("ActionCopiar"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Zembla"));
    }

    void f1OpensTheHelpFileOnce()
    {
        QTest::keyClick(m_main.get(), Qt::Key_F1);
        QVERIFY(m_f->dm().calls.filter(QStringLiteral("OpenUrl")).isEmpty()); // no help file: nothing happens
        // An empty file will do, since the test looks at the address that is opened and not at the
        // contents.
        QFile help(m_f->dataFolder() + QStringLiteral("/Ayuda.pdf"));
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        m_main->action(QStringLiteral("ActionListClientes"))->trigger();
        // Sent to whatever has the focus, normally something within the list, to show that F1
        // works from there too; the main window is the fallback when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get(), Qt::Key_F1);
        // The whole filtered list is compared, so a second opening of the same file would fail as
        // well.
        QCOMPARE(m_f->dm().calls.filter(QStringLiteral("OpenUrl")),
                 QStringList{QStringLiteral("OpenUrl ") + QUrl::fromLocalFile(help.fileName()).toString(QUrl::FullyEncoded)});
    }

    void showChildOrModalKeepsTabsAndFreesDialogs()
    {
        qv::test::ScriptedDialogs dialogs;
        QString shownModally;
        dialogs.answerExec([&shownModally](QDialog *d) {
            shownModally = d->objectName();
            return int(QDialog::Accepted);
        });
        // The QPointer turns null when the dialog is destroyed, which shows that
        // ShowChildOrModal() frees a dialog once it has been answered. The test must not delete it
        // again.
        QPointer<QDialog> dialog = new QDialog(m_main.get());
        dialog->setObjectName(QStringLiteral("FormCalculo"));
        m_main->ShowChildOrModal(dialog);
        QCOMPARE(shownModally, QStringLiteral("FormCalculo"));
        QVERIFY(dialog.isNull());

        auto *child = new QWidget;
        child->setWindowTitle(QStringLiteral("Navegador"));
        // With this property set, a plain widget is taken in as a tab instead of being run as a
        // dialog, and it is then found by its window title.
        child->setProperty("qvTabbedChild", true);
        m_main->ShowChildOrModal(child);
        QCOMPARE(activeWindow(), child);
        QVERIFY(m_main->IsWindowOpened(QStringLiteral("Navegador")));
    }

    void mailGoesToTheFocusedRowsAddress()
    {
        m_main->action(QStringLiteral("ActionEmail"))->trigger();
        // Nothing comes before the bar: without a list open, the mail starts with no recipient.
        QVERIFY(m_f->dm().calls.last().startsWith(QStringLiteral("SendEmail |")));
        m_f->exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES ('0001', 'Ana', 'ana@example.com')"));
        m_main->action(QStringLiteral("ActionListClientes"))->trigger();
        QVERIFY(qv::test::focusKey(*qobject_cast<TQDBFormList *>(activeWindow()), QStringLiteral("0001")));
        m_main->action(QStringLiteral("ActionEmail"))->trigger();
        // The address comes from the Email column of the focused customer and now stands before
        // the bar.
        QVERIFY(m_f->dm().calls.last().startsWith(QStringLiteral("SendEmail ana@example.com|")));
    }

    void notesAtClose_data()
    {
        QTest::addColumn<QByteArray>("notes"); // empty: no file
        QTest::addColumn<int>("answer");       // 0: no question asked
        QTest::addColumn<bool>("closes");
        QTest::newRow("no notes file") << QByteArray() << 0 << true;
        // The file exists but holds no more than a paragraph mark, so it counts as empty and the
        // user is not asked.
        QTest::newRow("empty notes") << QByteArray("{\\rtf1\\ansi \\par }") << 0 << true;
        QTest::newRow("notes, no review") << QByteArray("{\\rtf1\\ansi Llamar a Ana\\par }") << int(QMessageBox::No) << true;
        // Cancel closes the window just as No does; of the three answers, Yes alone keeps it open.
        QTest::newRow("notes, cancel") << QByteArray("{\\rtf1\\ansi Llamar a Ana\\par }") << int(QMessageBox::Cancel) << true;
        QTest::newRow("notes, review") << QByteArray("{\\rtf1\\ansi Llamar a Ana\\par }") << int(QMessageBox::Yes) << false;
    }

    void notesAtClose()
    {
        QFETCH(QByteArray, notes);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        if (!notes.isEmpty()) {
            // The file object goes out of scope at the end of this block, which flushes and closes
            // it before close() has the notes read.
            QFile file(m_f->dataFolder() + QStringLiteral("/qnotas.rtf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(notes);
        }
        qv::test::ScriptedDialogs dialogs;
        // An answer is queued just for the rows that expect the question. pending() being 0
        // afterwards proves that the question was asked and the answer used up.
        if (answer)
            dialogs.answerMessage(QMessageBox::StandardButton(answer));
        QCOMPARE(m_main->close(), closes);
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(m_main->isVisible(), !closes);
        // Reviewing opens the notepad on the notes, beside the main window.
        if (!closes) {
            QWidget *notepad = openToolWindow(QStringLiteral("FormQNotesMain"));
            QVERIFY(notepad);
            QVERIFY(notepad->findChild<QTextEdit *>(QStringLiteral("RichEdit"))->toPlainText().contains(QStringLiteral("Llamar a Ana")));
            // Deleted by hand so that it is gone before later tests look for a notepad with the
            // same object name.
            delete notepad;
        }
    }

    void toolsOpenAsWindowsOfTheirOwn_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("notepad") << "ActionNotas" << "FormQNotesMain";
        QTest::newRow("calculator") << "ActionCalculadora" << "FormCalculadora";
        QTest::newRow("calendar") << "ActionCalendario" << "FormCalendario";
    }

    void toolsOpenAsWindowsOfTheirOwn()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        m_main->action(action)->trigger();
        QPointer<QWidget> tool = openToolWindow(window);
        QVERIFY(tool);
        // A window in its own right, not one embedded in the tab area; the empty tab list below
        // confirms it from the other side.
        QVERIFY(tool->isWindow());
        QVERIFY(tool->isVisible());
        QVERIFY(tabs().isEmpty());
        QCOMPARE(m_f->lastAlert(), QString());
        tool->close();
        // Closing a tool must destroy it and not just hide it; the check is repeated because the
        // deletion may come through the event loop.
        QTRY_VERIFY(tool.isNull());
    }

    void backgroundPictureFillsTheTabArea()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG"));
        // Bytes that are no picture are refused with false, and the background stays without a
        // pixmap.
        QVERIFY(!m_main->SetBackgroundPicture("not a picture"));
        QVERIFY(m_main->backgroundPicture()->pixmap().isNull());
        QVERIFY(m_main->SetBackgroundPicture(jpeg));
        // The pixmap keeps the size of the 8 by 8 source; it is not scaled up to the 1200 by 800
        // window when stored.
        QCOMPARE(m_main->backgroundPicture()->pixmap().size(), QSize(8, 8));
    }
};

QTEST_MAIN(tst_FormMain)
#include "tst_formmain.moc"
