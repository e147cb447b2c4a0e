/*
 * Checks the two NIF helpers with tables of inputs: FormatNIF, which removes separators and turns
 * letters into capitals, and ValidarSintaxisNIF, which decides from shape and control character
 * whether a Spanish identifier is well formed. The validator also takes lower case and separators,
 * so callers need not format first.
 */
#include "taxregister/nif.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace verifactu;

class tst_Nif : public QObject
{
    Q_OBJECT

private slots:
    void formatNIF_data();
    void formatNIF();
    void sintaxis_data();
    void sintaxis();
};

void tst_Nif::formatNIF_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separators") << u"b-12.345 678"_s << u"B12345678"_s;
    QTest::newRow("blanks around") << u"  12.345.678-z "_s << u"12345678Z"_s;
    QTest::newRow("slash") << u"x/1234567/l"_s << u"X1234567L"_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_Nif::formatNIF()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(FormatNIF(input), expected);
}

void tst_Nif::sintaxis_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("valid");
    // The letter comes from the number modulo 23: 12345678 leaves 14, which is Z in the standard
    // letter table.
    QTest::newRow("DNI") << u"12345678Z"_s << true;
    QTest::newRow("DNI lower case and dots") << u" 12.345.678-z "_s << true;
    QTest::newRow("DNI wrong letter") << u"12345678A"_s << false;
    QTest::newRow("DNI zero") << u"00000000T"_s << true;
    QTest::newRow("DNI letter inside") << u"1234A678Z"_s << false;
    // For an NIE the first letter counts as a digit, X 0, Y 1 and Z 2. Thus Y1234567 is 11234567,
    // which leaves 10 modulo 23 and gives X.
    QTest::newRow("NIE X") << u"X1234567L"_s << true;
    QTest::newRow("NIE Y") << u"Y1234567X"_s << true;
    QTest::newRow("NIE Z") << u"Z1234567R"_s << true;
    QTest::newRow("NIE lower case") << u"x1234567l"_s << true;
    QTest::newRow("NIE wrong letter") << u"X1234567A"_s << false;
    // 1234567: odd positions 2+4+6 = 12, even positions doubled 2+6+(1+0)+(1+4) = 14; 26 gives control 4, letter D.
    QTest::newRow("CIF A with digit") << u"A12345674"_s << true;
    // The first letter decides the form of the control: A and B take the digit, Q the letter, and
    // G either of them.
    QTest::newRow("CIF A with letter") << u"A1234567D"_s << false;
    QTest::newRow("CIF Q with letter") << u"Q1234567D"_s << true;
    QTest::newRow("CIF Q with digit") << u"Q12345674"_s << false;
    QTest::newRow("CIF B with digit") << u"B12345674"_s << true;
    QTest::newRow("CIF B with letter") << u"B1234567D"_s << false;
    QTest::newRow("CIF G with digit") << u"G12345674"_s << true;
    QTest::newRow("CIF G with letter") << u"G1234567D"_s << true;
    QTest::newRow("CIF B wrong") << u"B12345670"_s << false;
    // A sum ending in 0 gives control 0, not 10; as a letter that is J.
    QTest::newRow("CIF control zero") << u"B00000000"_s << true;
    QTest::newRow("CIF control zero letter") << u"P0000000J"_s << true;
    QTest::newRow("CIF lower case") << u"b12345674"_s << true;
    QTest::newRow("CIF letter inside") << u"B12A45674"_s << false;
    QTest::newRow("CIF bad first letter") << u"I12345674"_s << false;
    // The length must be exactly nine once separators are gone.
    QTest::newRow("eight characters") << u"1234567Z"_s << false;
    QTest::newRow("ten characters") << u"123456789Z"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Nif::sintaxis()
{
    QFETCH(QString, nif);
    QFETCH(bool, valid);
    QCOMPARE(ValidarSintaxisNIF(nif), valid);
}

QTEST_GUILESS_MAIN(tst_Nif)
#include "tst_nif.moc"
