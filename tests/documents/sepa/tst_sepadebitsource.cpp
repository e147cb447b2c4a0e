/*
 * Checks that loadSepaDebits turns invoice keys into debits, joining each invoice with its
 * customer, country and bank. The data function adds a row per backend, and the test then creates
 * four small tables in that backend, loads chosen invoices through the same connection and
 * compares fields. The rows are built so that a value taken from the wrong table shows up as a
 * mismatch.
 */
#include "databackend.h"

#include "documents/sepa/sepadebitsource.h"

#include <QTest>

using namespace qv::documents;
using qv::test::DataBackend;

class tst_SepaDebitSource : public QObject
{
    Q_OBJECT
private slots:
    void readsInvoicesWithTheirCustomers_data();
    void readsInvoicesWithTheirCustomers();
};

// Qt Test runs this before the test function and repeats that function for each row, so a failure
// names its backend.
void tst_SepaDebitSource::readsInvoicesWithTheirCustomers_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_SepaDebitSource::readsInvoicesWithTheirCustomers()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // Declared before the connection, so the connection is destroyed first.
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE PAISES (ID_PAISES VARCHAR(2) PRIMARY KEY, Nombre VARCHAR(50))"));
    c->execSQL(QStringLiteral("INSERT INTO PAISES VALUES ('ES', 'España'), ('PT', 'Portugal')"));
    // The customer's name and account differ from the invoice's on purpose, which lets the checks
    // below tell their source apart.
    c->execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES VARCHAR(6) PRIMARY KEY, Nombre VARCHAR(50), "
                              "NumeroCuenta VARCHAR(50), SEPAMndId VARCHAR(35), SEPAMndDate DATE)"));
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES VALUES ('0007', 'Nombre del cliente', '9999', 'M-7', '2020-05-04')"));
    c->execSQL(QStringLiteral("CREATE TABLE INGRESOS (ID_INGRESOS VARCHAR(30) PRIMARY KEY, Fecha DATE, TOTAL FLOAT, "
                              "Nombre VARCHAR(50), NumeroCuenta VARCHAR(50), BIC VARCHAR(11), Pais VARCHAR(50), "
                              "ID_CLIENTES VARCHAR(6))"));
    // Keyed by the bank code inside a Spanish account: 2100 opens the bare account 21000418...,
    // and 0182 follows the ES25 of an IBAN.
    c->execSQL(QStringLiteral("CREATE TABLE BANCOS (ID_BANCOS VARCHAR(4) PRIMARY KEY, Nombre VARCHAR(100), BIC VARCHAR(100))"));
    c->execSQL(QStringLiteral("INSERT INTO BANCOS VALUES ('2100', 'CAIXABANK, S.A.', 'CAIXESBBXXX'), "
                              "('0182', 'BANCO BILBAO VIZCAYA ARGENTARIA, S.A.', 'BBVAESMMXXX')"));
    // The third invoice's account was changed to a BBVA one, and its BIC stayed CaixaBank's; the
    // fourth's is of a bank the list does not hold.
    c->execSQL(QStringLiteral("INSERT INTO INGRESOS VALUES "
                              "('26FA000001', '2026-03-01', 121.1, 'Peña', '21000418450200051332', 'CAIXESBBXXX', ' ESPAÑA ', '0007'), "
                              "('26FA000002', '2026-03-03', 0.29, 'Sin cliente', 'PT50000201231234567890154', 'BCOMPTPL', 'Atlántida', NULL), "
                              "('26FA000003', '2026-03-03', 10, 'Cambió de banco', 'ES25 0182 2200 1602 0193 3547', 'CAIXESBBXXX', 'España', NULL), "
                              "('26FA000004', '2026-03-03', 10, 'Banco nuevo', 'ES4899992200060201933547', 'CAIXESBBXXX', 'España', NULL)"));

    // Asked for in reverse key order: index 0 must be 26FA000002, so the result follows the
    // request and not the table.
    const QList<SepaDebit> debits = loadSepaDebits(*c, {QStringLiteral("26FA000002"), QStringLiteral("26FA000001")});
    QCOMPARE(debits.size(), 2);
    // The BIC is the account's bank's: from the bank list for a Spanish account, none when the
    // list lacks the bank, the invoice's own for another country's.
    QCOMPARE(debits.at(1).bic, QStringLiteral("CAIXESBBXXX"));
    QCOMPARE(debits.at(0).bic, QStringLiteral("BCOMPTPL"));
    const QList<SepaDebit> changed = loadSepaDebits(*c, {QStringLiteral("26FA000003"), QStringLiteral("26FA000004")});
    QCOMPARE(changed.at(0).bic, QStringLiteral("BBVAESMMXXX"));
    QVERIFY(changed.at(1).bic.isEmpty());
    const SepaDebit &withCustomer = debits.at(1);
    QCOMPARE(withCustomer.key, QStringLiteral("26FA000001"));
    QCOMPARE(withCustomer.fecha, QDate(2026, 3, 1));
    QCOMPARE(withCustomer.totalCents, 12110);
    // The invoice's own name and account, the customer's mandate.
    QCOMPARE(withCustomer.nombre, QStringLiteral("Peña"));
    QCOMPARE(withCustomer.numeroCuenta, QStringLiteral("21000418450200051332"));
    // The invoice holds ' ESPAÑA ', so the country is found despite blanks and capitals, Ñ
    // included.
    QCOMPARE(withCustomer.paisCode, QStringLiteral("ES"));
    QCOMPARE(withCustomer.mandateId, QStringLiteral("M-7"));
    QCOMPARE(withCustomer.mandateDate, QDate(2020, 5, 4));
    // In binary floating point 0.29 * 100 falls just below 29, so the cents must be rounded;
    // cutting would give 28.
    QCOMPARE(debits.at(0).totalCents, 29);
    QVERIFY(debits.at(0).paisCode.isEmpty());
    // A NULL customer leaves the mandate empty but does not drop the invoice.
    QVERIFY(debits.at(0).mandateId.isEmpty());

    // An unknown key raises an error instead of returning a shorter list.
    QVERIFY_THROWS_EXCEPTION(SepaError, loadSepaDebits(*c, {QStringLiteral("26FA000009")}));
}

QTEST_GUILESS_MAIN(tst_SepaDebitSource)
#include "tst_sepadebitsource.moc"
