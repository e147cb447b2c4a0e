#include "../forms/base/formstestkit.h"

#include "documents/tformrecibos.h"
#include "mail/tformhtmlmain.h"
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/schedulerevent.h"
#include "platform/ui/commandicons.h"
#include "reports/tformpreview.h"
#include "tools/agenda/tformscheduler.h"
#include "tools/agenda/tqcxschedulereventeditorform.h"
#include "tools/agenda/tqcxschedulerreminderform.h"
#include "tools/sqladmin/tformsqladmin.h"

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
// the installed icon set, hidden ones too (they appear with a mode or a right).
class tst_CommandPictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandHasAPicture_data();
    void everyCommandHasAPicture();
};

namespace {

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
        model.release()->setParent(window.get());
        return window;
    }
    if (which == QLatin1String("composer"))
        return std::make_unique<TFormHTMLMain>(nullptr, &f.db());
    if (which == QLatin1String("SQL console"))
        return std::make_unique<TFormSQLAdmin>();
    if (which == QLatin1String("receipts"))
        return std::make_unique<TFormRecibos>();
    return nullptr;
}

QString described(const QObject *command, const QString &text)
{
    return (command->objectName().isEmpty() ? QStringLiteral("(unnamed)") : command->objectName()) + QStringLiteral(" \"")
           + text + QLatin1Char('"');
}

// Qt's own inner parts of a widget: a bar's extension button, a calendar's month buttons and menu.
bool innerPart(const QObject *object)
{
    if (object->objectName().startsWith(QLatin1String("qt_")))
        return true;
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
        if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)
            || (tool && tool->menu() && !tool->defaultAction()) || innerPart(button) || button->text().isEmpty())
            continue;
        ++commands;
        if (button->icon().isNull())
            missing << described(button, button->text());
    }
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
    QVERIFY2(QDir(qv::ui::commandIconFolder()).exists(), "the icon set is not installed (scripts/deps/platkit.apt)");
}

void tst_CommandPictures::everyCommandHasAPicture_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window :
         {"report window", "agenda", "appointment", "reminders", "composer", "SQL console", "receipts"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void tst_CommandPictures::everyCommandHasAPicture()
{
    QFETCH(QString, window);
    qv::test::FormsFixture f(QStringLiteral("sqlite"));
    const std::unique_ptr<QWidget> shown = makeWindow(window, f);
    QVERIFY(shown);
    int commands = 0;
    const QStringList missing = withoutPicture(*shown, commands);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    QVERIFY(commands >= 4);
}

QTEST_MAIN(tst_CommandPictures)
#include "tst_commandpictures.moc"
