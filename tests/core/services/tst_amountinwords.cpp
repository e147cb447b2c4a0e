/*
 * Checks the Spanish wording of amounts given in whole cents. Each row of words_data pairs a
 * qint64 amount with its full text, and Qt Test runs words once per row, comparing the texts
 * exactly, accents included.
 */
#include "core/services/amountinwords.h"

#include <QTest>

class tst_AmountInWords : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
};

void tst_AmountInWords::words_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("words");
    QTest::newRow("nothing") << qint64(0) << "cero euros";
    // Under one euro the euros are still named, as zero, and a single cent takes the singular.
    QTest::newRow("one cent") << qint64(1) << "cero euros con un céntimo";
    QTest::newRow("one euro") << qint64(100) << "un euro";
    QTest::newRow("sixteen") << qint64(1600) << "dieciséis euros";
    QTest::newRow("twenty-one") << qint64(2100) << "veintiún euros";
    QTest::newRow("twenty-two and cents") << qint64(2221) << "veintidós euros con veintiún céntimos";
    QTest::newRow("thirty-one") << qint64(3100) << "treinta y un euros";
    QTest::newRow("a hundred") << qint64(10000) << "cien euros";
    // 12150 cents are 121 euros and 50 cents: "cien" stands for exactly 100 and becomes "ciento"
    // when more follows.
    QTest::newRow("receipt") << qint64(12150) << "ciento veintiún euros con cincuenta céntimos";
    QTest::newRow("five hundred and one") << qint64(50100) << "quinientos un euros";
    QTest::newRow("a thousand") << qint64(100000) << "mil euros";
    QTest::newRow("thousands") << qint64(123450) << "mil doscientos treinta y cuatro euros con cincuenta céntimos";
    QTest::newRow("twenty-one thousand") << qint64(2100000) << "veintiún mil euros";
    QTest::newRow("a hundred and one thousand") << qint64(10100000) << "ciento un mil euros";
    QTest::newRow("one million") << qint64(100000000) << "un millón de euros";
    // 200100100 cents are 2,001,001 euros. One thousand is a bare "mil", and the "de" of the row
    // above goes away because the number does not end at the millions.
    QTest::newRow("millions and more") << qint64(200100100) << "dos millones mil un euros";
    QTest::newRow("largest SEPA amount") << qint64(9999999999)
                                         << "noventa y nueve millones novecientos noventa y nueve mil novecientos "
                                            "noventa y nueve euros con noventa y nueve céntimos";
    QTest::newRow("credit note") << qint64(-1000) << "menos diez euros";
}

void tst_AmountInWords::words()
{
    QFETCH(qint64, cents);
    QFETCH(QString, words);
    QCOMPARE(ImporteEnLetras(cents), words);
}

QTEST_GUILESS_MAIN(tst_AmountInWords)
#include "tst_amountinwords.moc"
