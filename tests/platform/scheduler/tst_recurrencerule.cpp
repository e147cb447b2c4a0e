/*
 * Tests RecurrenceRule, which reads iCalendar recurrence rules, expands them into dates and writes
 * them back as text. The expansions are compared with those of a Python reference script, run once
 * per table row, over a window from 2026 to 2028 in most rows. Many rows aim at the changes of
 * Madrid's clock, so the whole class depends on that time zone. The remaining tests cover text
 * round trips, refused rules and the ways a series can end.
 */
#include "platform/scheduler/recurrencerule.h"

#include <QProcess>
#include <QTest>
#include <QTimeZone>

using qv::scheduler::RecurrenceRule;

class tst_RecurrenceRule : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the other tests. In another zone the local times below would meet no clock
    // change on those dates, and the rows about them would test nothing.
    void initTestCase() { QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Madrid")); }
    void expansionMatchesReference_data();
    void expansionMatchesReference();
    void parseRoundTrip_data();
    void parseRoundTrip();
    void refusesMalformed_data();
    void refusesMalformed();
    void untilDateKeepsTheWholeDay();
    void impossibleRuleEnds();
    void countIsCountedFromTheFirstDate();
};

namespace {

// Returns the script's output, one occurrence per line. A failing or hanging script aborts the
// run, so its empty output cannot be mistaken for a rule without dates.
QStringList referenceOccurrences(const QString &start, const QString &rule, const QString &from, const QString &to)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SRCDIR "/rrule_reference.py"), start, QStringLiteral("RRULE:") + rule, from, to});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qFatal("rrule reference failed: %s", python.readAllStandardError().constData());
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The texts have no zone and are taken as local time, so the clock changes apply to them.
QDateTime iso(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

}

void tst_RecurrenceRule::expansionMatchesReference_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QString s = QStringLiteral("2026-01-05T09:30:00");   // a Monday
    // The window opens before the first date and closes at the end of 2028, which also bounds the
    // rules that have neither COUNT nor UNTIL.
    const QString a = QStringLiteral("2026-01-01T00:00:00"), b = QStringLiteral("2028-12-31T23:59:59");
    QTest::newRow("daily") << s << "FREQ=DAILY;COUNT=10" << a << b;
    // Steps of three days reach 28 February and would next give 3 March, so the limit on 1 March
    // falls between two dates.
    QTest::newRow("every 3 days until") << s << "FREQ=DAILY;INTERVAL=3;UNTIL=20260301T093000" << a << b;
    QTest::newRow("workdays") << s << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=23" << a << b;
    QTest::newRow("weekly default day") << s << "FREQ=WEEKLY;COUNT=8" << a << b;
    QTest::newRow("every 2 weeks mo we fr") << s << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;COUNT=20" << a << b;
    // 8 January 2026 is a Thursday. With weeks starting on Monday, its week also gives Sunday the
    // 11th, and the next active week begins on the 19th.
    QTest::newRow("weekly from mid-week") << QStringLiteral("2026-01-08T18:00:00")
                                          << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH,SU;COUNT=12" << a << b;
    // The same rule with weeks starting on Sunday: the 11th now belongs to the skipped week, and
    // the date after the 8th is Sunday the 18th.
    QTest::newRow("weekly sunday start") << QStringLiteral("2026-01-08T18:00:00")
                                         << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH,SU;WKST=SU;COUNT=12" << a << b;
    // Months without a 31st are skipped, not shortened, so twelve dates reach into August 2027.
    QTest::newRow("monthly day 31") << QStringLiteral("2026-01-31T08:00:00") << "FREQ=MONTHLY;COUNT=12" << a << b;
    QTest::newRow("monthly day 15 every 2") << s << "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15;COUNT=9" << a << b;
    QTest::newRow("monthly last day") << s << "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=14" << a << b;
    QTest::newRow("monthly second tuesday") << s << "FREQ=MONTHLY;BYDAY=2TU;COUNT=15" << a << b;
    QTest::newRow("monthly last friday") << s << "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20271231T235959" << a << b;
    // Both conditions must hold, which gives 13 February, 13 March and 13 November 2026, then
    // August 2027 and October 2028.
    QTest::newRow("monthly friday 13th") << s << "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13;COUNT=5" << a << b;
    QTest::newRow("monthly every monday") << s << "FREQ=MONTHLY;BYDAY=MO;COUNT=20" << a << b;
    // 29 February exists in leap years alone, so the three dates are 2024, 2028 and 2032. The row
    // therefore has a longer window of its own.
    QTest::newRow("yearly default") << QStringLiteral("2024-02-29T12:00:00") << "FREQ=YEARLY;COUNT=3"
                                    << QStringLiteral("2024-01-01T00:00:00") << "2040-12-31T00:00:00";
    QTest::newRow("yearly month day") << s << "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=19;COUNT=3" << a << b;
    QTest::newRow("yearly first monday of september") << s << "FREQ=YEARLY;BYMONTH=9;BYDAY=1MO;COUNT=3" << a << b;
    QTest::newRow("yearly last sunday of march and october")
        << s << "FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU;COUNT=6" << a << b;
    // Without BYMONTH the position counts through the year: the first Monday of 2026 is 5 January,
    // and the twentieth is 18 May.
    QTest::newRow("yearly 20th monday of year") << s << "FREQ=YEARLY;BYDAY=20MO;COUNT=3" << a << b;
    QTest::newRow("yearly every 2 years") << s << "FREQ=YEARLY;INTERVAL=2;BYMONTH=1;BYMONTHDAY=5" << a << b;
    // The window opens months after the start of a series without an end, so earlier dates must be
    // passed over without being returned.
    QTest::newRow("window inside endless series") << s << "FREQ=WEEKLY;BYDAY=TU,TH"
                                                  << QStringLiteral("2026-06-10T00:00:00") << "2026-07-15T00:00:00";
    // The five dates are 5 to 9 January. The window leaves the 7th, 8th and 9th, as the count does
    // not begin again at its edge.
    QTest::newRow("window after count runs out") << s << "FREQ=DAILY;COUNT=5"
                                                 << QStringLiteral("2026-01-07T00:00:00") << b;
    // Madrid's clock changes: 29 March 2026 has no 02:00-03:00, 25 October 2026 has it twice.
    const QString spring = QStringLiteral("2026-03-27T02:30:00"), autumn = QStringLiteral("2026-10-23T02:30:00");
    // The third date, 29 March at 02:30, is a local time that does not exist. The reference
    // decides which instant takes its place.
    QTest::newRow("daily through the spring gap") << spring << "FREQ=DAILY;COUNT=5" << a << b;
    QTest::newRow("daily starting in the gap") << QStringLiteral("2026-03-29T02:30:00") << "FREQ=DAILY;COUNT=3" << a << b;
    // The clocks change on the last Sunday of March, so each of the three yearly dates falls in
    // the gap. left(11) keeps the date and the T of the start.
    QTest::newRow("last sunday of march in the gap") << s.left(11) + QStringLiteral("02:30:00")
                                                    << "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3" << a << b;
    QTest::newRow("weekly sunday across both changes") << QStringLiteral("2026-03-22T02:15:00")
                                                      << "FREQ=WEEKLY;BYDAY=SU;UNTIL=20261101T235959" << a << b;
    // On 25 October 02:30 happens twice, at 00:30 and 01:30 UTC, and the comparison in UTC shows
    // which one was chosen.
    QTest::newRow("daily through the repeated hour") << autumn << "FREQ=DAILY;COUNT=5" << a << b;
    QTest::newRow("monthly last sunday at 02:59") << QStringLiteral("2026-01-25T02:59:00")
                                                 << "FREQ=MONTHLY;BYDAY=-1SU;COUNT=12" << a << b;
    // The limit itself is a local time that does not exist.
    QTest::newRow("until inside the gap") << spring << "FREQ=DAILY;UNTIL=20260329T023000" << a << b;
    // One position among a period's matching days: any day, weekdays, weekend days, one weekday.
    const QString w = QStringLiteral("BYDAY=MO,TU,WE,TH,FR"), all = w + QStringLiteral(",SA,SU");
    // The position is applied after the days are gathered: January 2026 ends on a Saturday, so its
    // last weekday is Friday the 30th.
    QTest::newRow("last weekday of each month") << s << "FREQ=MONTHLY;" + w + ";BYSETPOS=-1" << a << b;
    // With all seven days listed, position 1 is the first of the month. 1 January lies before the
    // start, so the series begins on 1 February.
    QTest::newRow("first day of each month") << s << "FREQ=MONTHLY;" + all + ";BYSETPOS=1;COUNT=24" << a << b;
    QTest::newRow("last day of every 2 months") << s << "FREQ=MONTHLY;INTERVAL=2;" + all + ";BYSETPOS=-1" << a << b;
    QTest::newRow("second weekday of every 2 months") << s << "FREQ=MONTHLY;INTERVAL=2;" + w + ";BYSETPOS=2" << a << b;
    // In January 2026 the weekend days are the 3rd, the 4th and the 10th, so the third is the
    // 10th. The first two count although they precede the start.
    QTest::newRow("third weekend day") << s << "FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=3;COUNT=24" << a << b;
    QTest::newRow("fourth thursday by position") << s << "FREQ=MONTHLY;BYDAY=TH;BYSETPOS=4;UNTIL=20271231T235959"
                                                 << a << b;
    // The second weekday of January is the 2nd, before the start on the 20th. It must not be
    // replaced by a later January day, so the first date is 3 February.
    QTest::newRow("position before the first date counts") << QStringLiteral("2026-01-20T09:30:00")
                                                           << "FREQ=MONTHLY;" + w + ";BYSETPOS=2;COUNT=4" << a << b;
    // A month with four Fridays has no fifth and gives nothing: 30 January 2026 is a date, and
    // February has none.
    QTest::newRow("position beyond the matching days") << s << "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=5;COUNT=6" << a << b;
    QTest::newRow("last weekday of december") << s << "FREQ=YEARLY;" + w + ";BYMONTH=12;BYSETPOS=-1;COUNT=3" << a << b;
    // In a yearly rule both months form one set, so each year gives two dates, the first weekend
    // day of March and the last of October. Six dates take three years.
    QTest::newRow("first and last weekend day of march and october")
        << s << "FREQ=YEARLY;BYDAY=SA,SU;BYMONTH=3,10;BYSETPOS=1,-1;COUNT=6" << a << b;
    QTest::newRow("weekly last of the days") << s << "FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=-1;COUNT=6" << a << b;
    QTest::newRow("last sunday at 02:30 through both changes")
        << QStringLiteral("2026-01-25T02:30:00") << "FREQ=MONTHLY;BYDAY=SU;BYSETPOS=-1" << a << b;
    QTest::newRow("last weekend day of march in the gap")
        << QStringLiteral("2026-01-05T02:30:00") << "FREQ=YEARLY;BYMONTH=3;BYDAY=SA,SU;BYSETPOS=-1;COUNT=3" << a << b;
}

void tst_RecurrenceRule::expansionMatchesReference()
{
    QFETCH(QString, start);
    QFETCH(QString, rule);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const auto parsed = RecurrenceRule::parse(rule);
    QVERIFY(parsed);
    QStringList ours;
    // Written in UTC so that the two passes of the repeated hour, equal in local time, remain
    // distinct.
    for (const QDateTime &when : parsed->occurrences(iso(start), iso(from), iso(to), 500))
        ours << when.toUTC().toString(Qt::ISODate);
    QCOMPARE(ours, referenceOccurrences(start, rule, from, to));
}

// The comparison is of the exact text, so each row must list its parts in the order toString()
// writes them, with BYDAY before BYMONTHDAY and BYMONTH, and BYSETPOS after those.
void tst_RecurrenceRule::parseRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("daily") << "FREQ=DAILY";
    QTest::newRow("full") << "FREQ=MONTHLY;INTERVAL=2;COUNT=7;BYDAY=-1FR,2MO;BYMONTHDAY=3,-1;BYMONTH=1,12";
    QTest::newRow("until") << "FREQ=WEEKLY;UNTIL=20270102T101500;BYDAY=SA,SU;WKST=SU";
    QTest::newRow("last weekday") << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
    QTest::newRow("set positions") << "FREQ=YEARLY;COUNT=6;BYDAY=SA,SU;BYMONTH=3,10;BYSETPOS=1,-1";
}

void tst_RecurrenceRule::parseRoundTrip()
{
    QFETCH(QString, text);
    // The RRULE: prefix is accepted on reading but not written back, so the second parse below
    // also covers text without it.
    const auto rule = RecurrenceRule::parse(QStringLiteral("RRULE:") + text);
    QVERIFY(rule);
    QCOMPARE(rule->toString(), text);
    QCOMPARE(RecurrenceRule::parse(rule->toString()), rule);
}

// Besides broken text, this lists parts that iCalendar allows but this class does not take, such
// as hourly rules, week numbers and days of the year. They are refused rather than ignored, as
// ignoring them would give wrong dates.
void tst_RecurrenceRule::refusesMalformed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no frequency") << "INTERVAL=2";
    QTest::newRow("unknown frequency") << "FREQ=HOURLY";
    QTest::newRow("bad day") << "FREQ=WEEKLY;BYDAY=XX";
    QTest::newRow("zero position") << "FREQ=MONTHLY;BYDAY=0MO";
    QTest::newRow("month day 32") << "FREQ=MONTHLY;BYMONTHDAY=32";
    QTest::newRow("month 13") << "FREQ=YEARLY;BYMONTH=13";
    QTest::newRow("zero interval") << "FREQ=DAILY;INTERVAL=0";
    // iCalendar does not allow both limits in one rule.
    QTest::newRow("count and until") << "FREQ=DAILY;COUNT=2;UNTIL=20270101";
    QTest::newRow("week number") << "FREQ=YEARLY;BYWEEKNO=20";
    QTest::newRow("year day") << "FREQ=YEARLY;BYYEARDAY=100";
    QTest::newRow("hourly") << "FREQ=HOURLY;INTERVAL=2";
    QTest::newRow("zero set position") << "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=0";
    // A year has at most 366 days, so no position can lie beyond that.
    QTest::newRow("set position 367") << "FREQ=YEARLY;BYDAY=MO;BYSETPOS=367";
    QTest::newRow("bad until") << "FREQ=DAILY;UNTIL=2027-01-01";
}

void tst_RecurrenceRule::refusesMalformed()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!RecurrenceRule::parse(text, &error));
    // Just the opening of the message is fixed, which leaves the detail after it free to change.
    QVERIFY(error.startsWith(QStringLiteral("Periodicidad no válida")));
}

// A limit without a time includes that whole day. Read as midnight it would lose 09:30 on the 7th
// and give two dates instead of three. The empty bounds leave the window open.
void tst_RecurrenceRule::untilDateKeepsTheWholeDay()
{
    const auto rule = RecurrenceRule::parse(QStringLiteral("FREQ=DAILY;UNTIL=20260107"));
    const QList<QDateTime> all = rule->occurrences(iso(QStringLiteral("2026-01-05T09:30:00")), {}, {});
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.last(), iso(QStringLiteral("2026-01-07T09:30:00")));
}

// 30 February never comes, and neither the rule nor the window sets a limit. The search has to
// give up by itself, or this test would not return.
void tst_RecurrenceRule::impossibleRuleEnds()
{
    const auto rule = RecurrenceRule::parse(QStringLiteral("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"));
    QVERIFY(rule->occurrences(iso(QStringLiteral("2026-01-05T09:30:00")), {}, {}).isEmpty());
}

// The four dates are 5, 12, 19 and 26 January. A window from the 20th contains the last of them
// and must not start a new count of four.
void tst_RecurrenceRule::countIsCountedFromTheFirstDate()
{
    const auto rule = RecurrenceRule::parse(QStringLiteral("FREQ=WEEKLY;COUNT=4"));
    const QDateTime start = iso(QStringLiteral("2026-01-05T09:30:00"));
    QCOMPARE(rule->lastOccurrence(start), iso(QStringLiteral("2026-01-26T09:30:00")));
    QCOMPARE(rule->occurrences(start, iso(QStringLiteral("2026-01-20T00:00:00")), {}).size(), 1);
}

// No widgets are used, so the tests run without a graphical session. QProcess still gets the core
// application object it needs.
QTEST_GUILESS_MAIN(tst_RecurrenceRule)
#include "tst_recurrencerule.moc"
