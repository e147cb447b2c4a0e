/*
 * Exercises AgendaModel with hand-made events: how a series and its exceptions expand within a
 * time window, how a filter hides events, and when reminders fall due, are snoozed or end. The
 * last test puts a SchedulerView on the same model and checks its grid and selection. Events are
 * referred to by their index in the list given to setEvents. The reminder calls receive the
 * current time as an argument, so the results do not depend on the clock.
 */
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/schedulerview.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace qv::scheduler;

class tst_AgendaModel : public QObject
{
    Q_OBJECT
private slots:
    void seriesWithChangedAndDeletedOccurrences();
    void filterHidesEvents();
    void reminderDueSnoozedAndDismissed();
    void seriesReminderMovesToNextOccurrence();
    void viewShowsAndSelectsEvents_data();
    void viewShowsAndSelectsEvents();
};

namespace {
// The texts carry no zone, so they are read as local time.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

SchedulerEvent makeEvent(const char *start, const char *finish, const QString &caption)
{
    SchedulerEvent e;
    e.start = at(start);
    e.finish = at(finish);
    e.caption = caption;
    return e;
}

// Four Mondays from 10:00 to 11:00: 5, 12, 19 and 26 January 2026. The exceptions point to this
// series through id 1.
SchedulerEvent weeklySeries()
{
    SchedulerEvent series = makeEvent("2026-01-05T10:00:00", "2026-01-05T11:00:00", QStringLiteral("Reunión"));
    series.id = 1;
    series.type = EventType::Pattern;
    series.recurrence = QStringLiteral("FREQ=WEEKLY;COUNT=4");
    return series;
}
}

// recurrenceIndex counts from zero. Index 1, 12 January, is replaced by the meeting on the 13th,
// and index 2, 19 January, is dropped. That leaves the 5th, the 13th and the 26th.
void tst_AgendaModel::seriesWithChangedAndDeletedOccurrences()
{
    SchedulerEvent moved = makeEvent("2026-01-13T16:00:00", "2026-01-13T17:00:00", QStringLiteral("Reunión movida"));
    moved.type = EventType::ChangedOccurrence;
    moved.parentId = 1;
    moved.recurrenceIndex = 1;
    SchedulerEvent deleted;
    deleted.type = EventType::DeletedOccurrence;
    deleted.parentId = 1;
    deleted.recurrenceIndex = 2;
    AgendaModel model;
    model.setEvents({weeklySeries(), moved, deleted});
    QStringList seen;
    // An occurrence holds the index of its event, through which the caption is found. For the
    // moved one that is the exception's own event, hence the other caption.
    for (const Occurrence &o : model.occurrences(at("2026-01-01T00:00:00"), at("2026-02-01T00:00:00")))
        seen << o.start.toString(Qt::ISODate) + QLatin1Char(' ') + model.events().at(o.event).caption;
    QCOMPARE(seen, QStringList({"2026-01-05T10:00:00 Reunión", "2026-01-13T16:00:00 Reunión movida",
                                "2026-01-26T10:00:00 Reunión"}));
    // The window opens at 10:30, in the middle of the meeting from 10:00 to 11:00. Overlapping the
    // window is enough to be listed.
    QCOMPARE(model.occurrences(at("2026-01-26T10:30:00"), at("2026-01-26T12:00:00")).size(), 1);
}

void tst_AgendaModel::filterHidesEvents()
{
    AgendaModel model;
    model.setEvents({makeEvent("2026-01-05T10:00:00", "2026-01-05T11:00:00", QStringLiteral("A")),
                     makeEvent("2026-01-06T10:00:00", "2026-01-06T11:00:00", QStringLiteral("B"))});
    // The spy is created after setEvents, so it counts just the signal caused by setFilter.
    QSignalSpy changed(&model, &AgendaModel::changed);
    model.setFilter([](const SchedulerEvent &e) { return e.caption == QLatin1String("B"); });
    QCOMPARE(changed.size(), 1);
    const QList<Occurrence> shown = model.occurrences(at("2026-01-01T00:00:00"), at("2026-02-01T00:00:00"));
    QCOMPARE(shown.size(), 1);
    // The index still refers to the full list: B is the only event shown, but remains number 1.
    QCOMPARE(shown.first().event, 1);
}

// Fifteen minutes before 10:00 is 09:45, and that instant already counts as due. Snoozing at 09:46
// for 5 minutes brings it back at 09:51, still reporting the original start. Dismissing the
// reminder of a single event switches its reminder option off for good.
void tst_AgendaModel::reminderDueSnoozedAndDismissed()
{
    SchedulerEvent e = makeEvent("2026-01-05T10:00:00", "2026-01-05T11:00:00", QStringLiteral("Llamar"));
    e.setOption(ReminderOn, true);
    e.reminderMinutes = 15;
    AgendaModel model;
    model.setEvents({e});
    QVERIFY(model.dueReminders(at("2026-01-05T09:44:59")).isEmpty());
    QCOMPARE(model.dueReminders(at("2026-01-05T09:45:00")).size(), 1);
    model.snooze(0, at("2026-01-05T09:46:00"), 5);
    QVERIFY(model.dueReminders(at("2026-01-05T09:50:00")).isEmpty());
    QCOMPARE(model.dueReminders(at("2026-01-05T09:51:00")).value(0).occurrenceStart, e.start);
    model.dismiss(0, at("2026-01-05T09:52:00"));
    QVERIFY(model.dueReminders(at("2026-01-06T00:00:00")).isEmpty());
    QVERIFY(!model.events().first().reminder());
}

// With 60 minutes' notice the reminder for the 12th is due at 09:00. Dismissing it at 09:01
// silences that date alone, and the next is due on the 19th at 09:00. The option is cleared once
// no later date is left.
void tst_AgendaModel::seriesReminderMovesToNextOccurrence()
{
    SchedulerEvent series = weeklySeries();
    series.setOption(ReminderOn, true);
    series.reminderMinutes = 60;
    AgendaModel model;
    model.setEvents({series});
    QCOMPARE(model.dueReminders(at("2026-01-12T09:00:00")).value(0).occurrenceStart, at("2026-01-12T10:00:00"));
    model.dismiss(0, at("2026-01-12T09:01:00"));
    QVERIFY(model.dueReminders(at("2026-01-12T09:30:00")).isEmpty());
    QCOMPARE(model.dueReminders(at("2026-01-19T09:00:00")).value(0).occurrenceStart, at("2026-01-19T10:00:00"));
    model.dismiss(0, at("2026-01-26T09:30:00"));   // the last one: the series' reminder ends
    QVERIFY(!model.events().first().reminder());
}

// The day modes have one column per day and the month one per weekday, while the agenda has three
// columns whatever the dates. The mode travels as an int and is cast back in the test.
void tst_AgendaModel::viewShowsAndSelectsEvents_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("columns");
    QTest::newRow("day") << int(SchedulerView::Mode::Day) << 1;
    QTest::newRow("work week") << int(SchedulerView::Mode::WorkWeek) << 5;
    QTest::newRow("week") << int(SchedulerView::Mode::Week) << 7;
    QTest::newRow("month") << int(SchedulerView::Mode::Month) << 7;
    QTest::newRow("agenda") << int(SchedulerView::Mode::Agenda) << 3;
}

void tst_AgendaModel::viewShowsAndSelectsEvents()
{
    QFETCH(int, mode);
    QFETCH(int, columns);
    AgendaModel model;
    model.setEvents({weeklySeries()});
    SchedulerView view(&model);
    // The first date of the series, a Monday, so that even the one-day view contains an
    // occurrence.
    view.setDate(QDate(2026, 1, 5));
    view.setMode(SchedulerView::Mode(mode));
    QCOMPARE(view.grid()->columnCount(), columns);
    // Matches part of the cell text, as a cell may show more than the caption.
    QList<QTableWidgetItem *> items = view.grid()->findItems(QStringLiteral("Reunión"), Qt::MatchContains);
    QVERIFY(!items.isEmpty());
    QSignalSpy activated(&view, &SchedulerView::eventActivated);
    items.first()->setSelected(true);
    QCOMPARE(view.selectedEvents(), QList<int>{0});
    emit view.grid()->itemDoubleClicked(items.first());
    QCOMPARE(activated.value(0).value(0).toInt(), 0);
}

QTEST_MAIN(tst_AgendaModel)
#include "tst_agendamodel.moc"
