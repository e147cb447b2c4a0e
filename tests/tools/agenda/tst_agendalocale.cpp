/*
 * Checks that the language given to SetLocalize, not the system's, decides day names, month names
 * and the decimal sign. The language is set before the windows are built, then changed twice to
 * see the default locale follow.
 */
#include "forms/base/formstestkit.h"
#include "platform/scheduler/datenavigator.h"
#include "platform/scheduler/schedulerview.h"
#include "tools/agenda/tformscheduler.h"
#include "tools/calculator/tcxmycalculator.h"
#include "tools/calculator/tformcalculadora.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

// Runs on an English system (its CTest environment): the windows must still speak Spanish.
class tst_AgendaLocale : public QObject
{
    Q_OBJECT
private slots:
    void spanishWhateverTheSystemSays();
};

void tst_AgendaLocale::spanishWhateverTheSystemSays()
{
    // Without an English system the Spanish texts below could come from the system and would prove
    // nothing.
    QCOMPARE(QLocale::system().dayName(1), QStringLiteral("Monday"));
    qv::test::FormsFixture f(QStringLiteral("sqlite"));
    // What the start-up does once the configuration is read.
    f.dm().SetLocalize(QStringLiteral("Español"));

    TFormScheduler scheduler;
    scheduler.view()->setMode(qv::scheduler::SchedulerView::Mode::Month);
    scheduler.view()->setDate(QDate(2027, 3, 1));
    QTableWidget *grid = scheduler.view()->grid();
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("lunes"));
    QCOMPARE(grid->horizontalHeaderItem(6)->text(), QStringLiteral("domingo"));
    // The button is found by the object name Qt gives it inside its calendar; lower-casing the
    // text makes its capitals irrelevant.
    const QCalendarWidget *month = scheduler.cxDateNavigator->months().first();
    scheduler.cxDateNavigator->setSelectedDate(QDate(2030, 3, 1));
    QCOMPARE(month->monthShown(), 3);
    QCOMPARE(month->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text().toLower(),
             QStringLiteral("marzo"));

    TFormCalculadora calc;
    QVERIFY(calc.FCalculator->button(QStringLiteral(",")));
    // 7 / 2 must show a comma, 3,5, where an English locale would give 3.5.
    QTest::keyClicks(&calc, QStringLiteral("7/2="));
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("3,5"));

    // The interface language decides, also when it changes.
    f.dm().SetLocalize(QStringLiteral("English"));
    QCOMPARE(QLocale().dayName(1), QStringLiteral("Monday"));
    // An unknown language gives the comma again. Coming after English, this shows that the locale
    // was really replaced.
    f.dm().SetLocalize(QStringLiteral("Klingon"));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

QTEST_MAIN(tst_AgendaLocale)
#include "tst_agendalocale.moc"
