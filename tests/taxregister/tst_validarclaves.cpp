/*
 * Runs TQVeriFactu::ValidarClavesAEAT against a table of invoice key combinations and compares the
 * text it returns. QtTest calls rules_data() to fill the table, then rules() once for each row,
 * which joins the row's expected messages and checks them against the result. The comparison is
 * exact, so a row fixes the wording, number and order of the messages as well as the rule that
 * fires. prefix() tests the country prefix helper separately, without the table.
 */
#include "taxregister/tqverifactu.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QtTest finds tests through the meta-object, so a new one must be declared under private slots to
// run. The _data suffix ties rules_data() to rules(); it is not run as a test itself.
class tst_ValidarClaves : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void prefix();
};

// Each row gives the eight inputs in the validator's argument order, then the messages in the
// order they must come out. rules() fetches columns by name and type, so a renamed or retyped
// column needs the same change in its QFETCH.
void tst_ValidarClaves::rules_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("calificacion");
    QTest::addColumn<QString>("exenta");
    QTest::addColumn<QString>("tipoFactura");
    QTest::addColumn<QString>("pais");
    QTest::addColumn<QString>("nif");
    QTest::addColumn<double>("cuota");
    QTest::addColumn<double>("tipoRE");
    QTest::addColumn<QStringList>("messages");

    const QString e;
    // Without a regime key nothing is reported, though qualification and exemption are both blank.
    // "key alone" below shows that the same blanks are an error once a key is given.
    QTest::newRow("all empty") << e << e << e << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("habitual") << u"01"_s << u"S1"_s << e << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("housing rent 01/E1") << u"01"_s << e << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("01/E5 without qualification") << u"01"_s << e << u"E5"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{};
    // The keys rule 02 recommends for an intra-EU delivery pass rule 01.
    QTest::newRow("01/E5 intra-community delivery") << u"01"_s << e << u"E5"_s << u"F1"_s << u"FR"_s << u"FR12345678901"_s
        << 0.0 << 0.0 << QStringList{};
    // E5 and the FR prefix satisfy the intra-community rule, so the clash between S1 and E5 is the
    // only message left.
    QTest::newRow("01/S1/E5 intra-community delivery") << u"01"_s << u"S1"_s << u"E5"_s << u"F1"_s << u"FR"_s
        << u"FR12345678901"_s << 0.0 << 0.0
        << QStringList{u"No debe informarse simultáneamente la Calificación de la Operación y la Operación Exenta."_s};
    // One gap breaks two rules here: the general message comes first, then the one specific to 01.
    QTest::newRow("01 without qualification or exemption") << u"01"_s << e << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"Debe informarse la Calificación de la Operación o la Operación Exenta."_s,
                       u"ClaveRegimen 01 requiere CalificaciónOperacion S1 o S2."_s};
    QTest::newRow("key alone") << u"11"_s << e << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"Debe informarse la Calificación de la Operación o la Operación Exenta."_s};
    QTest::newRow("qualification and exemption") << u"01"_s << u"S1"_s << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"No debe informarse simultáneamente la Calificación de la Operación y la Operación Exenta."_s};
    // FR makes this intra-community, so S1 without E5 is refused, and 12345678901 lacks the FR
    // prefix. Both messages are expected, as the validator does not stop at the first.
    QTest::newRow("01 intra-community without E5, wrong prefix") << u"01"_s << u"S1"_s << e << u"F1"_s << u"FR"_s
        << u"12345678901"_s << 0.0 << 0.0
        << QStringList{u"Operaciones intracomunitarias con ClaveRegimen 01 requieren OperacionExenta \"E5\"."_s,
                       u"El NIF del destinatario intracomunitario debe comenzar por el código del país."_s};
    // With ES the same 01/S1 pair passes, and B12345674 needs no country prefix.
    QTest::newRow("01 Spain is no intra-community") << u"01"_s << u"S1"_s << e << u"F1"_s << u"ES"_s << u"B12345674"_s
        << 0.0 << 0.0 << QStringList{};
    QTest::newRow("02/E2/FR") << u"02"_s << e << u"E2"_s << u"F1"_s << u"FR"_s << u"FR123"_s << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 02 no corresponde a operaciones intracomunitarias. Usa ClaveRegimen \"01\" y OperacionExenta \"E5\"."_s};
    // US raises no intra-community message. E6 instead of E2, a tax amount of 21.0 and a surcharge
    // rate of 5.2 add one message each.
    QTest::newRow("02 export with tax and surcharge") << u"02"_s << e << u"E6"_s << u"F1"_s << u"US"_s << e << 21.0 << 5.2
        << QStringList{u"La OperacionExenta para ClaveRegimen 02 debe ser \"E2\" (Exportaciones, art. 21 LIVA)."_s,
                       u"ClaveRegimen 02 no debe incluir Cuota Repercutida de IVA."_s,
                       u"ClaveRegimen 02 no debe incluir Recargo de Equivalencia."_s};
    QTest::newRow("REBU 03/S1") << u"03"_s << u"S1"_s << e << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("REBU 03/S2") << u"03"_s << u"S2"_s << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 03 (REBU) sólo admite CalificaciónOperacion \"S1\"."_s};
    QTest::newRow("04 exempt") << u"04"_s << e << u"E6"_s << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("05 exempt") << u"05"_s << e << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"La clave de régimen 05 solo permite operaciones sujetas y no exentas (S1)."_s};
    QTest::newRow("06 simplified") << u"06"_s << u"S1"_s << e << u"F2"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 06: TipoFactura \"F2\" no permitido (sólo F1, R1, R2, R3, R4)."_s};
    QTest::newRow("07 cash basis export") << u"07"_s << e << u"E2"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 07 (IVA de Caja) no admite OperacionExenta \"E2\"."_s};
    QTest::newRow("07 cash basis N1") << u"07"_s << u"N1"_s << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 07 (IVA de Caja) no admite CalificaciónOperacion \"N1\"."_s};
    QTest::newRow("08/N2") << u"08"_s << u"N2"_s << e << u"F1"_s << e << e << 0.0 << 0.0 << QStringList{};
    QTest::newRow("08/S1") << u"08"_s << u"S1"_s << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 08 requiere CalificacionOperacion \"N2\"."_s};
    QTest::newRow("09/S1") << u"09"_s << u"S1"_s << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 09 requiere Calificación de operación N1."_s};
    QTest::newRow("10/N1/F2") << u"10"_s << u"N1"_s << e << u"F2"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 10 requiere TipoFactura \"F1\"."_s};
    // Exemption and invoice type are judged separately, and the exemption message comes first.
    QTest::newRow("14 exempt F2") << u"14"_s << e << u"E1"_s << u"F2"_s << e << e << 0.0 << 0.0
        << QStringList{u"La ClaveRegimen 14 no permite operación exenta."_s,
                       u"ClaveRegimen 14 requiere TipoFactura \"F1\", \"R1\", \"R2\", \"R3\" o \"R4\"."_s};
    // A blank qualification and a filled exemption are reported separately under 15, qualification
    // first. Key 18 below behaves the same way, while 19 and 20 report only the exemption.
    QTest::newRow("15 exempt") << u"15"_s << e << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"La ClaveRegimen 15 requiere Calificación de operación S1 (sujeta y no exenta)."_s,
                       u"La ClaveRegimen 15 no permite operación exenta."_s};
    QTest::newRow("17/N1") << u"17"_s << u"N1"_s << e << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"La ClaveRegimen 17 requiere Calificación de operación S1 (sujeta y no exenta)."_s};
    QTest::newRow("18 exempt") << u"18"_s << e << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"ClaveRegimen 18 requiere CalificacionOperacion \"S1\"."_s,
                       u"La ClaveRegimen 18 no permite operación exenta. Es un régimen especial para comerciantes minoristas."_s};
    QTest::newRow("19/E5") << u"19"_s << e << u"E5"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"La ClaveRegimen 19 no permite operación exenta. Es un régimen especial para agricultores, ganaderos y pescadores."_s};
    QTest::newRow("20/E1") << u"20"_s << e << u"E1"_s << u"F1"_s << e << e << 0.0 << 0.0
        << QStringList{u"La ClaveRegimen 20 no permite operación exenta. Es Régimen simplificado (módulos)."_s};
    // N2 and F3 pass because 11 has no rule of its own; the general check is met by having a
    // qualification.
    QTest::newRow("11 has no rule") << u"11"_s << u"N2"_s << e << u"F3"_s << e << e << 0.0 << 0.0 << QStringList{};
}

void tst_ValidarClaves::rules()
{
    QFETCH(QString, clave);
    QFETCH(QString, calificacion);
    QFETCH(QString, exenta);
    QFETCH(QString, tipoFactura);
    QFETCH(QString, pais);
    QFETCH(QString, nif);
    QFETCH(double, cuota);
    QFETCH(double, tipoRE);
    QFETCH(QStringList, messages);
    // Every message ends in CR LF, the last one included, so two messages give "a\r\nb\r\n" and a
    // row with none expects an empty string.
    QString expected;
    for (const QString &m : messages)
        expected += m + u"\r\n"_s;
    // The last argument is 0 for every row, so the table says nothing about other values.
    QCOMPARE(TQVeriFactu::ValidarClavesAEAT(clave, calificacion, exenta, tipoFactura, pais, nif, cuota, tipoRE, 0), expected);
}

// The prefix must match in case as well: "fr12345678901" is refused for FR, just like the number
// with no prefix.
void tst_ValidarClaves::prefix()
{
    QVERIFY(verifactu::NIFConPrefijoPais(u"FR"_s, u"FR12345678901"_s));
    QVERIFY(!verifactu::NIFConPrefijoPais(u"FR"_s, u"12345678901"_s));
    QVERIFY(!verifactu::NIFConPrefijoPais(u"FR"_s, u"fr12345678901"_s));
}

// Supplies a main() with a QCoreApplication and no GUI. The moc include that follows is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ValidarClaves)
#include "tst_validarclaves.moc"
