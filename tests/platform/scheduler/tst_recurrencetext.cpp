/*
 * Checks the wording the scheduler gives to recurrence rules and reminder times, comparing whole
 * strings so that accents, spaces and punctuation count. Qt Test runs a slot named with _data
 * first to fill a table, then runs the matching test once per row, fetching the columns by name.
 * Rule texts pass through RecurrenceRule::parse and on to recurrenceDescription, in its short form
 * for one table and its full sentence for the other. Due times go straight to reminderDueTimeText
 * as signed minutes. Locale and dates are fixed here, so neither the machine's language nor
 * today's date enters the inputs.
 */
#include "platform/scheduler/recurrencetext.h"

#include <QTest>

using namespace qv::scheduler;

class tst_RecurrenceText : public QObject
{
    Q_OBJECT
private slots:
    void description_data();
    void description();
    void fullDescription_data();
    void fullDescription();
    void dueTime_data();
    void dueTime();
    void languages();
};

namespace {
// Passed explicitly to each description, since a default-constructed QLocale would follow the
// machine's settings.
const QLocale spanish(QLocale::Spanish, QLocale::Spain);

// The texts carry no offset, so they are read as local time. A text that does not parse gives an
// invalid QDateTime rather than an error.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}
}

// Values in a row must follow the order and types of the columns added first; Qt Test stops on a
// type mismatch.
void tst_RecurrenceText::description_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("finish");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QString>("expected");
    // 5 January 2026 is a Monday. Rules that name no weekday or month day take theirs from this
    // date, so changing it changes the expected texts.
    const QDateTime s = at("2026-01-05T10:00:00"), f = at("2026-01-05T11:30:00");
    QTest::newRow("every day") << "FREQ=DAILY" << s << f << false << "cada día de 10:00 a 11:30";
    QTest::newRow("every 3 days") << "FREQ=DAILY;INTERVAL=3" << s << f << false << "cada 3 días de 10:00 a 11:30";
    QTest::newRow("workdays") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" << s << f << false
                              << "todos los días de la semana de 10:00 a 11:30";
    // Without BYDAY the weekday comes from the start, hence "lunes".
    QTest::newRow("weekly one day") << "FREQ=WEEKLY" << s << f << false << "cada lunes de 10:00 a 11:30";
    // Days are listed in week order, not in the order of the rule: TU,MO reads Monday and Tuesday.
    QTest::newRow("weekly two days") << "FREQ=WEEKLY;BYDAY=TU,MO" << s << f << false
                                     << "cada lunes y martes de 10:00 a 11:30";
    // The week begins on Sunday for this listing, so MO,SU,SA comes out as Sunday, Monday,
    // Saturday.
    QTest::newRow("weekly sunday first") << "FREQ=WEEKLY;BYDAY=MO,SU,SA" << s << f << false
                                         << "cada domingo, lunes y sábado de 10:00 a 11:30";
    QTest::newRow("every 2 weeks") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR" << s << f << false
                                   << "cada 2 semanas en lunes, miércoles y viernes de 10:00 a 11:30";
    QTest::newRow("monthly day") << "FREQ=MONTHLY;BYMONTHDAY=15" << s << f << false
                                 << "el día 15 de cada mes de 10:00 a 11:30";
    // No BYMONTHDAY, so the 5 is the day of the month of the start.
    QTest::newRow("monthly default day") << "FREQ=MONTHLY;INTERVAL=3" << s << f << false
                                         << "el día 5 de cada 3 meses de 10:00 a 11:30";
    QTest::newRow("monthly ordinal") << "FREQ=MONTHLY;BYDAY=2TU" << s << f << false
                                     << "el segundo martes de cada mes de 10:00 a 11:30";
    QTest::newRow("monthly last every 2") << "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR" << s << f << false
                                          << "el último viernes de cada 2 meses de 10:00 a 11:30";
    QTest::newRow("monthly last day") << "FREQ=MONTHLY;BYMONTHDAY=-1" << s << f << false
                                      << "el último día de cada mes de 10:00 a 11:30";
    QTest::newRow("yearly day") << "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=19" << s << f << false
                                << "cada mes de marzo el día 19 de 10:00 a 11:30";
    QTest::newRow("yearly last day") << "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" << s << f << false
                                     << "el último día de febrero de 10:00 a 11:30";
    QTest::newRow("yearly ordinal") << "FREQ=YEARLY;BYMONTH=9;BYDAY=1MO" << s << f << false
                                    << "el primer lunes de septiembre de 10:00 a 11:30";
    // One position of a day kind: the whole week, its working days, its weekend, or one weekday.
    QTest::newRow("monthly last weekday") << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1" << s << f << false
                                          << "el último día de la semana de cada mes de 10:00 a 11:30";
    QTest::newRow("monthly first day") << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=1" << s << f << false
                                       << "el primer día de cada mes de 10:00 a 11:30";
    // BYSETPOS counts within the set of days that BYDAY selects in the month. In January 2026 the
    // weekend days are 3, 4, 10 and so on, so the third is Saturday 10.
    QTest::newRow("monthly third weekend day every 2") << "FREQ=MONTHLY;INTERVAL=2;BYDAY=SU,SA;BYSETPOS=3" << s << f
                                                       << false
                                                       << "el tercer día del fin de semana de cada 2 meses de 10:00 a 11:30";
    QTest::newRow("monthly fourth thursday by position") << "FREQ=MONTHLY;BYDAY=TH;BYSETPOS=4" << s << f << false
                                                         << "el cuarto jueves de cada mes de 10:00 a 11:30";
    QTest::newRow("yearly last weekday") << "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR;BYMONTH=12;BYSETPOS=-1" << s << f
                                         << false << "el último día de la semana de diciembre de 10:00 a 11:30";
    QTest::newRow("yearly second weekend day") << "FREQ=YEARLY;BYDAY=SA,SU;BYMONTH=6;BYSETPOS=2" << s << f << false
                                               << "el segundo día del fin de semana de junio de 10:00 a 11:30";
    QTest::newRow("yearly first day") << "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYMONTH=3;BYSETPOS=1" << s << f
                                      << false << "el primer día de marzo de 10:00 a 11:30";
    // The finish is exclusive: midnight to the next midnight is one whole day, and the text then
    // has no time part.
    QTest::newRow("all day of one day") << "FREQ=WEEKLY" << at("2026-01-05T00:00:00") << at("2026-01-06T00:00:00")
                                        << true << "cada lunes";
    // From 10:00 on the 5th to 12:15 on the 6th is 26 hours 15 minutes. An end time alone would
    // hide the extra day, so the text gives a duration: 1 day, 2 hours, 15 minutes.
    QTest::newRow("longer than a day") << "FREQ=WEEKLY" << s << at("2026-01-06T12:15:00") << false
                                       << "cada lunes de 10:00 durante 1 día 2 horas 15 minutos";
    // Midnight on the 5th to midnight on the 7th is two days, so even an all-day entry gets a
    // start time and a duration.
    QTest::newRow("all day of two days") << "FREQ=WEEKLY" << at("2026-01-05T00:00:00")
                                         << at("2026-01-07T00:00:00") << true << "cada lunes de 0:00 durante 2 días";
}

void tst_RecurrenceText::description()
{
    QFETCH(QString, rule);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, finish);
    QFETCH(bool, allDay);
    QFETCH(QString, expected);
    QString error;
    const auto parsed = RecurrenceRule::parse(rule, &error);
    // Leaves the function on failure, showing the parser's message, so the dereference below is
    // reached only with a parsed rule.
    QVERIFY2(parsed, qPrintable(error));
    // The false before the locale selects the short form; fullDescription passes true there.
    QCOMPARE(recurrenceDescription(*parsed, start, finish, allDay, false, spanish), expected);
}

void tst_RecurrenceText::fullDescription_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("expected");
    QTest::newRow("endless") << "FREQ=DAILY"
                             << "Tiene lugar cada día efectiva el lunes, 5 de enero de 2026 de 10:00 a 11:00.";
    // The end date is worked out from the count: Mondays 5, 12 and 19 January, the start being the
    // first of the three.
    QTest::newRow("count") << "FREQ=WEEKLY;COUNT=3"
                           << "Tiene lugar cada lunes efectiva el lunes, 5 de enero de 2026 hasta lunes, 19 de enero "
                              "de 2026 de 10:00 a 11:00.";
    QTest::newRow("until") << "FREQ=DAILY;UNTIL=20260210"
                           << "Tiene lugar cada día efectiva el lunes, 5 de enero de 2026 hasta martes, 10 de febrero "
                              "de 2026 de 10:00 a 11:00.";
    // The last working days are 30 January, 27 February and 31 March, as 31 January and 28
    // February 2026 are Saturdays. The third gives the end date.
    QTest::newRow("last weekday three times")
        << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3"
        << "Tiene lugar el último día de la semana de cada mes efectiva el lunes, 5 de enero de 2026 hasta martes, 31 de "
           "marzo de 2026 de 10:00 a 11:00.";
}

void tst_RecurrenceText::fullDescription()
{
    QFETCH(QString, rule);
    QFETCH(QString, expected);
    const auto parsed = RecurrenceRule::parse(rule);
    QVERIFY(parsed);
    QCOMPARE(recurrenceDescription(*parsed, at("2026-01-05T10:00:00"), at("2026-01-05T11:00:00"),
                                   false, true, spanish),
             expected);
}

// Minutes are positive while the reminder is still to come, zero when it is due and negative once
// it is overdue.
void tst_RecurrenceText::dueTime_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("expected");
    // The qint64 parameter converts the plain int literals to the column's type; streaming an int
    // into that column would be a type mismatch.
    const auto row = [](const char *name, const char *language, qint64 minutes, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(language) << minutes << QString::fromUtf8(expected);
    };
    row("now", "Español", 0, "Ahora");
    row("one minute", "Español", 1, "1 minuto");
    row("minutes", "Español", 45, "45 minutos");
    row("one hour", "Español", 60, "1 hora");
    // 179 minutes is 2 hours and 59 minutes; the remainder is dropped, not rounded.
    row("hours rounded down", "Español", 179, "2 horas");
    row("one day", "Español", 1440, "1 dia");
    row("days", "Español", 3 * 1440 + 5, "3 dias");
    row("weeks", "Español", 15 * 1440, "2 semanas");
    row("overdue minute", "Español", -1, "1 minuto vencido");
    // Rounding goes towards zero for negative values too: -125 gives 2 hours, not 3.
    row("overdue hours", "Español", -125, "2 horas vencido");
    row("catalan", "Català", -125, "2 horas vencido");
    row("english now", "English", 0, "Now");
    row("english minute", "English", 1, "1 minute");
    row("english hours", "English", 179, "2 hours");
    row("english days", "English", 3 * 1440 + 5, "3 days");
    row("english overdue week", "English", -7 * 1440, "1 week overdue");
    // A language that is neither Spanish nor Catalan gets the English texts.
    row("another language", "Deutsch", -1, "1 minute overdue");
}

void tst_RecurrenceText::dueTime()
{
    QFETCH(QString, language);
    QFETCH(qint64, minutes);
    QFETCH(QString, expected);
    QCOMPARE(reminderDueTimeText(minutes, language), expected);
}

// The argument is the language's own name, accents included, not a locale code.
void tst_RecurrenceText::languages()
{
    QVERIFY(usesSpanishSchedulerTexts(QStringLiteral("Español")));
    QVERIFY(usesSpanishSchedulerTexts(QStringLiteral("Català")));
    QVERIFY(!usesSpanishSchedulerTexts(QStringLiteral("English")));
}

// Needs only a QCoreApplication, so no display is required. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_RecurrenceText)
#include "tst_recurrencetext.moc"
