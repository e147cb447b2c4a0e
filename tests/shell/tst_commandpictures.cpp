/*
 * Builds a set of application windows one by one and fails when a command in them has a null icon.
 * The data function names the windows, makeWindow() turns a name into a live window on a SQLite
 * fixture, and withoutPicture() walks its buttons and menus, listing the commands without an icon
 * and counting those it looked at. The count is then held against a minimum, so a window whose
 * commands were not found cannot pass by having nothing to complain about.
 */
#include "../forms/base/formstestkit.h"

#include "documents/tformimprimir.h"
#include "documents/tformingresos.h"
#include "documents/tformrecibos.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "forms/campos/tcamposeditor.h"
#include "forms/configuracion/tformconfiguracion.h"
#include "forms/tqdbformclientes.h"
#include "forms/tqdbformgrupos.h"
#include "forms/tqdbformlistdocumentos.h"
#include "taxregister/formverifactuclaves.h"
#include "tools/browser/tformwebbrowser.h"
#include "mail/tformhtmlmain.h"
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/schedulerevent.h"
#include "platform/ui/commandicons.h"
#include "reports/tformpreview.h"
#include "tools/agenda/tformscheduler.h"
#include "tools/agenda/tqcxschedulereventeditorform.h"
#include "tools/agenda/tqcxschedulerreminderform.h"
#include "tools/sqladmin/tformsqladmin.h"
#include "shell/formacceso.h"
#include "shell/formacercade.h"
#include "shell/userlogin.h"

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

// Every command of these windows, on their bars, buttons and pop-up menus, shows a picture of
// the installed icon set, hidden ones too (they appear with a mode or a right): the tools, the
// lists with commands of their own, the editors and the dialogs with their push buttons.
class tst_CommandPictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandHasAPicture_data();
    void everyCommandHasAPicture();
};

namespace {

// The names are those of the data rows. An unknown name gives null, which the test catches with
// QVERIFY, so a new window needs both a row and a branch here. The caller owns the result.
std::unique_ptr<QWidget> makeWindow(const QString &which, qv::test::FormsFixture &f)
{
    if (which == QLatin1String("report window"))
        return std::make_unique<qv::reports::TFormPreview>();
    if (which == QLatin1String("agenda"))
        return std::make_unique<TFormScheduler>();
    if (which == QLatin1String("appointment"))
        return std::make_unique<TQcxSchedulerEventEditorForm>(qv::scheduler::SchedulerEvent{}, f.db());
    if (which == QLatin1String("reminders")) {
        auto model = std::make_unique<qv::scheduler::AgendaModel>();
        auto window = std::make_unique<TQcxSchedulerReminderForm>(model.get());
        // The form gets a bare pointer to the model, so the model must live as long as the window.
        // It is handed over after the form is built: until then the unique_ptr still frees it if
        // the constructor throws.
        model.release()->setParent(window.get());
        return window;
    }
    if (which == QLatin1String("composer"))
        return std::make_unique<TFormHTMLMain>(nullptr, &f.db());
    if (which == QLatin1String("SQL console"))
        return std::make_unique<TFormSQLAdmin>();
    if (which == QLatin1String("receipts"))
        return std::make_unique<TFormRecibos>();
    if (which == QLatin1String("quotes list"))
        return std::make_unique<TQDBFormListPresupuestos>();
    if (which == QLatin1String("sales invoices list"))
        return std::make_unique<TQDBFormListIngresos>();
    if (which == QLatin1String("attached documents list"))
        return std::make_unique<TQDBFormListDocumentos>();
    if (which == QLatin1String("generic editor")) {
        auto list = std::make_unique<qv::test::TListaClientes>();
        list->show();
        // The editor belongs to the list, which frees it.
        auto *editor = new QWidget;
        editor->setObjectName(QStringLiteral("holder"));
        // The list dies at the end of this block, so its editor is moved under the holder first
        // and the list's pointer is cleared. As a child of the holder it is still reached by
        // findChildren() and is freed together with it.
        list->pFormEdit->setParent(editor);
        list->pFormEdit = nullptr;
        return std::unique_ptr<QWidget>(editor);
    }
    if (which == QLatin1String("sales invoice editor"))
        return std::make_unique<TFormIngresos>(nullptr);
    if (which == QLatin1String("customer editor"))
        return std::make_unique<TQDBFormClientes>(nullptr);
    if (which == QLatin1String("groups editor"))
        return std::make_unique<TQDBFormGrupos>(nullptr);
    if (which == QLatin1String("fields editor"))
        return std::make_unique<qv::campos::TCamposEditor>(f.db());
    if (which == QLatin1String("configuration"))
        return std::make_unique<TFormConfiguracion>();
    if (which == QLatin1String("printing of documents"))
        return std::make_unique<TFormImprimir>();
    if (which == QLatin1String("operation keys"))
        return std::make_unique<TFormVeriFactuClaves>();
    if (which == QLatin1String("login")) {
        // The form is built on a reference to the login, which therefore cannot be a local that
        // dies on return. The static keeps it until this branch runs again.
        static std::unique_ptr<qv::shell::UserLogin> login;
        login = std::make_unique<qv::shell::UserLogin>(f.dm());
        return std::make_unique<TFormAcceso>(*login);
    }
    if (which == QLatin1String("about"))
        return std::make_unique<TFormAcercaDe>();
    if (which == QLatin1String("web browser"))
        return std::unique_ptr<QWidget>(new TFormWebBrowser);
    return nullptr;
}

// Names a command in the failure message by object name and caption, such as ButtonAceptar
// "Aceptar", or (unnamed) "Aceptar" when it has no object name.
QString described(const QObject *command, const QString &text)
{
    return (command->objectName().isEmpty() ? QStringLiteral("(unnamed)") : command->objectName()) + QStringLiteral(" \"")
           + text + QLatin1Char('"');
}

// Qt's own inner parts of a widget: a bar's extension button, a calendar's month buttons and menu.
bool innerPart(const QObject *object)
{
    // Qt gives many of its internal widgets names with this prefix, such as qt_toolbar_ext_button.
    if (object->objectName().startsWith(QLatin1String("qt_")))
        return true;
    // The walk starts at the object itself and climbs to the top, so something nested deep inside
    // a calendar is found even when its own name has no such prefix.
    for (; object; object = object->parent()) {
        if (qobject_cast<const QCalendarWidget *>(object))
            return true;
    }
    return false;
}

// The commands without a picture: buttons with a caption (check boxes, radio buttons and buttons
// that only open a menu are no commands) and the entries of the window's menus. `commands`
// counts what was looked at.
QStringList withoutPicture(const QWidget &window, int &commands)
{
    QStringList missing;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        const auto *tool = qobject_cast<const QToolButton *>(button);
        // A tool button with a menu is skipped unless it also has a default action, since then a
        // click on it runs a command. Hidden buttons are not filtered out.
        if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)
            || (tool && tool->menu() && !tool->defaultAction()) || innerPart(button) || button->text().isEmpty())
            continue;
        // Counts places, not distinct commands: an action shown on a bar and again in a menu adds
        // two.
        ++commands;
        if (button->icon().isNull())
            missing << described(button, button->text());
    }
    // The search is recursive, so submenus are visited in their own right. The entry that opens a
    // submenu has a text as well and needs a picture like the others.
    for (const QMenu *menu : window.findChildren<QMenu *>()) {
        if (innerPart(menu))
            continue;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            ++commands;
            if (action->icon().isNull())
                missing << described(action, action->text());
        }
    }
    return missing;
}

} // namespace

void tst_CommandPictures::initTestCase()
{
    // A failure here ends the run with one clear reason; without the icon set, the windows would
    // otherwise report their commands one after another.
    QVERIFY2(QDir(qv::ui::commandIconFolder()).exists(), "the icon set is not installed (scripts/deps/platkit.apt)");
}

void tst_CommandPictures::everyCommandHasAPicture_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("least"); // commands the window has at the least
    // The minimum is a floor, not the exact number, so adding a command to a window needs no
    // change here.
    const std::pair<const char *, int> windows[] = {
        {"report window", 4}, {"agenda", 4}, {"appointment", 4}, {"reminders", 4}, {"composer", 4}, {"SQL console", 4},
        {"receipts", 4}, {"quotes list", 4}, {"sales invoices list", 4}, {"attached documents list", 4},
        {"generic editor", 2}, {"sales invoice editor", 4}, {"customer editor", 4}, {"groups editor", 4},
        {"fields editor", 4}, {"configuration", 4}, {"printing of documents", 2}, {"operation keys", 2}, {"login", 2},
        {"about", 1}, {"web browser", 4}};
    for (const auto &[window, least] : windows)
        QTest::newRow(window) << QString::fromLatin1(window) << least;
}

void tst_CommandPictures::everyCommandHasAPicture()
{
    QFETCH(QString, window);
    QFETCH(int, least);
    // Declared before the window, so it is destroyed after it and the database outlives the forms
    // that use it.
    qv::test::FormsFixture f(QStringLiteral("sqlite"));
    const std::unique_ptr<QWidget> shown = makeWindow(window, f);
    QVERIFY(shown);
    int commands = 0;
    const QStringList missing = withoutPicture(*shown, commands);
    // Checked before the count, so that a failure names the commands concerned.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    QVERIFY2(commands >= least, qPrintable(QString::number(commands)));
}

QTEST_MAIN(tst_CommandPictures)
#include "tst_commandpictures.moc"
