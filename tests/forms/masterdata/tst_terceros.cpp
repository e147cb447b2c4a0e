/*
 * Drives the customer and supplier lists and their edit forms through the same actions a user
 * triggers, then checks field colours, alerts, the master dataset and the stored rows. A typical
 * test builds its own FormsFixture, writes rows by SQL, opens the lookup queries, shows a list,
 * opens a record from it and ends by cancelling or saving. Tax number checks run against a local
 * fake agency or a local port, and account checks take their expected answer from python3-stdnum.
 * The fixture's data lives for one test, but environment variables belong to the whole process, so
 * the tests that point the tax checker elsewhere unset them at the end.
 */
#include "../base/formstestkit.h"
#include "../../taxregister/taxregistertestutil.h"

#include "forms/base/dbcontrols.h"
#include "forms/dblookupcombo.h"
#include "forms/base/dbeditors.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "forms/tqdbformclientes.h"
#include "forms/tqdbformlistclientes.h"
#include "forms/tqdbformlistdocumentos.h"
#include "forms/tqdbformlistformaspago.h"
#include "forms/tqdbformlistproveedores.h"
#include "forms/windowclasses.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "support/scripteddialogs.h"
#include "taxregister/tqverifactu.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <memory>

using qv::test::FormsFixture;

namespace {

// Hands TQVeriFactu whatever certificate the test has put in its fields. TQVeriFactu gets it by
// address, so the object has to stay alive as long as the checker that uses it.
class TestCertificate : public verifactu::CertificadoSource
{
public:
    std::optional<verifactu::CertificadoCliente> certificado() override
    {
        // An empty optional is how "no certificate installed" is told, whatever pkcs12 and
        // password contain.
        if (!present)
            return std::nullopt;
        return verifactu::CertificadoCliente{pkcs12, password};
    }
    bool present = true;
    QByteArray pkcs12;
    QString password;
};

// What python3-stdnum says of each account: every line a valid IBAN.
bool stdnumSaysValid(const QString &account)
{
    // The account travels as a program argument, not inside the script text, so quotes and line
    // breaks in it need no escaping. The script splits it into lines and wants all of them valid:
    // one good and one bad line give False. If python cannot run or cannot import stdnum, standard
    // output stays empty and the answer is false.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\nfrom stdnum import iban\n"
                                                       "print(all(iban.is_valid(l) for l in sys.argv[1].splitlines()))"),
                  account});
    python.waitForFinished(20000);
    return python.readAllStandardOutput().trimmed() == "True";
}

// Takes one BIC, unlike the account check, which accepts several lines. The trim removes the line
// break that print adds before the comparison with "True".
bool stdnumBicValid(const QString &bic)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\nfrom stdnum import bic\nprint(bic.is_valid(sys.argv[1]))"), bic});
    python.waitForFinished(20000);
    return python.readAllStandardOutput().trimmed() == "True";
}

// Compares the text colour of the widget's current palette with pure red, so another shade of red
// counts as not red.
bool isRed(const QWidget *w)
{
    return w->palette().color(QPalette::Text) == QColor(Qt::red);
}

// The banks of the tests, in place of the shipped list.
void setBanks(FormsFixture &f, const QStringList &rows)
{
    // The table is emptied first, so a bank code that is not in rows is certain to be unknown to
    // the lookup.
    f.exec(QStringLiteral("DELETE FROM BANCOS"));
    for (const QString &row : rows) {
        // Each row is "code|name|BIC", and both bars are needed because three parts are read. An
        // empty last part survives the split: "0012|Banco sin BIC|" gives "0012", "Banco sin BIC"
        // and an empty BIC.
        const QStringList v = row.split(QLatin1Char('|'));
        f.exec(QStringLiteral("INSERT INTO BANCOS (ID_BANCOS, Nombre, BIC) VALUES (:id, :nombre, :bic)"),
               {{QStringLiteral("id"), v[0]}, {QStringLiteral("nombre"), v[1]}, {QStringLiteral("bic"), v[2]}});
    }
}

// Opens the data module's payment method, country, province and bank queries. Tests that write
// their own banks, countries or provinces do it before this call, so that the opened queries
// include them.
void openLookups(FormsFixture &f)
{
    for (qv::data::Query *q : {f.dm().QueryFormasPago, f.dm().QueryPaises, f.dm().QueryProvincias, f.dm().QueryBancos})
        q->open();
}

void addCustomer(FormsFixture &f, const QString &id, const QVariantMap &values)
{
    // The row starts with only its key and a fixed name; each entry of values is then written by
    // its own UPDATE. Column names cannot be bound as parameters, so the map's keys go into the
    // SQL text and must be real CLIENTES columns. An empty map leaves the other columns as the
    // insert made them.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:id, 'Cliente de prueba')"), {{QStringLiteral("id"), id}});
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        f.exec(QStringLiteral("UPDATE CLIENTES SET ") + it.key() + QStringLiteral(" = :v WHERE ID_CLIENTES = :id"),
               {{QStringLiteral("v"), it.value()}, {QStringLiteral("id"), id}});
}

// Opens a customer the way a user does: show the list, focus the row, trigger the edit action. It
// gives nullptr when the key is not in the list, so the record must be in the table before the
// call. The form returned is the list's own pFormEdit and should not be used after the list is
// gone.
TQDBFormClientes *editCustomer(TQDBFormListClientes &list, const QString &id)
{
    list.show();
    if (!qv::test::focusKey(list, id))
        return nullptr;
    list.DataSetEdit1->trigger();
    // Lets events posted by opening the form run before the test looks at its fields.
    QCoreApplication::processEvents();
    return static_cast<TQDBFormClientes *>(list.pFormEdit);
}

// Closes an open edit without keeping its changes. The answer No is prepared before Cancelar is
// pressed, because a modal question would otherwise wait for a click that no one makes.
void cancelEdit(TQDBFormList &list)
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

// Simulates leaving a field by emitting its editingFinished signal, which avoids depending on
// keyboard focus or an active window. A widget that is neither a QLineEdit nor a DBMemo is
// silently ignored.
void leave(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        emit edit->editingFinished();
    else if (auto *memo = qobject_cast<qv::forms::DBMemo *>(w))
        emit memo->editingFinished();
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, once per row. initTestCase runs once before them all.
class tst_Terceros : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qv::forms::registerWindowClasses();
        // A fixed loopback base for the map address, which mapShowsTheAddress compares as text. It
        // is set once for the whole run.
        qputenv("QUORVEL_SERVICES_MAPURL", "http://127.0.0.1:9/mapa");
    }

    void nifCheckedOnlyForSpain_data()
    {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("red");
        // 00000000T is well formed, since 0 mod 23 is 0 and gives the letter T, but the agency
        // does not identify it. 12345678 mod 23 is 14, which gives Z, so 12345678Z is sound and
        // 12345678A has the wrong letter. The column asked says whether the button brings up an
        // answer, and red how the field ends.
        QTest::newRow("España, unknown NIF") << QStringLiteral("España") << QStringLiteral("00000000T") << true << true;
        QTest::newRow("españa, unknown NIF") << QStringLiteral("españa") << QStringLiteral("00000000T") << true << true;
        QTest::newRow("España, identified") << QStringLiteral("España") << QStringLiteral("12345678Z") << true << false;
        QTest::newRow("España, malformed NIF") << QStringLiteral("España") << QStringLiteral("12345678A") << true << true;
        // The same NIF that turns red for España keeps its colour here, so these two rows show
        // that the country decides, not the number.
        QTest::newRow("no country") << QString() << QStringLiteral("00000000T") << false << false;
        QTest::newRow("Francia") << QStringLiteral("Francia") << QStringLiteral("00000000T") << false << false;
    }
    void nifCheckedOnlyForSpain()
    {
        QFETCH(QString, pais);
        QFETCH(QString, nif);
        QFETCH(bool, asked);
        QFETCH(bool, red);
        qv::test::TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        qv::test::FakeAgency agency(certs);
        QVERIFY(agency.ok());
        // The address, the CA file and the timeout are in place before the TQVeriFactu is built,
        // so they hold for any call it makes.
        qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", agency.baseUrl().toUtf8());
        qputenv("QUORVEL_TAXREGISTER_CAFILE", certs.caFile().toUtf8());
        qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "5000");
        FormsFixture f(QStringLiteral("sqlite"));
        TestCertificate certificate;
        certificate.pkcs12 = certs.clientPkcs12();
        certificate.password = certs.clientPassword();
        qv::test::MapaConfiguracion config;
        config.values = {{QStringLiteral("NIF"), QStringLiteral("B00000000")}, {QStringLiteral("Nombre"), QStringLiteral("Empresa")}};
        // The checker is given the addresses of certificate and config, both local to this test,
        // so they have to outlive it.
        f.dm().qVeriFactu = std::make_unique<TQVeriFactu>(QStringLiteral("QV"), f.dm().sSoftware, f.dm().sVersion, &certificate,
                                                          &config, f.dataFolder(), f.db());
        openLookups(f);
        // No country is stored as NULL, not as an empty text.
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("Pais"), pais.isEmpty() ? QVariant() : QVariant(pais)},
                                                {QStringLiteral("NIF"), nif}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        QVERIFY(form);
        QCOMPARE(form->EditNIF->text(), nif);

        // Leaving the field colours it and shows nothing.
        leave(form->EditNIF);
        QCOMPARE(isRed(form->EditNIF), red);
        QCOMPARE(f.alertCount(), 0);

        // Unlike leaving the field, the button reports its result: one alert when the country is
        // Spain, none otherwise. The colour must stay what leaving the field made it.
        form->ButtonNIF->click();
        QCOMPARE(isRed(form->EditNIF), red);
        QCOMPARE(f.alertCount(), asked ? 1 : 0);
        // The test looks at the start of the alert, not just for the word somewhere in it, so a
        // message that says "no" before IDENTIFICADO would not pass for a positive answer.
        if (asked)
            QCOMPARE(f.lastAlert().startsWith(QLatin1String("IDENTIFICADO")), !red);
        cancelEdit(list);
        // Locals die in reverse order, so certificate and config go before the fixture f. Dropping
        // the checker here keeps the data module from holding one that points at destroyed
        // objects.
        f.dm().qVeriFactu.reset();
        qunsetenv("QUORVEL_TAXREGISTER_NIFCHECKHOST");
        qunsetenv("QUORVEL_TAXREGISTER_CAFILE");
        qunsetenv("QUORVEL_TAXREGISTER_TIMEOUTMS");
    }

    // Without a certificate or without network the agency cannot say a NIF is wrong: its form is
    // checked here, nobody is called in vain, and a call that got nowhere says so in Spanish.
    void nifCheckWithoutTheAgency_data()
    {
        QTest::addColumn<QString>("nif");
        QTest::addColumn<bool>("certificate");
        QTest::addColumn<bool>("red");
        // The expected colour comes from the number's form alone. B12345674 is a sound CIF: 2+4+6
        // is 12, the other digits doubled and reduced give 2+6+1+5, which is 14, and the sum 26
        // needs 4 to reach the next ten. 12345678A fails because its letter should be Z.
        QTest::newRow("DNI, no certificate") << QStringLiteral("12345678Z") << false << false;
        QTest::newRow("CIF, no certificate") << QStringLiteral("B12345674") << false << false;
        QTest::newRow("malformed, no certificate") << QStringLiteral("12345678A") << false << true;
        QTest::newRow("DNI, no network") << QStringLiteral("12345678Z") << true << false;
        QTest::newRow("CIF, no network") << QStringLiteral("B12345674") << true << false;
    }
    void nifCheckWithoutTheAgency()
    {
        QFETCH(QString, nif);
        QFETCH(bool, certificate);
        QFETCH(bool, red);
        // Without a certificate the agency's address listens and must hear nothing; with one, it
        // is a port where nothing listens.
        QTcpServer agency;
        // With no port given, the system picks a free one, so parallel runs do not collide.
        QVERIFY(agency.listen(QHostAddress::LocalHost));
        // Read before the server may be closed, because serverPort gives 0 once it no longer
        // listens.
        const quint16 port = agency.serverPort();
        if (certificate)
            agency.close();
        qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", QStringLiteral("https://127.0.0.1:%1").arg(port).toUtf8());
        qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "2000");
        FormsFixture f(QStringLiteral("sqlite"));
        TestCertificate cert;
        // Only present decides whether there is a certificate here. The pkcs12 bytes are a filler
        // and are set in both cases.
        cert.present = certificate;
        cert.pkcs12 = "not used";
        qv::test::MapaConfiguracion config;
        config.values = {{QStringLiteral("NIF"), QStringLiteral("B00000000")}, {QStringLiteral("Nombre"), QStringLiteral("Empresa")}};
        f.dm().qVeriFactu = std::make_unique<TQVeriFactu>(QStringLiteral("QV"), f.dm().sSoftware, f.dm().sVersion, &cert,
                                                          &config, f.dataFolder(), f.db());
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("Pais"), QStringLiteral("España")}, {QStringLiteral("NIF"), nif}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        QVERIFY(form);

        leave(form->EditNIF);
        QCOMPARE(isRed(form->EditNIF), red);
        // Leaving the field is silent without a certificate, but with one the call is tried and
        // its failure is reported at once. The button then adds one alert in either case, so the
        // totals are 1 and 2.
        QCOMPARE(f.alertCount(), certificate ? 1 : 0);
        form->ButtonNIF->click();
        QCOMPARE(isRed(form->EditNIF), red);
        QCOMPARE(f.alertCount(), certificate ? 2 : 1);
        const QString said = f.lastAlert();
        // A number that is wrong by its form gets a plain verdict. A sound one gets the reason the
        // agency was not consulted: "conectar" when the call failed, "certificado" when there is
        // none to call with.
        if (red)
            QCOMPARE(said, QStringLiteral("NIF erróneo"));
        else
            QVERIFY2(said.contains(QStringLiteral("Agencia Tributaria")) && said.contains(certificate ? "conectar" : "certificado"),
                     qPrintable(said));
        // Words from the network library's own English errors, which must not reach the user.
        for (const char *technical : {"Could", "connect to", "Failed", "resolve", "curl"})
            QVERIFY2(!said.contains(QLatin1String(technical)), qPrintable(said));
        // Waits up to 200 ms for a connection and expects none. It makes sense only without a
        // certificate, as otherwise the server has been closed.
        if (!certificate)
            QVERIFY(!agency.waitForNewConnection(200));
        cancelEdit(list);
        f.dm().qVeriFactu.reset();
        qunsetenv("QUORVEL_TAXREGISTER_NIFCHECKHOST");
        qunsetenv("QUORVEL_TAXREGISTER_TIMEOUTMS");
    }

    // The rows carry no expected result, because the test asks stdnum for it at run time. They mix
    // valid and invalid accounts, spaces, dashes, lower case, a foreign country and two accounts
    // in one field, where a single bad line spoils the whole.
    void accountCheckedAgainstReference_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("published Spanish example") << QStringLiteral("ES9121000418450200051332");
        QTest::newRow("one digit changed") << QStringLiteral("ES9121000418450200051333");
        QTest::newRow("one digit short") << QStringLiteral("ES912100041845020005133");
        QTest::newRow("lower case in groups") << QStringLiteral("es91 2100 0418 4502 0005 1332");
        QTest::newRow("with dashes") << QStringLiteral("ES91-2100-0418-4502-0005-1332");
        QTest::newRow("German") << QStringLiteral("DE89370400440532013000");
        QTest::newRow("two good lines") << QStringLiteral("ES9121000418450200051332\nES7921000813610123456789");
        QTest::newRow("second line wrong") << QStringLiteral("ES9121000418450200051332\nES7921000813610123456780");
    }
    void accountCheckedAgainstReference()
    {
        QFETCH(QString, account);
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("NumeroCuenta"), account}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        QVERIFY(form);
        // The account is already in the record, so the colour must appear on opening, with no need
        // to leave the field.
        QCOMPARE(isRed(form->MemoNumeroCuenta), !stdnumSaysValid(account));
        cancelEdit(list);
    }

    void leavingTheAccountFillsBankAndBic_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("entidad");
        QTest::addColumn<QString>("bic");
        // In a Spanish IBAN the bank code is the four digits after the country and the check
        // digits: ES91 2100 gives 2100, which setBanks lists with both a name and a BIC.
        QTest::newRow("listed bank") << QStringLiteral("ES91 2100 0418 4502 0005 1332") << QStringLiteral("Banco de Pruebas")
                                     << QStringLiteral("CAIXESBBXXX");
        // The bank and BIC the record had were the earlier account's: an account whose bank the
        // list cannot tell leaves them empty rather than naming another bank.
        QTest::newRow("bank known by code only") << QStringLiteral("ES0700120345030000067890") << QString() << QString();
        QTest::newRow("foreign account") << QStringLiteral("DE89370400440532013000") << QString() << QString();
        // An invalid account says nothing about the bank, so the earlier values stay. This differs
        // from a valid account whose bank cannot be told, which clears both fields.
        QTest::newRow("invalid account") << QStringLiteral("ES9121000418450200051333") << QStringLiteral("Antes")
                                         << QStringLiteral("ANTESXXXXXX");
    }
    void leavingTheAccountFillsBankAndBic()
    {
        QFETCH(QString, account);
        QFETCH(QString, entidad);
        QFETCH(QString, bic);
        FormsFixture f(QStringLiteral("sqlite"));
        // 3704: the bank code a German account would give if it were read as a Spanish one.
        setBanks(f, {QStringLiteral("2100|Banco de Pruebas|CAIXESBBXXX"), QStringLiteral("0012|Banco sin BIC|"),
                     QStringLiteral("3704|Banco equivocado|MALOESMMXXX")});
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("Entidad"), QStringLiteral("Antes")},
                                                {QStringLiteral("BIC"), QStringLiteral("ANTESXXXXXX")}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        QVERIFY(form);
        // Putting the text in is not enough: the bank lookup runs when the field is left, hence
        // the call that follows.
        form->MemoNumeroCuenta->setPlainText(account);
        leave(form->MemoNumeroCuenta);
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Entidad")).toString(), entidad);
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("BIC")).toString(), bic);
        // Only a BIC taken from the bank list is checked further. Empty results and the kept
        // "Antes" values are left out, since ANTESXXXXXX is just a marker.
        if (!bic.isEmpty() && entidad != QLatin1String("Antes")) {
            QVERIFY(stdnumBicValid(bic));
            // Characters five and six of a BIC are the country: CAIXESBBXXX gives ES.
            QCOMPARE(bic.mid(4, 2), QStringLiteral("ES"));
        }
        cancelEdit(list);
    }

    void openingWithAWrongAccountOnlyColours()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        setBanks(f, {QStringLiteral("2100|Banco de Pruebas|CAIXESBBXXX")});
        openLookups(f);
        // Both records name the bank "Antes", while their accounts belong to the listed bank 2100.
        // A lookup on opening would therefore show up as "Banco de Pruebas" in Entidad.
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("NumeroCuenta"), QStringLiteral("ES9121000418450200051333")},
                                                {QStringLiteral("Entidad"), QStringLiteral("Antes")}});
        addCustomer(f, QStringLiteral("0002"), {{QStringLiteral("NumeroCuenta"), QStringLiteral("ES9121000418450200051332")},
                                                {QStringLiteral("Entidad"), QStringLiteral("Antes")}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        QVERIFY(isRed(form->MemoNumeroCuenta));
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Entidad")).toString(), QStringLiteral("Antes"));
        cancelEdit(list);
        // A good account opened is not looked up either: only leaving the field fills.
        form = editCustomer(list, QStringLiteral("0002"));
        QVERIFY(!isRed(form->MemoNumeroCuenta));
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Entidad")).toString(), QStringLiteral("Antes"));
        // Colouring and loading must not count as an edit, or merely opening a record would leave
        // it with changes to save.
        QCOMPARE(list.ClientDataSetMaster->changeCount(), 0);
        cancelEdit(list);
    }

    void newRecordsTakeTheConfiguration()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        // The configuration is written before the insert action, which is the moment a new record
        // takes its defaults.
        f.setConfig({{QStringLiteral("Pais"), QStringLiteral("Portugal")}, {QStringLiteral("ClaveRegimen"), QStringLiteral("01")},
                     {QStringLiteral("CalificacionOperacion"), QStringLiteral("S1")},
                     {QStringLiteral("OperacionExenta"), QStringLiteral("E1")}});
        openLookups(f);
        TQDBFormListClientes clientes;
        clientes.show();
        clientes.DataSetInsert1->trigger();
        // With no customers in the table the first key is 0001, padded to four digits.
        QCOMPARE(clientes.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0001"));
        for (const auto &[field, value] : {std::pair{"Pais", "Portugal"}, std::pair{"ClaveRegimen", "01"},
                                           std::pair{"CalificacionOperacion", "S1"}, std::pair{"OperacionExenta", "E1"}})
            QCOMPARE(clientes.ClientDataSetMaster->value(QString::fromLatin1(field)).toString(), QString::fromLatin1(value));
        // The picker is checked as well as the dataset, so the default has to be shown and not
        // only stored.
        QCOMPARE(clientes.pFormEdit->findChild<qv::forms::DBLookupCombo *>(QStringLiteral("ComboPais"))->currentText(),
                 QStringLiteral("Portugal"));
        cancelEdit(clientes);

        f.exec(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre) VALUES ('0041', 'Proveedor')"));
        TQDBFormListProveedores proveedores;
        proveedores.show();
        proveedores.DataSetInsert1->trigger();
        // The proposed key follows the highest one present: 0041 gives 0042.
        QCOMPARE(proveedores.ClientDataSetMaster->value(QStringLiteral("ID_PROVEEDORES")).toString(), QStringLiteral("0042"));
        QCOMPARE(proveedores.ClientDataSetMaster->value(QStringLiteral("Pais")).toString(), QStringLiteral("Portugal"));
        // Suppliers have no ClaveRegimen column, so the configured defaults must be applied only
        // to fields the table has. The insert has to work all the same.
        QVERIFY(!proveedores.ClientDataSetMaster->findField(QStringLiteral("ClaveRegimen")));
        cancelEdit(proveedores);
    }

    void countryPickerOffersItsProvinces()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        // Provinces are deleted before countries and inserted after them, because each province
        // refers to a country by ID_PAISES.
        f.exec(QStringLiteral("DELETE FROM PROVINCIAS"));
        f.exec(QStringLiteral("DELETE FROM PAISES"));
        f.exec(QStringLiteral("INSERT INTO PAISES (ID_PAISES, Nombre) VALUES ('ES', 'España')"));
        f.exec(QStringLiteral("INSERT INTO PAISES (ID_PAISES, Nombre) VALUES ('FR', 'Francia')"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('28', 'ES', 'Madrid')"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('01', 'FR', 'Ain')"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("Pais"), QStringLiteral("Francia")}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        // The stored country Francia already narrows the provinces on opening, so only Ain is
        // offered out of the two.
        QCOMPARE(form->ComboProvincia->count(), 1);
        QCOMPARE(form->ComboProvincia->itemText(0), QStringLiteral("Ain"));
        form->ComboPais->setCurrentIndex(form->ComboPais->findText(QStringLiteral("España")));
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the test emits it to have the form react.
        emit form->ComboPais->activated(form->ComboPais->currentIndex());
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Pais")).toString(), QStringLiteral("España"));
        QCOMPARE(form->ComboProvincia->count(), 1);
        QCOMPARE(form->ComboProvincia->itemText(0), QStringLiteral("Madrid"));
        cancelEdit(list);
    }

    void newPaymentMethodInTheCustomerPicker()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {});
        TQDBFormListClientes clientes;
        TQDBFormClientes *form = editCustomer(clientes, QStringLiteral("0001"));
        auto *picker = form->findChild<qv::forms::DBLookupCombo *>(QStringLiteral("ComboID_FORMAS_PAGO"));
        QVERIFY(picker);
        // Makes sure the name is not there beforehand, so finding it later can only come from the
        // record added below.
        QCOMPARE(picker->findText(QStringLiteral("Pagaré a 90 días")), -1);

        TQDBFormListFormasPago formas;
        formas.show();
        formas.DataSetInsert1->trigger();
        formas.ClientDataSetMaster->setValue(QStringLiteral("Nombre"), QStringLiteral("Pagaré a 90 días"));
        qv::test::pressAceptar(formas);
        // The edit form hides only when the save went through. If it is still visible, the last
        // alert is printed as the reason.
        QVERIFY2(!formas.pFormEdit->isVisible(), qPrintable(f.lastAlert()));

        // The customer form has stayed open all along, so its picker must have received the new
        // payment method without being opened again.
        const int index = picker->findText(QStringLiteral("Pagaré a 90 días"));
        QVERIFY(index >= 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        // The record stores the key held in the item's data, not the name shown to the user.
        QCOMPARE(clientes.ClientDataSetMaster->value(QStringLiteral("ID_FORMAS_PAGO")), picker->itemData(index));
        cancelEdit(clientes);
    }

    void listCaptions()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        addCustomer(f, QStringLiteral("0001"), {});
        TQDBFormListClientes list;
        list.show();
        qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
        // Finds the column by its field name, so the test does not depend on the order of the
        // columns.
        const auto caption = [model](const char *column) {
            return model->headerData(model->columnOf(QString::fromLatin1(column)), Qt::Horizontal).toString();
        };
        QCOMPARE(caption("ID_CLIENTES"), QStringLiteral("Código"));
        QCOMPARE(caption("Nombre"), QStringLiteral("Nombre fiscal"));
        QCOMPARE(caption("Email"), QStringLiteral("Email"));
        // Refreshing must not bring back the raw field names as captions.
        list.ActionRefrescarExecute();
        QCOMPARE(caption("Movil"), QStringLiteral("Móvil"));
    }

    void listShowsThePaymentMethodByName_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("table");
        // Gives two rows per database backend, one for customers and one for suppliers, since both
        // lists show the payment method in the same way.
        for (const QString &b : qv::test::backends())
            for (const char *table : {"CLIENTES", "PROVEEDORES"})
                QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(table))) << b << QString::fromLatin1(table);
    }
    void listShowsThePaymentMethodByName()
    {
        QFETCH(QString, backend);
        QFETCH(QString, table);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('0042', 'Pagaré a 90 días')"));
        f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('0043', 'Contado')"));
        const QString key = QStringLiteral("ID_") + table;
        // Three records cover the cases: 0001 gets payment method 0042, 0003 gets 0043 and 0002
        // has none.
        for (const char *id : {"0001", "0002", "0003"})
            f.exec(QStringLiteral("INSERT INTO %1 (%2, Nombre) VALUES (:id, 'Tercero de prueba')").arg(table, key),
                   {{QStringLiteral("id"), QString::fromLatin1(id)}});
        f.exec(QStringLiteral("UPDATE %1 SET ID_FORMAS_PAGO = '0042' WHERE %2 = '0001'").arg(table, key));
        f.exec(QStringLiteral("UPDATE %1 SET ID_FORMAS_PAGO = '0043' WHERE %2 = '0003'").arg(table, key));
        std::unique_ptr<TQDBFormList> list;
        if (table == QLatin1String("CLIENTES"))
            list = std::make_unique<TQDBFormListClientes>();
        else
            list = std::make_unique<TQDBFormListProveedores>();
        list->show();
        qv::data::PagedTableModel *model = list->dxServerModeFireDACDataSource1;
        const int name = model->columnOf(QStringLiteral("NombreFormaPago"));
        QVERIFY(name >= 0);
        QCOMPARE(model->headerData(name, Qt::Horizontal).toString(), QStringLiteral("Forma de pago"));
        const int first = model->locateKey({QStringLiteral("0001")});
        const int second = model->locateKey({QStringLiteral("0002")});
        QCOMPARE(model->value(first, QStringLiteral("NombreFormaPago")).toString(), QStringLiteral("Pagaré a 90 días"));
        QCOMPARE(model->value(first, QStringLiteral("ID_FORMAS_PAGO")).toString(), QStringLiteral("0042"));
        // A record without a payment method must still be listed, with an empty name. Joining the
        // tables in a way that drops it would make this row vanish.
        QVERIFY(model->value(second, QStringLiteral("NombreFormaPago")).toString().isEmpty());
        // The record read for editing and saved is the table's own row.
        QVERIFY(qv::test::focusKey(*list, QStringLiteral("0001")));
        list->DataSetEdit1->trigger();
        // The name exists only in the list. If the edited record had it too, saving could try to
        // write a column that the table does not have.
        QVERIFY(!list->ClientDataSetMaster->findField(QStringLiteral("NombreFormaPago")));
        list->ClientDataSetMaster->setValue(QStringLiteral("Nombre"), QStringLiteral("Tercero renombrado"));
        qv::test::pressAceptar(*list);
        QVERIFY2(!list->pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM %1 WHERE %2 = '0001'").arg(table, key)).toString(),
                 QStringLiteral("Tercero renombrado"));
        // Saving a changed name must leave the payment method key as it was.
        QCOMPARE(f.value(QStringLiteral("SELECT ID_FORMAS_PAGO FROM %1 WHERE %2 = '0001'").arg(table, key)).toString(),
                 QStringLiteral("0042"));
        // The row is located again, because saving may reload the list and move it.
        const int saved = model->locateKey({QStringLiteral("0001")});
        QCOMPARE(model->value(saved, QStringLiteral("Nombre")).toString(), QStringLiteral("Tercero renombrado"));
        QCOMPARE(model->value(saved, QStringLiteral("NombreFormaPago")).toString(), QStringLiteral("Pagaré a 90 días"));

        // Sorting and searching by the name run on the server like any other column.
        list->cxGrid1ServerModeTableView1->sortByColumn(name, Qt::DescendingOrder);
        QStringList sorted;
        // Empty names are skipped, because databases differ on whether NULL sorts first or last.
        // What remains must be in descending order, Pagaré before Contado.
        for (int row = 0; row < model->rowCount(); ++row)
            if (const QString shown = model->value(row, QStringLiteral("NombreFormaPago")).toString(); !shown.isEmpty())
                sorted << shown;
        QCOMPARE(sorted, (QStringList{QStringLiteral("Pagaré a 90 días"), QStringLiteral("Contado")}));
        list->cxTextEditSearch->setText(QStringLiteral("90 días"));
        // Calls the search timer's handler directly instead of waiting for the typing delay to
        // pass.
        list->TimerDelayTimer();
        // A search or sort the server rejected would have left an alert here.
        QCOMPARE(f.lastAlert(), QString());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->value(0, QStringLiteral("ID_FORMAS_PAGO")).toString(), QStringLiteral("0042"));
        list->ActionRefrescarExecute();
        // Refreshing also drops the search, so all three records are back.
        QCOMPARE(model->rowCount(), 3);
    }

    void mapShowsTheAddress()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        // Provincia is left unset on purpose. The address joins street, postcode, city, province
        // and country with a comma and a space, so the gap shows as "%2C%20%2C%20" between Madrid
        // and España.
        addCustomer(f, QStringLiteral("0001"), {{QStringLiteral("Direccion"), QStringLiteral("Calle Mayor 1")},
                                                {QStringLiteral("CodigoPostal"), QStringLiteral("28013")},
                                                {QStringLiteral("Ciudad"), QStringLiteral("Madrid")},
                                                {QStringLiteral("Pais"), QStringLiteral("España")}});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        // The empty province keeps its place.
        QCOMPARE(form->mapUrl().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:9/mapa?q=Calle%20Mayor%201%2C%2028013%2C%20Madrid%2C%20%2C%20Espa%C3%B1a"));
        cancelEdit(list);
    }

    void emailAndWebAreMailLinks()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        // findChild matches the class as well as the name, so an ordinary edit field called
        // EditEmail or EditWeb would not be found.
        for (const char *name : {"EditEmail", "EditWeb"})
            QVERIFY2(form->findChild<qv::forms::DBMailEdit *>(QString::fromLatin1(name)), name);
        cancelEdit(list);
    }

    void advancedOpensTheAssistantOnTheRecord()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {});
        TQDBFormListClientes list;
        TQDBFormClientes *form = editCustomer(list, QStringLiteral("0001"));
        // Clears what opening the form may have recorded, so that the single call counted
        // afterwards comes from the click.
        f.dm().calls.clear();
        form->findChild<QPushButton *>(QStringLiteral("ButtonAvanzado"))->click();
        QCOMPARE(f.dm().calls.filter(QStringLiteral("qVeriFactuAsistenteClaves")).size(), 1);
        cancelEdit(list);
    }

    void documentsPageListsOnlyThisRecord()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        openLookups(f);
        addCustomer(f, QStringLiteral("0001"), {});
        addCustomer(f, QStringLiteral("0002"), {});
        // Each text is document id, table and record key. Document 000003 has key 0001 but belongs
        // to a supplier, so customer 0001 owns 000001 and 000004, and customer 0002 owns only
        // 000002. A filter by key alone would give three for 0001.
        for (const char *row : {"000001 CLIENTES 0001", "000002 CLIENTES 0002", "000003 PROVEEDORES 0001", "000004 CLIENTES 0001"}) {
            const QStringList v = QString::fromLatin1(row).split(QLatin1Char(' '));
            f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES (:id, 'a.pdf', :t, :k)"),
                   {{QStringLiteral("id"), v[0]}, {QStringLiteral("t"), v[1]}, {QStringLiteral("k"), v[2]}});
        }
        TQDBFormListClientes list;
        list.show();
        list.DataSetInsert1->trigger();
        QCoreApplication::processEvents();
        auto *form = static_cast<TQDBFormClientes *>(list.pFormEdit);
        QTabWidget *tabs = qv::forms::pageTabs(*form);
        QVERIFY(tabs);
        // The page is found by its widget's name, not by a fixed position, so adding or moving
        // tabs does not break the test.
        const int page = tabs->indexOf(tabs->findChild<QWidget *>(qv::forms::DocumentsTab::pageName()));
        QVERIFY(page >= 0);
        // Nothing is attached to a record that is not saved yet.
        QVERIFY(!tabs->isTabEnabled(page));
        cancelEdit(list);

        form = editCustomer(list, QStringLiteral("0001"));
        // tabs still points into the form opened for the insert, so the test relies on the list
        // using the same edit form for each record. The same holds for docs further down.
        QVERIFY(tabs->isTabEnabled(page));
        // The page is brought to the front before its list of documents is asked for and counted.
        tabs->setCurrentIndex(page);
        TQDBFormListDocumentos *docs = form->Documentos->pFormListDocs();
        QVERIFY(docs);
        QCOMPARE(docs->sID_TABLA, QStringLiteral("CLIENTES"));
        QCOMPARE(docs->sID_CLAVE, QStringLiteral("0001"));
        QCOMPARE(docs->dxServerModeFireDACDataSource1->rowCount(), 2);
        QVERIFY(docs->dxServerModeFireDACDataSource1->locateKey({QStringLiteral("000004")}) >= 0);
        cancelEdit(list);

        form = editCustomer(list, QStringLiteral("0002"));
        tabs = qv::forms::pageTabs(*form);
        // Selecting the page that is already current emits no change, so the test goes to the
        // first page and back. The documents must then follow the new record.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(page);
        // The same document list now shows only 000002, with nothing left over from customer 0001.
        QCOMPARE(docs->dxServerModeFireDACDataSource1->rowCount(), 1);
        cancelEdit(list);
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(tst_Terceros)
#include "tst_terceros.moc"
