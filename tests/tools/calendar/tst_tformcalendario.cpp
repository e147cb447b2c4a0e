/*
 * Checks two keys of the calendar window, both sent to its date navigator: Ctrl+C copies the
 * selected date as text, and Escape closes the window.
 */
#include "tools/calendar/tformcalendario.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QPointer>
#include <QTest>

class tst_TFormCalendario : public QObject
{
    Q_OBJECT
private slots:
    // The expected text of the copied date depends on this locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void copiesTheDateAlone();
    void escapeCloses();
};

void tst_TFormCalendario::copiesTheDateAlone()
{
    TFormCalendario calendar;
    calendar.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(calendar.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.cxDateNavigator1->setSelectedDate(QDate(2026, 3, 9));
    calendar.activateWindow();
    QTest::keyClick(calendar.cxDateNavigator1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QLocale().toString(QDate(2026, 3, 9), QLocale::ShortFormat));
    // The written-out text pins the short format: no leading zeros and a year of two digits. The
    // line above would pass with whatever format the locale gave.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("9/3/26"));
}

void tst_TFormCalendario::escapeCloses()
{
    // On the heap because the window deletes itself when closed; the QPointer turns null at that
    // moment.
    QPointer<TFormCalendario> calendar = new TFormCalendario;
    calendar->show();
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    calendar->activateWindow();
    QTest::keyClick(calendar->cxDateNavigator1, Qt::Key_Escape);
    // Deletion on close is deferred to the event loop, so the check has to wait for it.
    QTRY_VERIFY(calendar.isNull());
}

QTEST_MAIN(tst_TFormCalendario)
#include "tst_tformcalendario.moc"
