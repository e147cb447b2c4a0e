#include "forms/base/formstestkit.h"
#include "platform/scheduler/agendamodel.h"
#include "tools/agenda/calendarstore.h"

#include <QTest>
#include <QTimeZone>

using qv::test::FormsFixture;

// Appointments kept in CALENDARIO on Madrid's clock, whose spring change skips 02:00-03:00 on the
// last Sunday of March (29 March 2026).
class tst_CalendarStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Madrid")); }
    void timesTheClockSkipsAreMovedOn_data();
    void timesTheClockSkipsAreMovedOn();
};

namespace {

QDateTime onSpringChange(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 29), QTime(hour, minute));
}

}

void tst_CalendarStore::timesTheClockSkipsAreMovedOn_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_CalendarStore::timesTheClockSkipsAreMovedOn()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::agenda::CalendarStore store(f.db());
    qv::scheduler::SchedulerEvent event;
    event.caption = QStringLiteral("Revisión de la caldera");
    event.start = onSpringChange(2, 30);
    event.finish = onSpringChange(4, 0);
    event.reminderDate = onSpringChange(2, 15);
    QVERIFY(!event.start.isValid());   // no such instant: the clock goes from 02:00 to 03:00
    store.save(event);

    // Kept at the time RFC 5545 gives, an hour on, in the program's copy as in the database.
    QCOMPARE(event.start, onSpringChange(3, 30));
    QCOMPARE(event.reminderDate, onSpringChange(3, 15));
    QList<qv::scheduler::SchedulerEvent> stored = store.load();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().start, onSpringChange(3, 30));
    QCOMPARE(stored.first().finish, onSpringChange(4, 0));
    QCOMPARE(stored.first().reminderDate, onSpringChange(3, 15));

    // And the agenda shows it on its day.
    qv::scheduler::AgendaModel model;
    model.setEvents(stored);
    const QList<qv::scheduler::Occurrence> shown =
        model.occurrences(QDate(2026, 3, 29).startOfDay(), QDate(2026, 3, 30).startOfDay());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().start, onSpringChange(3, 30));

    // An appointment moved into the gap, end and all, keeps its place the same way.
    event.start = onSpringChange(2, 10);
    event.finish = onSpringChange(2, 50);
    store.save(event);
    stored = store.load();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().start, onSpringChange(3, 10));
    QCOMPARE(stored.first().finish, onSpringChange(3, 50));
}

QTEST_MAIN(tst_CalendarStore)
#include "tst_calendarstore.moc"
