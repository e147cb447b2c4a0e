/*
 * Runs csvSafeText over a table of texts and compares each result with the cell expected. Text
 * that begins with =, @, +, -, a tab or a carriage return gets an apostrophe in front, unless a
 * signed text reads as a whole number or decimal.
 */
#include "platform/text/csvcell.h"

#include <QTest>

class tst_CsvCell : public QObject
{
    Q_OBJECT
private slots:
    void formulasOpenAsTextNumbersStay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\")" << "'=HYPERLINK(\"http://x\")";
        QTest::newRow("at") << "@SUM(1+1)*cmd|' /C calc'!A0" << "'@SUM(1+1)*cmd|' /C calc'!A0";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0" << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("tab") << "\t=1+1" << "'\t=1+1";
        QTest::newRow("carriage return") << "\r=1+1" << "'\r=1+1";
        // The blanks between the digit groups keep this from reading as a number, so it is marked,
        // while +3 below is not.
        QTest::newRow("phone with blanks") << "+34 600 123 456" << "'+34 600 123 456";
        QTest::newRow("negative decimal comma") << "-12,5" << "-12,5";
        QTest::newRow("negative decimal point") << "-12.5" << "-12.5";
        QTest::newRow("positive") << "+3" << "+3";
        QTest::newRow("grouped Spanish") << "-1.234,56" << "-1.234,56";
        QTest::newRow("grouped English") << "-1,234.56" << "-1,234.56";
        // A sign without digits is no number, so it is marked too.
        QTest::newRow("sign alone") << "-" << "'-";
        QTest::newRow("plain text") << "B-7" << "B-7";
        QTest::newRow("equals later") << "a=b" << "a=b";
        QTest::newRow("empty") << "" << "";
    }
    void formulasOpenAsTextNumbersStay()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(qv::text::csvSafeText(text), cell);
    }
};

QTEST_GUILESS_MAIN(tst_CsvCell)
#include "tst_csvcell.moc"
