/*
 * Drives the receipts window from the search to what leaves it: printed receipts for the ticked
 * invoices, a free receipt from typed fields, and SEPA direct debit files. The tests call the
 * window's click handlers directly, in the order a user would: search first, then print or open
 * the SEPA tab, then fill in its fields. ScriptedDialogs answers the dialogs from a queue and
 * records which were asked, so answers are queued before the click. Results are judged from
 * outside, by the text of the PDF files, the XML checked by xmllint, and the calls and alerts the
 * fixture recorded.
 */
#include "documentstestkit.h"

#include "documents/tformfacturacion.h"
#include "documents/tformrecibos.h"
#include "documents/tqdbformlistingresos.h"
#include "forms/base/dbeditors.h"
#include "platform/data/clientdataset.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QXmlStreamReader>

using qv::test::FormsFixture;

namespace {

// Three invoices of customer 0001: one paid, one unpaid, one corrective and unpaid.
void addInvoices(FormsFixture &f)
{
    // The lines come to 1 x 100, 2 x 50 and -1 x 100. The totals set below, 121 and -121, are
    // those amounts with 21 % added.
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26A000001"), {{1, 1, 100}}, QDate(2026, 3, 1));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26A000002"), {{1, 2, 50}}, QDate(2026, 3, 3));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26R000001"), {{1, -1, 100}}, QDate(2026, 3, 2));
    // Sets the common values on all three rows first; the two updates after it make the
    // exceptions, so the order matters.
    f.exec(QStringLiteral("UPDATE INGRESOS SET TOTAL = 121, Pagado = :no, Rectificativa = :no, "
                          "NumeroCuenta = 'ES9121000418450200051332'"),
           {{QStringLiteral("no"), false}});
    f.exec(QStringLiteral("UPDATE INGRESOS SET Pagado = :si WHERE ID_INGRESOS = '26A000002'"), {{QStringLiteral("si"), true}});
    f.exec(QStringLiteral("UPDATE INGRESOS SET Rectificativa = :si, TOTAL = -121 WHERE ID_INGRESOS = '26R000001'"),
           {{QStringLiteral("si"), true}});
    // The company's account setting holds two lines. sepaFileValidates expects the first of them
    // as the presenter's account.
    f.setConfig({{QStringLiteral("Nombre"), QStringLiteral("Empresa Ejemplo SL")}, {QStringLiteral("NIF"), QStringLiteral("B12345674")},
                 {QStringLiteral("NumeroCuenta"), QStringLiteral("ES7620770024003102575766\nsegunda")},
                 {QStringLiteral("Pais"), QStringLiteral("España")}});
}

QStringList keysShown(const TFormRecibos &w)
{
    QStringList keys;
    // Column 1 holds the invoice key. Keys are collected in row order, so comparing the list also
    // checks the sorting.
    for (int row = 0; row < w.cxGrid->rowCount(); ++row)
        keys << w.cxGrid->item(row, 1)->text();
    return keys;
}

void openSepaTab(TFormRecibos &w)
{
    // The search comes first because the SEPA file is made from the invoices it found. With the
    // window's initial filter that is 26A000001 alone.
    w.BitBtnBuscarClick();
    w.cxButtonSEPA19Click();
}

// How a file names each debtor's bank, read back as a bank reads it: "BIC " + the BIC, or
// "Othr " + the other identifier.
QStringList debtorAgents(const QByteArray &xml)
{
    QStringList agents;
    QXmlStreamReader r(xml);
    // Limits the search to DbtrAgt, because the creditor's bank is named in the same file with the
    // same inner elements.
    bool inAgent = false;
    QString parent;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("DbtrAgt"))
                inAgent = true;
            else if (inAgent && r.name() == QLatin1String("BIC"))
                agents << QStringLiteral("BIC ") + r.readElementText();
            else if (inAgent && r.name() == QLatin1String("Id") && parent == QLatin1String("Othr"))
                agents << QStringLiteral("Othr ") + r.readElementText();
            // Holds the element opened last, not a real parent. That is enough here because Id
            // comes first inside Othr: DbtrAgt, FinInstnId, Othr, Id with NOTPROVIDED gives "Othr
            // NOTPROVIDED".
            parent = r.name().toString();
        } else if (r.isEndElement() && r.name() == QLatin1String("DbtrAgt")) {
            inAgent = false;
        }
    }
    // Malformed XML yields the parser's message as the only entry, so the caller's comparison
    // fails and shows the reason.
    return r.hasError() ? QStringList{r.errorString()} : agents;
}

} // namespace

// The tests with addBackendRows run once for each backend row, and sepaNamesTheBankOfTheAccount
// builds its own rows of backend and case. The others name one backend themselves.
class tst_Receipts : public QObject
{
    Q_OBJECT
private slots:
    void searchListsUnpaidNonCorrectiveInvoices_data() { qv::test::addBackendRows(); }
    void searchListsUnpaidNonCorrectiveInvoices();
    void captionAsTheCommandThatOpensIt();
    void untickedReceiptsPrintNothing();
    void eachTickedInvoiceIsOneReceiptRun();
    void cancelledPrintDialogPrintsNothing();
    void freeReceiptPrintsWhatWasTyped();
    void sepaFileValidates_data() { qv::test::addBackendRows(); }
    void sepaFileValidates();
    void sepaFileTypeDecidesTheScheme();
    void sepaRefusalWritesNothing_data();
    void sepaRefusalWritesNothing();
    void sepaNamesTheBankOfTheAccount_data();
    void sepaNamesTheBankOfTheAccount();
};

void tst_Receipts::searchListsUnpaidNonCorrectiveInvoices()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoices(f);
    TFormRecibos w;
    // There is nothing to print until a search has found something.
    QVERIFY(!w.cxButtonLista->isEnabled());
    w.BitBtnBuscarClick();
    // The initial filter leaves out the paid invoice 26A000002 and the corrective 26R000001.
    QCOMPARE(keysShown(w), QStringList{QStringLiteral("26A000001")});
    QVERIFY(w.cxButtonLista->isEnabled() && w.cxButtonSEPA19->isEnabled());
    w.RadioButtonTodos->setChecked(true);
    w.BitBtnBuscarClick();
    QCOMPARE(keysShown(w), (QStringList{QStringLiteral("26A000001"), QStringLiteral("26A000002")}));
    w.RadioButtonPagados->setChecked(true);
    // The quote marks have to be searched for as plain text. Read as SQL, '1'='1' would be true
    // for any row and the grid would not stay empty.
    w.EditQuien->setText(QStringLiteral("nadie' OR '1'='1"));
    w.BitBtnBuscarClick();
    QVERIFY(keysShown(w).isEmpty());
    // An empty result switches both commands off again, although the searches before it had
    // enabled them.
    QVERIFY(!w.cxButtonLista->isEnabled() && !w.cxButtonSEPA19->isEnabled());
}

void tst_Receipts::captionAsTheCommandThatOpensIt()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TFormRecibos w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Impresión de recibos"));
}

void tst_Receipts::untickedReceiptsPrintNothing()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    qv::test::PrintToPdf printed(f, f.dataFolder());
    qv::test::ScriptedDialogs dialogs;
    TFormRecibos w;
    w.RadioButtonTodos->setChecked(true);
    w.BitBtnBuscarClick();
    w.cxCheckBoxVistaPrevia->setChecked(false);
    // A search leaves its rows ticked, as eachTickedInvoiceIsOneReceiptRun shows by printing both
    // without ticking any, so they are cleared here.
    w.dxBarButtonCheckAllClick(false);
    w.cxButtonListaClick();
    // The run ends before any report is called and before a printer is asked for; no file and no
    // dialog may appear.
    QVERIFY(f.dm().calls.isEmpty());
    QVERIFY(printed.files().isEmpty());
    QVERIFY(dialogs.asked().isEmpty());
    QVERIFY(QDir(f.dataFolder()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

void tst_Receipts::eachTickedInvoiceIsOneReceiptRun()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    // The account is stored in the older national form with hyphens. Its twenty digits regrouped
    // in fours after ES91 give the IBAN expected below, the same as on the other receipt.
    f.exec(QStringLiteral("UPDATE INGRESOS SET TOTAL = 1234.5, NumeroCuenta = '2100-0418-45-0200051332' "
                          "WHERE ID_INGRESOS = '26A000002'"));
    // The later instalment is inserted first, so the due date must be the earliest by date,
    // 15/04/2026, and not the first row stored. The two amounts add up to the total: 600 + 634.5 =
    // 1234.5.
    f.exec(QStringLiteral("INSERT INTO INGRESOS_PLAZOS (ID_INGRESOS, Fecha, Importe) VALUES ('26A000002', :a, 600), "
                          "('26A000002', :b, 634.5)"),
           {{QStringLiteral("a"), QDateTime(QDate(2026, 5, 15), QTime(0, 0))},
            {QStringLiteral("b"), QDateTime(QDate(2026, 4, 15), QTime(0, 0))}});
    f.setConfig({{QStringLiteral("Ciudad"), QStringLiteral("Sevilla")}});
    qv::test::PrintToPdf printed(f, f.dataFolder());
    qv::test::ScriptedDialogs dialogs;
    // A single answer is queued for the print dialog, though two receipts are printed.
    dialogs.answerExec([](QDialog *) { return int(QDialog::Accepted); });
    TFormRecibos w;
    w.RadioButtonTodos->setChecked(true);
    w.BitBtnBuscarClick();
    // Without preview the receipts go straight to the printer, which PrintToPdf turns into files
    // in the data folder.
    w.cxCheckBoxVistaPrevia->setChecked(false);
    w.cxButtonListaClick();
    // One report call per ticked invoice, not one call for the whole selection.
    QCOMPARE(f.dm().calls, (QStringList{QStringLiteral("qPreview 16.fr3  0 0 2"), QStringLiteral("qPreview 16.fr3  0 0 2")}));
    // The printer is asked for once, on the first receipt; the second prints where the first did.
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(f.lastAlert(), QString());
    const QStringList files = printed.files();
    QCOMPARE(files.size(), 2);
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("26A000001"), QStringLiteral("121,00")},
                                                     {QStringLiteral("26A000002"), QStringLiteral("1.234,50")}};
    // A Spanish receipt: the amount in words, the due date (the first instalment's, or the
    // invoice's), the place and date of issue, the account as an IBAN and a place to sign.
    const QList<QStringList> stated = {
        {QStringLiteral("Son: ciento veintiún euros"), QStringLiteral("Vencimiento: 01/03/2026"),
         QStringLiteral("Lugar y fecha de expedición: Sevilla 01/03/2026"), QStringLiteral("IBAN: ES91 2100 0418 4502 0005 1332")},
        {QStringLiteral("Son: mil doscientos treinta y cuatro euros con cincuenta céntimos"),
         QStringLiteral("Vencimiento: 15/04/2026"), QStringLiteral("Lugar y fecha de expedición: Sevilla 03/03/2026"),
         QStringLiteral("IBAN: ES91 2100 0418 4502 0005 1332")}};
    // Files, expected and stated are matched by position, so the receipts must come out in the
    // order of the grid.
    for (int n = 0; n < files.size(); ++n) {
        const QString text = qv::test::pdfText(files.at(n));
        // A long phrase may be broken across lines on the page. Runs of white space are reduced to
        // one blank so that it can be found whole.
        const QString flat = QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        for (const QString &line : stated.at(n))
            QVERIFY2(flat.contains(line), qPrintable(line + QLatin1Char('\n') + text));
        QVERIFY2(flat.contains(QStringLiteral("Firma y sello")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("RECIBO")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("factura ") + expected.at(n).first), qPrintable(text));
        QVERIFY2(text.contains(expected.at(n).second + QStringLiteral(" €")), qPrintable(text));
        // With two receipts, 1 - n is the other one: 0 looks for 26A000002 and 1 for 26A000001.
        // Neither receipt may mention the other's invoice.
        QVERIFY2(!text.contains(expected.at(1 - n).first), qPrintable(text));
        QCOMPARE(qv::test::pdfPages(files.at(n)), 1);
    }
}

void tst_Receipts::cancelledPrintDialogPrintsNothing()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    qv::test::PrintToPdf printed(f, f.dataFolder());
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerExec([](QDialog *) { return int(QDialog::Rejected); });
    TFormRecibos w;
    w.RadioButtonTodos->setChecked(true);
    w.BitBtnBuscarClick();
    w.cxCheckBoxVistaPrevia->setChecked(false);
    w.cxButtonListaClick();
    // Cancelling the printer on the first receipt stops the run: the second never prints.
    QCOMPARE(dialogs.asked().size(), 1);
    // The report of the first receipt was called before its printer was refused, hence one call
    // and yet no file.
    QCOMPARE(f.dm().calls.size(), 1);
    QVERIFY(printed.files().isEmpty());
    // Cancelling is the user's choice and raises no alert.
    QCOMPARE(f.lastAlert(), QString());
}

void tst_Receipts::freeReceiptPrintsWhatWasTyped()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    TFormRecibos w;
    w.EditLibreNumero->setText(QStringLiteral("R-7"));
    // Typed the Spanish way, with a point for thousands, a comma for decimals and the euro sign;
    // it must arrive in the data set as 1234.5.
    w.EditLibreImporte->setText(QStringLiteral("1.234,50 €"));
    w.EditLibreFecha->setText(QStringLiteral("05/03/2026"));
    w.cxButtonLibreClick();
    // The free receipt calls the same report by its full path under sPath, whereas the invoice run
    // passes the bare name 16.fr3.
    const QString report = QDir(f.dm().sPath).filePath(QStringLiteral("INFORMES/16.fr3"));
    QCOMPARE(f.dm().calls, QStringList{QStringLiteral("qPreview %1  0 1 2").arg(report)});
    QCOMPARE(w.ClientDataSetLibre->recordCount(), 1);
    QCOMPARE(w.ClientDataSetLibre->value(QStringLiteral("Numero")).toString(), QStringLiteral("R-7"));
    QCOMPARE(w.ClientDataSetLibre->value(QStringLiteral("TOTAL")).toDouble(), 1234.5);
    QCOMPARE(w.ClientDataSetLibre->value(QStringLiteral("Fecha")).toDateTime().date(), QDate(2026, 3, 5));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad, NumeroCuenta) "
                          "VALUES ('0001', 'Peña & Cía', 'Cádiz', 'ES9121000418450200051332')"));
    // Choosing a customer copies name, city and account into the edit fields. They are only a
    // starting point: the receipt takes what the fields hold when it is printed.
    w.setFreeCustomer(QStringLiteral("0001"));
    QCOMPARE(w.EditLibreNombre->text(), QStringLiteral("Peña & Cía"));
    QCOMPARE(w.EditLibreCiudad->text(), QStringLiteral("Cádiz"));
    QCOMPARE(w.EditLibreNumeroCuenta->text(), QStringLiteral("ES9121000418450200051332"));
    w.EditLibreNombre->clear();
    // An empty customer is printed as typed, and a second run holds only the new receipt.
    w.cxButtonLibreClick();
    // Still one record after the second run, so the data set is emptied before it is filled and
    // R-7 is not printed again.
    QCOMPARE(w.ClientDataSetLibre->recordCount(), 1);
    QVERIFY(w.ClientDataSetLibre->value(QStringLiteral("Nombre")).toString().isEmpty());
}

void tst_Receipts::sepaFileValidates()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoices(f);
    // An amount above a thousand with one decimal, so that the closing message has to format it:
    // 1500.4 becomes 1.500,40 €.
    f.exec(QStringLiteral("UPDATE INGRESOS SET TOTAL = 1500.4 WHERE ID_INGRESOS = '26A000001'"));
    qv::test::ScriptedDialogs dialogs;
    TFormRecibos w;
    openSepaTab(w);
    QCOMPARE(w.cxPageControl->currentWidget(), w.cxTabSheetSEPA);
    // The presenter's name is offered in capitals, whatever the spelling in the configuration.
    QCOMPARE(w.EditPresentador->text(), QStringLiteral("EMPRESA EJEMPLO SL"));
    QCOMPARE(w.EditCCC->text(), QStringLiteral("ES7620770024003102575766"));
    QCOMPARE(w.EditPresentadorSufijo->text(), QStringLiteral("000"));
    // Typed without leading zeros, as a Spanish user does.
    const QDate cobro = QDate::currentDate().addDays(12);
    w.EditFechaCobro->setText(cobro.toString(QStringLiteral("d/M/yyyy")));
    const QString path = f.dataFolder() + QStringLiteral("/SEPA19.xml");
    // The answers are used in the order the dialogs appear: the file name first, then the closing
    // message.
    dialogs.answerFile(path);
    dialogs.answerMessage(QMessageBox::Ok);
    w.ButtonAceptarClick();
    QVERIFY2(QFile::exists(path), qPrintable(dialogs.asked().join(QLatin1Char('\n'))));
    // The file written is named with its receipts and their total.
    QCOMPARE(dialogs.asked(), (QStringList{QStringLiteral("Guardar recibos en archivo: save"),
                                           w.windowTitle() + QStringLiteral(": Se ha guardado el archivo ") + path
                                               + QStringLiteral(" con 1 recibo por un total de 1.500,40 €.")}));
    QCOMPARE(dialogs.presetFilters(), QStringList{QStringLiteral("SEPA CORE xml (*.xml)")});
    QProcess xmllint;
    // Needs the xmllint program on the path; QV_SEPA_SCHEMA, a string literal defined outside this
    // source, names the schema. Exit code 0 means that the file was well formed and valid against
    // it.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral(QV_SEPA_SCHEMA), path});
    QVERIFY(xmllint.waitForFinished(30000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // The file carries the date in ISO form: 5/3/2027 in the field has to come out as 2027-03-05.
    const QByteArray collected = "<ReqdColltnDt>" + cobro.toString(Qt::ISODate).toLatin1() + "</ReqdColltnDt>";
    QVERIFY2(xml.contains(collected), xml.constData());
    w.ButtonCancelarClick();
    // Cancelling takes the SEPA tab out of the page control instead of only leaving it.
    QCOMPARE(w.cxPageControl->indexOf(w.cxTabSheetSEPA), -1);
}

void tst_Receipts::sepaFileTypeDecidesTheScheme()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    qv::test::ScriptedDialogs dialogs;
    TFormRecibos w;
    openSepaTab(w);
    w.EditFechaCobro->setText(QDate::currentDate().addDays(5).toString(QStringLiteral("dd/MM/yyyy")));
    // Chosen here only to be overruled: it decides the type the save dialog presets, as the filter
    // checked below shows.
    w.cxComboBoxSchema->setCurrentText(QStringLiteral("B2B"));
    const QString path = f.dataFolder() + QStringLiteral("/AEB58.xml");
    // "B2B" presets its own type; the user picks "Norma 58" in the dialog instead.
    dialogs.answerSave(path, QStringLiteral("Norma 58 (*.xml)"));
    dialogs.answerMessage(QMessageBox::Ok);
    w.ButtonAceptarClick();
    QCOMPARE(dialogs.presetFilters(), QStringList{QStringLiteral("SEPA B2B xml (*.xml)")});
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(dialogs.asked().join(QLatin1Char('\n'))));
    const QByteArray xml = file.readAll();
    // The type picked in the dialog wins over the combo box: the message id starts with FSDD, the
    // scheme is CORE, and the combo box itself has moved to CORE.
    QVERIFY2(xml.contains("<MsgId>FSDD"), xml.constData());
    QVERIFY(xml.contains("<Cd>CORE</Cd>") && !xml.contains("<Cd>B2B</Cd>"));
    QCOMPARE(w.cxComboBoxSchema->currentText(), QStringLiteral("CORE"));
}

void tst_Receipts::sepaRefusalWritesNothing_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("fechaPres");
    QTest::addColumn<QString>("fechaCobro");
    QTest::addColumn<QString>("cuenta");
    // Text that the refusal must contain, so that the user can find the cause: the invoice
    // concerned, the text that could not be read, or the name of the empty field.
    QTest::addColumn<QString>("message");
    const QString later = QDate::currentDate().addDays(7).toString(QStringLiteral("d/M/yyyy"));
    const QString iban = QStringLiteral("ES9121000418450200051332");
    // A recurring collection needs the customer's stored mandate.
    QTest::newRow("RCUR without mandate") << "RCUR" << "" << later << iban << "26A000001";
    // Looks like a date, but February has no 31st. It must be refused and not moved on into March.
    QTest::newRow("unreadable Fecha cobro") << "OOFF" << "" << "31/2/2027" << iban << "31/2/2027";
    QTest::newRow("unreadable Fecha Pres.") << "OOFF" << "mañana" << later << iban << "mañana";
    // A single blank, because the test takes an empty value as "leave the field as the window
    // filled it".
    QTest::newRow("empty Fecha Pres.") << "OOFF" << " " << later << iban << "Fecha Pres.";
    // Last March's invoice dates, no "Fecha cobro".
    QTest::newRow("collection date gone") << "OOFF" << "" << "" << iban << "26A000001";
    // Two accounts in one field, separated by a line break: the program must not choose between
    // them, so the invoice is refused.
    QTest::newRow("two accounts") << "OOFF" << "" << later << iban + QStringLiteral("\r\nES7921000813610123456789") << "26A000001";
}

void tst_Receipts::sepaRefusalWritesNothing()
{
    QFETCH(QString, tipo);
    QFETCH(QString, fechaPres);
    QFETCH(QString, fechaCobro);
    QFETCH(QString, cuenta);
    QFETCH(QString, message);
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    f.exec(QStringLiteral("UPDATE INGRESOS SET NumeroCuenta = :cuenta"), {{QStringLiteral("cuenta"), cuenta}});
    qv::test::ScriptedDialogs dialogs;
    TFormRecibos w;
    openSepaTab(w);
    w.cxComboBoxTipo->setCurrentText(tipo);
    // An empty value keeps the date the window offers. "Fecha cobro" below is written in each
    // case, so there an empty value clears the field.
    if (!fechaPres.isEmpty())
        w.EditFecha->setText(fechaPres);
    w.EditFechaCobro->setText(fechaCobro);
    const QString path = f.dataFolder() + QStringLiteral("/SEPA19.xml");
    dialogs.answerFile(path);
    dialogs.answerMessage(QMessageBox::Ok);
    w.ButtonAceptarClick();
    QVERIFY(!QFile::exists(path));
    // Exactly two dialogs, the file name and then the refusal. The name was given, and still no
    // file may be left behind.
    QCOMPARE(dialogs.asked().size(), 2);
    QVERIFY2(dialogs.asked().last().contains(message), qPrintable(dialogs.asked().last()));
    // A cancelled save dialog does nothing at all.
    dialogs.answerFile(QString());
    w.ButtonAceptarClick();
    // The record of dialogs goes on growing: the two from before plus this save dialog make 3, so
    // no message followed the cancelled one.
    QCOMPARE(dialogs.asked().size(), 3);
    QVERIFY(!QFile::exists(path));
}

void tst_Receipts::sepaNamesTheBankOfTheAccount_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("inEditor");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("agent");
    // In a Spanish IBAN the four digits after the check digits are the bank: 0182 here and 9999 in
    // the unlisted account below.
    const QString bbva = QStringLiteral("ES2501822200160201933547");
    for (const QString &b : qv::test::backends()) {
        // Starts a row named after backend and case and fills its first column. It returns the row
        // by reference, since QTestData cannot be copied, and the caller streams the other three
        // values into it.
        const auto row = [&b](const char *name) -> QTestData & { return QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(name))) << b; };
        row("account changed in the editor") << true << bbva << "BIC BBVAESMMXXX";
        // Bank 9999 is not in the bank list: the file says the BIC is not provided.
        row("changed to an unlisted bank") << true << "ES4899992200060201933547" << "Othr NOTPROVIDED";
        // An invoice whose account was changed before its BIC followed it.
        row("account stored without its BIC") << false << bbva << "BIC BBVAESMMXXX";
    }
}

void tst_Receipts::sepaNamesTheBankOfTheAccount()
{
    QFETCH(QString, backend);
    QFETCH(bool, inEditor);
    QFETCH(QString, account);
    QFETCH(QString, agent);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoices(f);
    // This BIC does not belong to either account tested, so a file that simply repeated the stored
    // value would be caught.
    f.exec(QStringLiteral("UPDATE INGRESOS SET BIC = 'CAIXESBBXXX'"));
    if (inEditor) {
        TQDBFormListIngresos list;
        TFormFacturacion *editor = qv::test::openEditor(list, QStringLiteral("26A000001"));
        QVERIFY(editor);
        editor->DBComboBoxNumeroCuenta->setEditText(account);
        // Stands for the user leaving the field, which setting the text from code does not do by
        // itself.
        emit editor->DBComboBoxNumeroCuenta->editingFinished();
        qv::test::pressAceptar(list);
        // A closed editor means that the change was saved; if it is still open, the alert tells
        // why.
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    } else {
        // Changes the account behind the editor's back, so the stored BIC keeps its old value and
        // the file has to work out the bank from the account.
        f.exec(QStringLiteral("UPDATE INGRESOS SET NumeroCuenta = :cuenta"), {{QStringLiteral("cuenta"), account}});
    }
    // Whichever way it was changed, the new account must be in the table before the receipts
    // window searches for it.
    QCOMPARE(f.value(QStringLiteral("SELECT NumeroCuenta FROM INGRESOS WHERE ID_INGRESOS = '26A000001'")).toString(), account);
    qv::test::ScriptedDialogs dialogs;
    TFormRecibos w;
    openSepaTab(w);
    w.EditFechaCobro->setText(QDate::currentDate().addDays(7).toString(QStringLiteral("dd/MM/yyyy")));
    const QString path = f.dataFolder() + QStringLiteral("/SEPA19.xml");
    dialogs.answerFile(path);
    dialogs.answerMessage(QMessageBox::Ok);
    w.ButtonAceptarClick();
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(dialogs.asked().join(QLatin1Char('\n'))));
    const QByteArray xml = file.readAll();
    // One entry only, because the search takes in just 26A000001, the one unpaid invoice that is
    // not corrective.
    QCOMPARE(debtorAgents(xml), QStringList{agent});
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral(QV_SEPA_SCHEMA), path});
    QVERIFY(xmllint.waitForFinished(30000));
    // The file must fit the schema in both forms, with a BIC and with the NOTPROVIDED identifier
    // in its place.
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
}

QTEST_MAIN(tst_Receipts)
#include "tst_receipts.moc"
