/*
 * Checks the text rules behind keys and document numbers without a database: counting up the
 * digits in a key, building draft codes from a date, and finding which configured series a number
 * belongs to. The tests are table-driven, each _data function supplying the rows for the test of
 * the same name. Only the draft code has a random part, so it is checked by shape and by spread
 * instead of by exact value.
 */
#include "core/services/identifiers.h"

#include <QSet>
#include <QTest>

class tst_Identifiers : public QObject
{
    Q_OBJECT

private slots:
    void incrementId_data();
    void incrementId();
    void incrementDigits_data();
    void incrementDigits();
    void draftCode_data();
    void draftCode();
    void draftCodeRandomLetter();
    void getSerie_data();
    void getSerie();
};

// An empty result means that the value holds no digits to count.
void tst_Identifiers::incrementId_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("padded") << "0009" << "0010";
    QTest::newRow("padded carry") << "0999" << "1000";
    QTest::newRow("plain number") << "999" << "1000";
    QTest::newRow("eleven") << "10" << "11";
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("prefixed") << "F-0007" << "F-0008";
    // Only the last run of digits counts. The 9 grows to 10 in place and the 1 before the B stays
    // as it is.
    QTest::newRow("no carry over a letter") << "A1B9" << "A1B10";
    QTest::newRow("full document counter widens") << "31A99999" << "31A100000";
    // Text after the counter is kept, and the zero padding shrinks as the number grows: 0009
    // becomes 0010.
    QTest::newRow("counter before a suffix") << "F-0009-B" << "F-0010-B";
    QTest::newRow("document number") << "31A00012" << "31A00013";
    QTest::newRow("full counter widens") << "A99" << "A100";
    QTest::newRow("full padded counter widens") << "0099" << "0100";
    QTest::newRow("no digits") << "ABC" << "";
    // Twenty nines do not fit in an unsigned 64-bit integer, so the digits cannot be counted by
    // converting them to one.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << "100000000000000000000";
    QTest::newRow("beyond 64 bits, padded") << "C-0000000000000000000000001" << "C-0000000000000000000000002";
}

void tst_Identifiers::incrementId()
{
    QFETCH(QString, value);
    QFETCH(QString, next);
    QCOMPARE(IncrementId(value), next);
}

// The width is a minimum: "7" is padded to 00008 at width 5, while 99999 grows to 100000 and is
// not cut. Anything but digits gives an empty result.
void tst_Identifiers::incrementDigits_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << "" << 4 << "";
    QTest::newRow("padded") << "7" << 5 << "00008";
    QTest::newRow("longer than width") << "99999" << 5 << "100000";
    QTest::newRow("leading zeros") << "0041" << 4 << "0042";
    QTest::newRow("not digits") << "12a" << 3 << "";
}

void tst_Identifiers::incrementDigits()
{
    QFETCH(QString, digits);
    QFETCH(int, width);
    QFETCH(QString, next);
    QCOMPARE(IncrementDigits(digits, width), next);
}

void tst_Identifiers::draftCode_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("stem");
    // The same day with another time gives another stem, so the time takes part in it.
    QTest::newRow("with time") << QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5, 6)) << "ysix";
    QTest::newRow("midnight") << QDateTime(QDate(2031, 1, 2), QTime(0, 0)) << "bxxk";
}

void tst_Identifiers::draftCode()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, stem);
    // The stem is fixed by the date and can be compared exactly; DraftCode() adds a fifth letter
    // that may differ from call to call.
    QCOMPARE(DraftCodeStem(4, date), stem);
    const QString code = DraftCode(4, date);
    QCOMPARE(code.size(), 5);
    QVERIFY(code.startsWith(stem));
    QVERIFY(code.at(4) >= QLatin1Char('a') && code.at(4) <= QLatin1Char('z'));
}

void tst_Identifiers::draftCodeRandomLetter()
{
    const QDateTime midnight(QDate(2031, 1, 2), QTime(0, 0));
    QSet<QChar> letters;
    for (int i = 0; i < 200; ++i)
        letters.insert(DraftCode(4, midnight).at(4));
    // A constant letter would leave one entry in the set. Even draws from 26 letters give far more
    // than ten in 200 tries, so a chance failure is practically excluded.
    QVERIFY(letters.size() > 10);
}

void tst_Identifiers::getSerie_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serie");
    // Both line orders are tried, because stopping at the first line that fits could pick A where
    // FA is meant.
    QTest::newRow("longest wins") << "A\nFA" << "31FA00003" << "FA";
    QTest::newRow("longest wins whatever the order") << "FA\nA" << "31FA00003" << "FA";
    QTest::newRow("only the short one") << "A\nFA" << "31A00003" << "A";
    QTest::newRow("none") << "A\nFA" << "31B00001" << "";
    // The carriage return must be stripped from each line, or "R\r" would not be found in
    // 31R00001.
    QTest::newRow("windows line ends") << "A\r\nR\r\n" << "31R00001" << "R";
    // An empty text is contained in every number, so blank lines have to be skipped.
    QTest::newRow("empty lines never match") << "\n\n" << "31A00001" << "";
    QTest::newRow("case-sensitive") << "fa" << "31FA00003" << "";
}

void tst_Identifiers::getSerie()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, serie);
    QCOMPARE(GetSerie(series, number), serie);
}

QTEST_GUILESS_MAIN(tst_Identifiers)
#include "tst_identifiers.moc"
