/*
 * Plays key sequences and pasted texts to the calculator engine and compares its display, with no
 * window involved. Each table row gets a new engine, so no total, error or memory passes from one
 * row to the next. The engine is built with a comma as decimal mark, which is why the expected
 * figures are written with commas. play() translates the readable sequences into calls of press()
 * and pressChar().
 */
#include "tools/calculator/calculatorengine.h"

#include <QTest>

using qv::tools::CalculatorEngine;
using Key = CalculatorEngine::Key;

class tst_CalculatorEngine : public QObject
{
    Q_OBJECT
private slots:
    void keySequences_data();
    void keySequences();
    void pastedText_data();
    void pastedText();
};

namespace {

// Named keys as words; anything else is typed a character at a time.
void play(CalculatorEngine &engine, const QString &keys)
{
    static const QHash<QString, Key> named = {
        {QStringLiteral("sqrt"), Key::Sqrt}, {QStringLiteral("1/x"), Key::Reciprocal},
        {QStringLiteral("neg"), Key::Negate}, {QStringLiteral("back"), Key::Back},
        {QStringLiteral("CE"), Key::ClearEntry}, {QStringLiteral("C"), Key::Clear},
        {QStringLiteral("MC"), Key::MemoryClear}, {QStringLiteral("MR"), Key::MemoryRecall},
        {QStringLiteral("MS"), Key::MemoryStore}, {QStringLiteral("M+"), Key::MemoryAdd}};
    // Splits on blanks alone: an empty sequence presses nothing, and a line break stays a token
    // that can be typed.
    for (const QString &token : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The whole token is looked up before its characters, so "1/x" is the reciprocal key and
        // not a 1, a division and an x.
        if (named.contains(token)) {
            engine.press(named.value(token));
            continue;
        }
        // "12" is typed as 1 and then 2. A refused character fails the row and ends the sequence
        // there.
        for (const QChar c : token)
            QVERIFY2(engine.pressChar(c), qPrintable(token));
    }
}

} // namespace

void tst_CalculatorEngine::keySequences_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing pressed") << "" << "0";
    QTest::newRow("digits") << "1 2 3" << "123";
    QTest::newRow("leading zeros") << "0 0 7" << "7";
    QTest::newRow("sum") << "12 + 3 =" << "15";
    // No precedence: 2 + 3 gives 5, and 5 * 4 gives 20, where algebra would give 14.
    QTest::newRow("left to right") << "2 + 3 * 4 =" << "20";
    QTest::newRow("running total on operator") << "2 + 3 *" << "5";
    QTest::newRow("decimal comma") << "1,5 * 2 =" << "3";
    QTest::newRow("decimal point typed") << "2.5 + 0.25 =" << "2,75";
    // The second comma is accepted as a key but changes nothing, so the 3 joins the decimals.
    QTest::newRow("one decimal mark only") << "1,2,3" << "1,23";
    QTest::newRow("starts with comma") << ", 5" << "0,5";
    // In binary floating point the sum is 0.30000000000000004, so the display has to round.
    QTest::newRow("binary fraction rounded") << "0,1 + 0,2 =" << "0,3";
    // Each further equals repeats the last operation: 5, then 8, then 11.
    QTest::newRow("repeated equals") << "2 + 3 = = =" << "11";
    // Without a second figure the shown one is used again: 5 + 5.
    QTest::newRow("operator then equals doubles") << "5 + =" << "10";
    // The later operator replaces the first without calculating, leaving 6 - 2.
    QTest::newRow("operator replaced") << "6 + - 2 =" << "4";
    QTest::newRow("division") << "10 / 4 =" << "2,5";
    QTest::newRow("division by zero") << "5 / 0 =" << "Error";
    QTest::newRow("error cleared by C") << "5 / 0 = C" << "0";
    // The plus is ignored during the error, so the 3 starts a new figure and not a sum.
    QTest::newRow("error ignores operators") << "5 / 0 = + 3" << "3";
    QTest::newRow("new figure after error") << "5 / 0 = 7 + 1 =" << "8";
    // After a plus or minus the percentage is taken of the running total: 10 % of 200 is 20, and
    // 200 + 20 is 220.
    QTest::newRow("percentage of total added") << "200 + 10 % =" << "220";
    QTest::newRow("percentage of total taken") << "80 - 25 % =" << "60";
    QTest::newRow("percentage alone") << "50 %" << "0,5";
    // In a product the percentage is a plain hundredth: 200 * 0,1.
    QTest::newRow("percentage in product") << "200 * 10 % =" << "20";
    QTest::newRow("square root") << "81 sqrt" << "9";
    QTest::newRow("square root of negative") << "4 neg sqrt" << "Error";
    QTest::newRow("reciprocal") << "4 1/x" << "0,25";
    QTest::newRow("reciprocal of zero") << "0 1/x" << "Error";
    QTest::newRow("negate entry") << "12 neg" << "-12";
    QTest::newRow("negate twice") << "12 neg neg" << "12";
    QTest::newRow("negate zero") << "neg" << "0";
    QTest::newRow("negative result") << "3 - 10 =" << "-7";
    QTest::newRow("backspace") << "123 back" << "12";
    QTest::newRow("backspace to zero") << "7 back back" << "0";
    // Back edits only a figure being typed; a result stays as it is.
    QTest::newRow("backspace leaves results") << "2 + 3 = back" << "5";
    // CE drops the 99 but keeps 10 and the plus, so the 5 completes the sum.
    QTest::newRow("clear entry keeps operation") << "10 + 99 CE 5 =" << "15";
    QTest::newRow("clear forgets operation") << "10 + 5 C 2 =" << "2";
    // C clears the calculation and leaves the memory alone.
    QTest::newRow("memory store and recall") << "42 MS C MR + 1 =" << "43";
    QTest::newRow("memory add") << "10 MS 5 M+ MR" << "15";
    QTest::newRow("memory clear") << "10 MS MC MR" << "0";
    // Digits after the fifteenth are accepted as keys and dropped.
    QTest::newRow("fifteen digits at most") << "1234567890123456789" << "123456789012345";
    // The cube of 99999999 is about 1e24 - 3e16, that is 9,9999997e+23.
    QTest::newRow("large product in exponent form") << "99999999 * 99999999 * 99999999 =" << "9,9999997e+23";
    QTest::newRow("new figure after result") << "2 + 2 = 7" << "7";
    QTest::newRow("enter key") << "6 * 7 \n" << "42";
}

void tst_CalculatorEngine::keySequences()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    CalculatorEngine engine(QLatin1Char(','));
    play(engine, keys);
    QCOMPARE(engine.display(), shown);
    // The flag and the word on the display have to agree in both directions.
    QCOMPARE(engine.hasError(), shown == QLatin1String("Error"));
}

void tst_CalculatorEngine::pastedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "1234" << true << "1234";
    // With both marks present the last one is the decimal mark; the next row has them the other
    // way round.
    QTest::newRow("Spanish amount") << "1.234,56 €" << true << "1234,56";
    QTest::newRow("English amount") << "1,234.56" << true << "1234,56";
    // A single dot before exactly three digits is read as a thousands mark, while 3.5 below keeps
    // its decimal.
    QTest::newRow("thousands dots only") << "1.250" << true << "1250";
    QTest::newRow("decimal point") << "3.5" << true << "3,5";
    QTest::newRow("negative with blanks") << " -12,5 " << true << "-12,5";
    QTest::newRow("text") << "hola" << false << "7";
    QTest::newRow("two numbers") << "1 2,3,4" << false << "7";
    QTest::newRow("empty") << "" << false << "7";
}

void tst_CalculatorEngine::pastedText()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, shown);
    CalculatorEngine engine(QLatin1Char(','));
    // Leaves a 7 on the display, so a refused text can be seen to change nothing.
    engine.press(Key::Digit7);
    QCOMPARE(engine.setText(text), taken);
    QCOMPARE(engine.display(), shown);
}

QTEST_GUILESS_MAIN(tst_CalculatorEngine)
#include "tst_calculatorengine.moc"
