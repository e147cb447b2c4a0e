/*
 * Builds a real main window over a fixture's sqlite database and checks what the ribbon shows,
 * what ribbon.ini keeps and when scheduled commands run. A test first adds COMANDOS rows or writes
 * ribbon.ini where it needs them, then calls showMain, since the window is expected to have taken
 * both up once it is shown. Customisation goes through the real dialog, driven by a script and
 * closed by a named button. Persistence is checked by closing the window and building another over
 * the same fixture, and time is a member the tests move by hand.
 */
#include "../forms/base/formstestkit.h"

#include "platform/data/connection.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/ribboncustomizer.h"
#include "shell/commandschedule.h"
#include "shell/formmain.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
// One flat colour over the whole picture, so a pixel sampled in the middle is red at whatever size
// the icon is drawn. The same bytes are compared with the file written to the data folder.
const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>)";
}

// The main window's first show (user commands, ribbon layout) and its timers.
class tst_FormMainFirstShow : public QObject
{
    Q_OBJECT
private:
    // Declared before the window, so that even plain member destruction, which runs in reverse
    // order, takes the window down first.
    std::unique_ptr<qv::test::FormsFixture> m_f;
    std::unique_ptr<TFormMain> m_main;
    // The window reads this through the clock set in showMain. Tests move it forward and call the
    // timer's handler themselves, so minutes pass without waiting.
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 7));

    // The default icon is a typed null, which binds as a NULL byte array and stands for a command
    // without a picture. Cron left out is null too, so such a command has no schedule.
    void addCommand(const QString &nombre, const QString &etiqueta, const QVariant &cron = {},
                    const QVariant &icono = QVariant(QMetaType(QMetaType::QByteArray)))
    {
        m_f->exec(u"INSERT INTO COMANDOS (Nombre, Etiqueta, Script, VistaPrevia, Cron, Icono) "
                  "VALUES (:n, :e, 'VISITAS.qdb', 0, :c, :i)"_s,
                  {{u"n"_s, nombre}, {u"e"_s, etiqueta}, {u"c"_s, cron}, {u"i"_s, icono}});
    }
    // Also used to start a second window over the same fixture. The caller resets m_main first, so
    // that two windows never share the data folder at once.
    void showMain()
    {
        m_main = std::make_unique<TFormMain>();
        // Set before the show, so that whatever the window times from then on is measured with
        // m_now and not the real clock.
        m_main->setClock([this] { return m_now; });
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    QString ribbonIni() const { return m_f->dataFolder() + u"/ribbon.ini"_s; }
    // A file that cannot be opened and an empty file both give an empty array.
    QByteArray ribbonIniBytes() const
    {
        QFile f(ribbonIni());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns object names in the group's own order, so comparing with a list checks position as
    // well as membership. Actions that are invisible count too, and the group must exist.
    QStringList groupCommands(const QString &group) const
    {
        QStringList names;
        for (const QAction *a : m_main->dxRibbon1->findChild<qv::ui::RibbonGroup *>(group)->actions())
            names << a->objectName();
        return names;
    }
    // Runs the customisation dialog through `steps`, then presses the button named `close`.
    void customise(const std::function<void(qv::ui::RibbonCustomizer &)> &steps, const QString &close = u"ButtonAceptar"_s)
    {
        // Answers the dialog from inside its exec, so triggering the action returns instead of
        // waiting for a user.
        qv::test::ScriptedDialogs dialogs;
        // Set inside the handler and checked after the trigger, because a trigger that opened no
        // dialog at all would otherwise pass unnoticed.
        bool shown = false;
        dialogs.answerExec([&](QDialog *d) {
            auto *customizer = qobject_cast<qv::ui::RibbonCustomizer *>(d);
            shown = customizer != nullptr;
            if (!customizer)
                return int(QDialog::Rejected);
            // The steps work on the open dialog, before a button closes it. What they changed
            // reaches the ribbon only if that button accepts.
            steps(*customizer);
            customizer->findChild<QPushButton *>(close)->click();
            // Read after the click, so the caller of exec gets the outcome the button produced:
            // accepted for the default button, rejected for ButtonCancelar.
            return customizer->result();
        });
        m_main->action(u"ActionCustomBars"_s)->trigger();
        QVERIFY(shown);
    }
    // Searches pages, groups and commands alike by exact caption, at any depth. Where a caption
    // occurs more than once the first match is taken: Productos, for instance, ships in both
    // dxRibbon1Group1 and dxRibbon1Group5.
    static QTreeWidgetItem *ribbonItem(const qv::ui::RibbonCustomizer &d, const QString &caption)
    {
        const QList<QTreeWidgetItem *> found = d.ribbonTree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Makes the item current, which is what the dialog's buttons and the move menu then act on, so
    // it comes before press or moveTo.
    static void select(qv::ui::RibbonCustomizer &d, const QString &caption)
    {
        QTreeWidgetItem *item = ribbonItem(d, caption);
        QVERIFY2(item, qPrintable(caption));
        d.ribbonTree()->setCurrentItem(item);
    }
    // The enabled check matters because click() on a disabled button silently does nothing, and
    // the failure would only surface later as a wrong ribbon.
    static void press(qv::ui::RibbonCustomizer &d, const QString &button)
    {
        QPushButton *b = d.findChild<QPushButton *>(button);
        QVERIFY(b->isEnabled());
        b->click();
    }
    // Menu entries are found by the group's object name, not its caption. Triggering an entry
    // directly bypasses ButtonMover, so the button's state is checked separately to prove that a
    // user could have opened the menu.
    static void moveTo(qv::ui::RibbonCustomizer &d, const QString &group)
    {
        QAction *entry = d.moveMenu()->findChild<QAction *>(group);
        QVERIFY(entry);
        QVERIFY(d.findChild<QPushButton *>(u"ButtonMover"_s)->isEnabled());
        entry->trigger();
    }

private slots:
    void init() { m_f = std::make_unique<qv::test::FormsFixture>(u"sqlite"_s); }
    // The window goes before the fixture, which holds the data module it works with.
    void cleanup()
    {
        m_main.reset();
        m_f.reset();
    }

    // Three rows cover the cases: a usable name with a picture, a usable name without one, and a
    // name with path characters in it.
    void commandsBecomeGovernedActionsWithButtons()
    {
        addCommand(u"Visitas"_s, u"Visitas comerciales"_s, {}, kSvg);
        addCommand(u"SinIcono"_s, u"Sin icono"_s);
        addCommand(u"../fuera"_s, u"Fuera"_s, {}, kSvg);
        showMain();
        QAction *visitas = m_main->action(u"Visitas"_s);
        QVERIFY(visitas);
        QCOMPARE(visitas->text(), u"Visitas comerciales"_s);
        // Tag 1 is the mark of an action governed by user rights; the rights tests put the same
        // value on a command they make by hand.
        QCOMPARE(visitas->property("Tag").toInt(), 1);
        QVERIFY(!visitas->icon().isNull());
        // The centre of a 32 by 32 rendering. An icon can be non-null and still draw nothing, so
        // the colour is what proves the SVG was rendered.
        QCOMPARE(visitas->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
        QFile svg(m_f->dataFolder() + u"/Visitas.svg"_s);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QCOMPARE(svg.readAll(), kSvg);
        auto *button = m_main->dxRibbon1->findChild<QToolButton *>(u"Visitas"_s);
        QVERIFY(button);
        // The button carries the action itself, so text, icon, visibility and enabled state follow
        // the action without further code.
        QCOMPARE(button->defaultAction(), visitas);
        // The group a user command lands in when the layout says nothing about it.
        QCOMPARE(button->parentWidget()->objectName(), u"dxRibbonGroupComandos"_s);
        // No picture is no picture, not an error.
        QVERIFY(m_main->action(u"SinIcono"_s)->icon().isNull());
        QVERIFY(!QFile::exists(m_f->dataFolder() + u"/SinIcono.svg"_s));
        // A name that is no component name never becomes an action or a file.
        QVERIFY(!m_main->action(u"../fuera"_s));
        // Pasted into a path, this name would put the file beside the data folder and not in it.
        QVERIFY(!QFile::exists(m_f->dataFolder() + u"/../fuera.svg"_s));
        QVERIFY(m_f->lastAlert().contains(u"../fuera"_s));
        // The command's action runs the command through the data module.
        QSignalSpy requested(&m_f->dm(), &TDataModuleMain::userCommandRequested);
        // The row names a script, but what is checked is the request the data module emits, which
        // carries the command's name.
        visitas->trigger();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), u"Visitas"_s);
    }

    void layoutPlacesButtonsAndAReadOnlyFileStaysAsItIs()
    {
        addCommand(u"Visitas"_s, u"Visitas"_s);
        {
            // The inner block closes the file, so its content is on disk before the permissions
            // change and the window reads it.
            QFile ini(ribbonIni());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Ribbon]\nCurrentTab=dxRibbon1Tab2\n[Commands]\nVisitas=dxRibbon1Group1\n");
        }
        QVERIFY(QFile::setPermissions(ribbonIni(), QFile::ReadOwner | QFile::ReadUser));
        const QByteArray before = [this] { QFile f(ribbonIni()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        showMain();
        auto *button = m_main->dxRibbon1->findChild<QToolButton *>(u"Visitas"_s);
        // The entry under [Commands] overrides the default group, dxRibbonGroupComandos.
        QCOMPARE(button->parentWidget()->objectName(), u"dxRibbon1Group1"_s);
        QCOMPARE(m_main->dxRibbon1->tabName(m_main->dxRibbon1->currentTab()), u"dxRibbon1Tab2"_s);
        // Moves away from the page named in the file, so that closing has a changed page it could
        // save. Without this, an unchanged file would prove nothing.
        m_main->dxRibbon1->setCurrentTab(5);
        m_main->close();
        QFile after(ribbonIni());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    void writableLayoutKeepsTheLastTab()
    {
        showMain();
        m_main->dxRibbon1->setCurrentTab(4);
        m_main->close();
        // The first window must be gone before the next is built. Only the data folder links the
        // two, so tab 4 can only come back from there.
        m_main.reset();
        showMain();
        QCOMPARE(m_main->dxRibbon1->currentTab(), 4);
    }

    void customisingMovesAndHidesCommandsAndTheLayoutIsKept()
    {
        addCommand(u"Visitas"_s, u"Visitas comerciales"_s);
        showMain();
        customise([](qv::ui::RibbonCustomizer &d) {
            select(d, u"Visitas comerciales"_s);
            // A moved command goes to the end of its new group, so here Visitas lands behind
            // Clientes and Productos.
            moveTo(d, u"dxRibbon1Group1"_s); // Ventas, "Archivos de venta"
            select(d, u"Clientes"_s);
            press(d, u"ButtonOcultar"_s);
            QCOMPARE(d.hiddenList()->findItems(u"Clientes"_s, Qt::MatchExactly).size(), 1);
            select(d, u"Visitas comerciales"_s);
            // With Clientes hidden the group reads Productos, Visitas. One step up gives Visitas,
            // Productos, the order expected below.
            press(d, u"ButtonSubir"_s);
            // Down from a group's last command goes on to the next group, here on the next page.
            select(d, u"Gráfico del beneficio"_s);
            press(d, u"ButtonBajar"_s);
        });
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList({u"Visitas"_s, u"ActionListProductos"_s}));
        QCOMPARE(m_main->dxRibbon1->findChild<QToolButton *>(u"Visitas"_s)->parentWidget()->objectName(),
                 u"dxRibbon1Group1"_s);
        // Its one command has moved away, and a group left empty is not shown.
        QVERIFY(!m_main->dxRibbon1->findChild<qv::ui::RibbonGroup *>(u"dxRibbonGroupComandos"_s)->isVisibleTo(m_main.get()));
        QCOMPARE(groupCommands(u"dxRibbon1Group11"_s).first(), u"ActionInformeBeneficio"_s);
        m_main->close();
        m_main.reset();
        // Hidden commands are stored by object name, while the dialog shows them by caption. The
        // file is read once the window has closed and been destroyed.
        QVERIFY(ribbonIniBytes().contains("Hidden=ActionListClientes"));

        showMain();
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList({u"Visitas"_s, u"ActionListProductos"_s}));
        // Both groups are checked, because a move kept only as an addition would leave the command
        // in its shipped group as well.
        QVERIFY(groupCommands(u"dxRibbon1Group11"_s).contains(u"ActionInformeBeneficio"_s));
        QVERIFY(!groupCommands(u"dxRibbon1Group10"_s).contains(u"ActionInformeBeneficio"_s));
        // A hidden command comes back from the list beside the ribbon, wherever the user puts it.
        customise([](qv::ui::RibbonCustomizer &d) {
            QVERIFY(!ribbonItem(d, u"Clientes"_s));
            const QList<QListWidgetItem *> hidden = d.hiddenList()->findItems(u"Clientes"_s, Qt::MatchExactly);
            QCOMPARE(hidden.size(), 1);
            // The move menu also works from the hidden list: its current item is what gets moved.
            d.hiddenList()->setCurrentItem(hidden.first());
            moveTo(d, u"dxRibbon1Group5"_s); // Compras, "Archivos de compra"
            QVERIFY(d.hiddenList()->findItems(u"Clientes"_s, Qt::MatchExactly).isEmpty());
        });
        // Clientes now stands last in the purchases group, not back where it was shipped.
        QCOMPARE(groupCommands(u"dxRibbon1Group5"_s),
                 QStringList({u"ActionListProductos"_s, u"ActionListProveedores"_s, u"ActionListClientes"_s}));
    }

    void customisationNamesEveryCommandByItsCaption()
    {
        showMain();
        QStringList shown;
        // Collects the texts of both lists, pages and groups included, then cancels so that the
        // ribbon stays as it was.
        customise([&shown](qv::ui::RibbonCustomizer &d) {
            for (int i = 0; i < d.hiddenList()->count(); ++i)
                shown << d.hiddenList()->item(i)->text();
            for (QTreeWidgetItemIterator it(d.ribbonTree()); *it; ++it)
                shown << (*it)->text(0);
        }, u"ButtonCancelar"_s);
        // Keeps the check below from passing on empty lists.
        QVERIFY(shown.size() > 20);
        // A component's name means nothing to the user.
        const QStringList raw = shown.filter(QRegularExpression(u"^Action[A-Z]"_s));
        QVERIFY2(raw.isEmpty(), qPrintable(raw.join(u", "_s)));
    }

    void cancelChangesNothingAndResetBringsBackTheShippedRibbon()
    {
        addCommand(u"Visitas"_s, u"Visitas"_s);
        showMain();
        const QStringList ventas = groupCommands(u"dxRibbon1Group1"_s);
        // The same edit is made twice, first cancelled and then accepted, so the first comparison
        // shows that edits stay inside the dialog until it is accepted.
        customise([](qv::ui::RibbonCustomizer &d) {
            select(d, u"Productos"_s);
            press(d, u"ButtonOcultar"_s);
        }, u"ButtonCancelar"_s);
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), ventas);

        customise([](qv::ui::RibbonCustomizer &d) {
            select(d, u"Productos"_s);
            press(d, u"ButtonOcultar"_s);
            select(d, u"Visitas"_s);
            press(d, u"ButtonOcultar"_s);
        });
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList{u"ActionListClientes"_s});
        QVERIFY(groupCommands(u"dxRibbonGroupComandos"_s).isEmpty());
        // Reset is followed by the default accept button, as customise adds it. The comparisons
        // then cover a shipped command and a user command, which returns to its own group.
        customise([](qv::ui::RibbonCustomizer &d) { press(d, u"ButtonRestablecer"_s); });
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), ventas);
        QCOMPARE(groupCommands(u"dxRibbonGroupComandos"_s), QStringList{u"Visitas"_s});
    }

    void customisingARibbonWithAReadOnlyLayoutLastsOnlyTheRun()
    {
        {
            QFile ini(ribbonIni());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // The file both lists the commands of a group and hides one. Productos is missing from
            // dxRibbon1Group1 and is also named as hidden.
            ini.write("[Groups]\ndxRibbon1Group1=ActionListClientes\n[Ribbon]\nHidden=ActionListProductos\n");
        }
        QVERIFY(QFile::setPermissions(ribbonIni(), QFile::ReadOwner | QFile::ReadUser));
        const QByteArray before = ribbonIniBytes();
        showMain();
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList{u"ActionListClientes"_s});
        // A command the file takes off the ribbon leaves every group it shipped in.
        QCOMPARE(groupCommands(u"dxRibbon1Group5"_s), QStringList({u"ActionListProveedores"_s}));
        customise([](qv::ui::RibbonCustomizer &d) {
            const QList<QListWidgetItem *> hidden = d.hiddenList()->findItems(u"Productos"_s, Qt::MatchExactly);
            QCOMPARE(hidden.size(), 1);
            d.hiddenList()->setCurrentItem(hidden.first());
            moveTo(d, u"dxRibbon1Group1"_s);
        });
        // The change shows on the running ribbon although the file cannot take it.
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList({u"ActionListClientes"_s, u"ActionListProductos"_s}));
        m_main->close();
        QCOMPARE(ribbonIniBytes(), before);
        m_main.reset();
        showMain();
        // A new window reads the untouched file again, so Productos is gone from the group once
        // more.
        QCOMPARE(groupCommands(u"dxRibbon1Group1"_s), QStringList{u"ActionListClientes"_s});
    }

    void commandsTheUserMayNotUseAreNeitherShownNorMoved()
    {
        showMain();
        QAction *gastos = m_main->action(u"ActionListGastos"_s);
        QAction *copiar = m_main->action(u"ActionCopiar"_s);
        // Making the actions invisible by hand gives the state that refused rights leave behind,
        // without logging anybody in.
        gastos->setVisible(false);
        copiar->setVisible(false);
        customise([](qv::ui::RibbonCustomizer &d) {
            QTreeWidgetItem *item = ribbonItem(d, u"Facturas de compra"_s);
            // The command is still in the tree, only not displayed. Dropping it altogether would
            // lose its place in the layout when the user accepts.
            QVERIFY(item && item->isHidden());
            QVERIFY(d.hiddenList()->findItems(u"Copiar"_s, Qt::MatchExactly).isEmpty());
            // Salir is the control: it is off the ribbon and permitted, so the hidden list offers
            // it, which shows that Copiar is missing because it is invisible.
            QCOMPARE(d.hiddenList()->findItems(u"Salir"_s, Qt::MatchExactly).size(), 1);
            // The report designer's right is no command for the ribbon.
            QVERIFY(d.hiddenList()->findItems(u"Diseñar informes"_s, Qt::MatchExactly).isEmpty());
        });
        // groupCommands also counts invisible actions, so the command keeps its place after the
        // accepted dialog while the group itself stays out of sight.
        QCOMPARE(groupCommands(u"dxRibbon1Group6"_s), QStringList{u"ActionListGastos"_s});
        QVERIFY(!m_main->dxRibbon1->findChild<qv::ui::RibbonGroup *>(u"dxRibbon1Group6"_s)->isVisibleTo(m_main.get()));
    }

    // Zero and a null integer both mean that the command has no schedule.
    void scheduleFirstRunsAfterCronMinutes_data()
    {
        QTest::addColumn<QVariant>("cron");
        QTest::addColumn<int>("firstRunTick"); // ticks after the first one; -1: never
        QTest::newRow("every 5 minutes") << QVariant(5) << 5;
        QTest::newRow("every minute") << QVariant(1) << 1;
        QTest::newRow("zero") << QVariant(0) << -1;
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::Int)) << -1;
    }
    void scheduleFirstRunsAfterCronMinutes()
    {
        QFETCH(QVariant, cron);
        QFETCH(int, firstRunTick);
        addCommand(u"Visitas"_s, u"Visitas"_s, cron);
        showMain();
        QSignalSpy requested(&m_f->dm(), &TDataModuleMain::userCommandRequested);
        const QDateTime firstTick = m_now;
        QList<int> runs;
        // Tick 5 comes after 301 seconds and tick 10 after 603, so consecutive runs of a
        // five-minute command are 302 seconds apart. Ticks 0 to 12 leave room for two such runs.
        for (int tick = 0; tick <= 12; ++tick) {
            // A tick comes a minute and a little after the previous one.
            m_now = firstTick.addSecs(tick * 60 + tick / 3);
            m_main->TimerRefreshTimer();
            // The spy is compared with the runs noted so far, so only a tick that raised a new
            // request is recorded.
            if (requested.size() > runs.size())
                runs << tick;
        }
        if (firstRunTick < 0) {
            QVERIFY(runs.isEmpty());
            return;
        }
        // value() gives 0 when nothing ran, and no schedule expects 0, so a missing run fails here
        // without an index error.
        QCOMPARE(runs.value(0), firstRunTick);
        // For five minutes this is 301 seconds, under the limit of 360: lateness may not cost a
        // whole further tick.
        QVERIFY(firstTick.secsTo(firstTick.addSecs(runs.value(0) * 60 + runs.value(0) / 3)) < 6 * 60);
        // Then every Cron minutes from the end of the previous run.
        QCOMPARE(runs.value(1), 2 * firstRunTick);
    }

    void scheduleRunsOnlyWhatTheUserMayRun()
    {
        addCommand(u"Visitas"_s, u"Visitas"_s, 1);
        showMain();
        m_main->action(u"Visitas"_s)->setEnabled(false); // as the group's rights leave it
        QSignalSpy requested(&m_f->dm(), &TDataModuleMain::userCommandRequested);
        for (int tick = 0; tick < 4; ++tick) {
            // With Cron at 1, steps of 61 seconds are longer than the period, so only the disabled
            // action holds the command back.
            m_now = m_now.addSecs(61);
            m_main->TimerRefreshTimer();
        }
        QVERIFY(requested.isEmpty());
        // A row whose command never became an action (a bad name) does not run either.
        m_f->exec(u"UPDATE COMANDOS SET Nombre = 'Otro'"_s);
        m_now = m_now.addSecs(61);
        m_main->TimerRefreshTimer();
        QVERIFY(requested.isEmpty());
    }

    void timersAsDesigned()
    {
        showMain();
        QCOMPARE(m_main->TimerRefresh->interval(), 60000);
        QVERIFY(m_main->TimerRefresh->isActive());
        QCOMPARE(m_main->TimerAlert->interval(), 30000);
        QVERIFY(m_main->TimerAlert->isActive());
        QVERIFY(!m_f->dm().TimerVeriFactu()->isActive());
        QCOMPARE(m_main->TimerProgressBar->interval(), 1200);
        // Showing and then hiding the animation leaves the timer running. Its handler is called
        // directly to avoid the wait of 1.2 seconds, and it stops the timer.
        m_f->dm().qShowAnimate(true);
        m_f->dm().qShowAnimate(false);
        QVERIFY(m_main->TimerProgressBar->isActive());
        m_main->TimerProgressBarTimer();
        QVERIFY(!m_main->TimerProgressBar->isActive());
    }
};

QTEST_MAIN(tst_FormMainFirstShow)
#include "tst_formmainfirstshow.moc"
