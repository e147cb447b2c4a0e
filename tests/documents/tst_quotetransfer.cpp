/*
 * Checks that turning a quote (PRESUPUESTOS) into a sales invoice (INGRESOS) leaves one numbered
 * invoice linked to its quote, or nothing at all. The form tests seed rows through the fixture,
 * queue a dialog answer, trigger the list's ActionGenerar and then read the tables and the last
 * alert back. Answers have to be queued before the trigger, because the dialog runs inside it. The
 * document validator is set through a free function and outlives a fixture, so tests that replace
 * it put the empty one back before they check the outcome. Two tests call transferQuote directly
 * from a second thread to make two installations compete.
 */
#include "documentstestkit.h"

#include "core/applicationinput.h"

#include "documents/documentvalidation.h"
#include "documents/quotetransfer.h"
#include "documents/tformgenerararchivos.h"
#include "documents/tformingresos.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>
#include <thread>

using qv::test::FormsFixture;

namespace {

// The transfer dialog answered with an operation date.
void answerDate(qv::test::ScriptedDialogs &dialogs, const QString &date)
{
    // The date is captured by value, since the lambda runs later, when the dialog is executed and
    // this function has long returned.
    dialogs.answerExec([date](QDialog *dialog) {
        auto *form = qobject_cast<TFormGenerarArchivos *>(dialog);
        form->DateEditFO->setText(date);
        // Clicking the button runs the form's own acceptance check, so the result handed back is
        // the one the form decided on and not a forced Accepted.
        form->ButtonAceptar->click();
        return dialog->result();
    });
}

// Fixes the server's day at 10 March 2026: invoice numbers then start with 26, and 10/03/2026 is
// the last operation date the dialog accepts.
const QDateTime kServerNow(QDate(2026, 3, 10), QTime(12, 0));

} // namespace

// Qt Test runs the private slots as tests; a slot named like a test plus _data fills the rows that
// the test reads with QFETCH. Each test builds its own FormsFixture and seeds the documents it
// needs.
class tst_QuoteTransfer : public QObject
{
    Q_OBJECT
private slots:
    void transferIssuesOneRegisteredInvoice_data() { qv::test::addBackendRows(); }
    void transferIssuesOneRegisteredInvoice();
    void operationDateEqualToTodayIsWritten();
    void transferredQuoteIsRefused();
    void warningStopsTheTransfer();
    void registerRefusesAnIncompleteQuote_data() { qv::test::addBackendRows(); }
    void registerRefusesAnIncompleteQuote();
    void missingDateKeepsTheDialogOpen();
    void returnInvoices();
    void oneOfTwoInstallationsWins_data();
    void oneOfTwoInstallationsWins();
    void issuingAndTransferringAtOnce();
};

void tst_QuoteTransfer::transferIssuesOneRegisteredInvoice()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // The register's own check asks the agency about Spanish tax numbers; here it is not the subject.
    qv::documents::setDocumentValidator([](const qv::data::DataSet &, const qv::data::DataSet &) { return QString(); });
    // Two series, one per line, where A is also the beginning of AB. In 26PAB00001 both would fit
    // after the P, and settling for A would leave B00001, which is no plain number.
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nAB")}});
    f.db().setServerClock([] { return kServerNow; });
    // The lines are given out of order: number 2 with quantity 5, then number 1 with quantity 3.
    // They are expected back on the invoice as 3, 5.
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26PAB00001"), {{2, 5}, {1, 3}});
    // The amounts agree with each other: 21 % of 80 is 16.8, and 80 + 16.8 = 96.8. The total is
    // compared again on the invoice.
    f.exec(QStringLiteral("UPDATE PRESUPUESTOS SET TOTAL = 96.8, BaseImponible1 = 80, IVA1 = 21, TotalIVA1 = 16.8"));
    TQDBFormListPresupuestos list;
    list.show();
    QVERIFY(list.ActionGenerar->isEnabled());
    qv::test::ScriptedDialogs dialogs;
    answerDate(dialogs, QStringLiteral("01/03/2026"));
    list.ActionGenerar->trigger();
    // Restored before the comparisons, because a failing QCOMPARE returns from the test at once
    // and would leave the replacement in place for the tests after it.
    qv::documents::setDocumentValidator({});
    // The only word afterwards is the new invoice's number.
    QCOMPARE(f.alertCount(), 1);
    QCOMPARE(f.lastAlert(), QStringLiteral("Se ha creado la factura 26FAB00001."));
    // Series AB read exactly from the quote's key, the server's year and date.
    const QString invoice = QStringLiteral("26FAB00001");
    QCOMPARE(f.value(QStringLiteral("SELECT ID_PRESUPUESTOS FROM INGRESOS WHERE ID_INGRESOS = :n"), {{QStringLiteral("n"), invoice}})
                 .toString(),
             QStringLiteral("26PAB00001"));
    // The two dates have different sources: Fecha is the server's day, FechaOperacion the one
    // typed in the dialog.
    QCOMPARE(f.value(QStringLiteral("SELECT Fecha FROM INGRESOS")).toDate(), QDate(2026, 3, 10));
    QCOMPARE(f.value(QStringLiteral("SELECT FechaOperacion FROM INGRESOS")).toDate(), QDate(2026, 3, 1));
    // QCOMPARE compares doubles with a relative tolerance, so 96.8 need not come back bit for bit.
    QCOMPARE(f.value(QStringLiteral("SELECT TOTAL FROM INGRESOS")).toDouble(), 96.8);
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), invoice, QStringLiteral("Cantidad")), (QList<double>{3, 5}));
    QVERIFY(f.value(QStringLiteral("SELECT Traspasado FROM PRESUPUESTOS")).toBool());
    // With the register switched on, the transfer also enters the invoice there, once and under
    // the same number.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT NumSerieFactura FROM RF")).toString(), invoice);
    // One log entry and one submission for the whole transfer; a second of either would mean that
    // a step ran twice.
    QCOMPARE(f.dm().logs.size(), 1);
    QCOMPARE(f.dm().logs.first().oper, QStringLiteral("Traspasar documentos"));
    QCOMPARE(f.dm().logs.first().text, QStringLiteral("Crear Factura de venta"));
    QCOMPARE(f.dm().submissions, 1);
    // Transferred: locked, and the action is off.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26PAB00001")));
    QVERIFY(list.bLock);
    QVERIFY(!list.ActionGenerar->isEnabled());
}

void tst_QuoteTransfer::operationDateEqualToTodayIsWritten()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.db().setServerClock([] { return kServerNow; });
    // No series is configured and the quote has no lines: 26P00001 becomes 26F00001, and the
    // invoice is still created, with no lines.
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {});
    TQDBFormListPresupuestos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // The boundary case: the same day as the server's clock. One day later is refused, as
    // missingDateKeepsTheDialogOpen shows.
    answerDate(dialogs, QStringLiteral("10/03/2026"));
    list.ActionGenerar->trigger();
    QCOMPARE(f.lastAlert(), QStringLiteral("Se ha creado la factura 26F00001."));
    QCOMPARE(f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS")).toString(), QStringLiteral("26F00001"));
    QCOMPARE(f.value(QStringLiteral("SELECT FechaOperacion FROM INGRESOS")).toDate(), QDate(2026, 3, 10));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 0);
}

void tst_QuoteTransfer::transferredQuoteIsRefused()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    // The only trace of an earlier transfer that this test adds is an invoice naming the quote in
    // ID_PRESUPUESTOS; the test does not touch the Traspasado flag.
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, ID_PRESUPUESTOS) VALUES ('26F00001', '26P00001')"));
    TQDBFormListPresupuestos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    list.ActionGenerar->trigger();
    // Just one dialog was asked for, the refusal message, so the date form did not come up as
    // well.
    QCOMPARE(dialogs.asked().size(), 1);
    // The one invoice is the row inserted above, and no quote line was copied to it.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 0);
}

void tst_QuoteTransfer::warningStopsTheTransfer()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    // Any text the validator returns stops the transfer, even one that calls itself a warning. The
    // alert is the quote's key followed by that text.
    qv::documents::setDocumentValidator(
        [](const qv::data::DataSet &, const qv::data::DataSet &) { return QStringLiteral("Advertencia: sin NIF."); });
    TQDBFormListPresupuestos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // The operation date must not lie after the server's day, or the dialog would stay open and
    // the validator would not be reached.
    answerDate(dialogs, QStringLiteral("01/01/2026"));
    list.ActionGenerar->trigger();
    qv::documents::setDocumentValidator({});
    QCOMPARE(f.lastAlert(), QStringLiteral("Error de validación en el presupuesto 26P00001. Advertencia: sin NIF."));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    QVERIFY(!f.value(QStringLiteral("SELECT Traspasado FROM PRESUPUESTOS")).toBool());
}

void tst_QuoteTransfer::registerRefusesAnIncompleteQuote()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // A Spanish customer without address, postcode, city or province.
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    TQDBFormListPresupuestos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // No validator is replaced in this test, so the program's own check answers. It names the
    // missing fields together in a single alert.
    answerDate(dialogs, QStringLiteral("01/01/2026"));
    list.ActionGenerar->trigger();
    QCOMPARE(f.lastAlert(), QStringLiteral("Error de validación en el presupuesto 26P00001. El cliente no tiene asignados los "
                                           "datos de facturación obligatorios: Dirección, Código postal, Ciudad, Provincia. "
                                           "Reasigne el cliente de nuevo al documento para recargar todos los datos"));
    // A refusal has to leave no trace: no invoice, no register entry and a quote that can still be
    // transferred.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 0);
    QVERIFY(!f.value(QStringLiteral("SELECT Traspasado FROM PRESUPUESTOS")).toBool());
}

void tst_QuoteTransfer::missingDateKeepsTheDialogOpen()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.db().setServerClock([] { return kServerNow; });
    TFormGenerarArchivos dialog;
    // Set before show(), because the date offered is checked straight after it.
    dialog.tag = 1;
    dialog.show();
    // The server's date is offered.
    QCOMPARE(dialog.DateEditFO->text(), QStringLiteral("10/03/2026"));
    QCOMPARE(dialog.date(), QDate(2026, 3, 10));
    dialog.DateEditFO->setText(QStringLiteral("11/03/2026"));   // after the server's date
    // A readable date that lies after the server's day also counts as no date: 11 March against 10
    // March gives an invalid QDate.
    QVERIFY(!dialog.date().isValid());
    dialog.ButtonAceptar->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.lastAlert(), QStringLiteral("Indique la fecha de operación con la que desea facturar"));
    // The same dialog stays usable after a refusal: 9 March lies before the server's day, so the
    // second click accepts it.
    dialog.DateEditFO->setText(QStringLiteral("09/03/2026"));
    dialog.ButtonAceptar->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_QuoteTransfer::returnInvoices()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.db().setServerClock([] { return kServerNow; });
    // The program's keys, Enter moving on in ordinary forms.
    qv::core::ApplicationInput input({});
    // Installed on the application, the filter sees a key before the focused widget does. Qt drops
    // it when input is destroyed at the end of the test.
    qApp->installEventFilter(&input);
    TFormGenerarArchivos dialog;
    dialog.tag = 1;
    dialog.show();
    // The window has to be exposed and active before a widget in it can hold the focus.
    // QTRY_COMPARE keeps processing events until the focus has arrived.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    dialog.DateEditFO->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), dialog.DateEditFO);
    // The date offered is already valid, so Enter alone, with nothing typed, must accept the
    // dialog instead of moving to the next field.
    QTest::keyClick(dialog.DateEditFO, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_QuoteTransfer::oneOfTwoInstallationsWins_data()
{
    // True makes both installations transfer the same quote, so one must be refused; false gives
    // them different quotes that compete for one invoice number.
    QTest::addColumn<bool>("sameQuote");
    QTest::newRow("one quote") << true;
    QTest::newRow("one number") << false;
}

void tst_QuoteTransfer::issuingAndTransferringAtOnce()
{
    QV_REQUIRE_BACKEND(QStringLiteral("postgresql"));
    FormsFixture f(QStringLiteral("postgresql"));
    qv::documents::setDocumentValidator([](const qv::data::DataSet &, const qv::data::DataSet &) { return QString(); });
    // Together they take 30 numbers of one series, so the last key must end in 00030.
    const int quotes = 20, drafts = 10;
    for (int i = 1; i <= quotes; ++i)
        qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P%1").arg(i, 5, 10, QLatin1Char('0')), {{1, 1}});
    for (int i = 1; i <= drafts; ++i)
        qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-ISS%1").arg(i, 2, 10, QLatin1Char('0')), {{1, 1}});
    // The real day is used here, and the year prefix expected at the end is derived from it.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    QStringList failures;
    std::mutex failed;
    // Another installation turns quotes into invoices of the same series while this one issues.
    const qv::data::ConnectionParams params = f.backend().params();
    // The thread opens and closes a connection of its own; the fixture's connection stays with the
    // main thread.
    std::thread transfers([&] {
        qv::data::Connection db;
        db.open(params);
        for (int i = 1; i <= quotes; ++i) {
            // An exception leaving a thread function ends the whole process, so a database error
            // is turned into text and checked after the join.
            try {
                qv::documents::transferQuote(db, nullptr,
                                             {QStringLiteral("26P%1").arg(i, 5, 10, QLatin1Char('0')), QString(), today,
                                              today.date(), QStringLiteral("F")});
            } catch (const qv::data::DatabaseError &e) {
                const std::lock_guard<std::mutex> lock(failed);
                failures << e.message();
            }
        }
        db.close();
    });
    TQDBFormListIngresos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    for (int i = 1; i <= drafts; ++i) {
        const QString draft = QStringLiteral("Borr-ISS%1").arg(i, 2, 10, QLatin1Char('0'));
        // The list searched down to the draft: the other installation's invoices, arriving
        // meanwhile, would move the rows under the grid's cursor.
        list.listSql().clearShownRecords();
        list.listSql().setSearchCondition({QStringLiteral("ID_INGRESOS = :k"), {{QStringLiteral("k"), draft}}});
        list.reopen();
        // Failures are collected and the loop goes on. Returning from the test here would destroy
        // a thread that has not been joined, which terminates the program.
        if (!qv::test::focusKey(list, draft) || list.qGetCurrentValue(QStringLiteral("ID_INGRESOS")).toString() != draft) {
            failures << QStringLiteral("no ") + draft;
            continue;
        }
        list.DataSetEdit1->trigger();
        if (!static_cast<TFormIngresos *>(list.pFormEdit)->cxButtonExpedirClick())
            failures << f.lastAlert();
        qv::test::pressAceptar(list);
        // A form still visible means the save was refused. It is cancelled, with No as the answer
        // to the question, so that the next draft starts from a closed form.
        if (list.pFormEdit->isVisible()) {
            failures << f.lastAlert();
            dialogs.answerMessage(QMessageBox::No);
            qv::test::pressCancelar(list);
        }
    }
    // The counts below are final only once the other installation has finished.
    transfers.join();
    qv::documents::setDocumentValidator({});
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(" | "))));
    // Issuing gives the draft itself its number, so no Borr key may remain.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS LIKE 'Borr%'")).toInt(), 0);
    // One number each, from 00001 on without a gap.
    const QString prefix = today.toString(QStringLiteral("yy")) + QStringLiteral("F");
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS LIKE :p"),
                     {{QStringLiteral("p"), QString(prefix + QLatin1Char('%'))}})
                 .toInt(),
             quotes + drafts);
    // Count and maximum together rule out a gap: 30 different keys, the highest ending in 00030.
    // MAX works on the text because the numbers are padded to five digits.
    QCOMPARE(f.value(QStringLiteral("SELECT MAX(ID_INGRESOS) FROM INGRESOS")).toString(),
             prefix + QStringLiteral("%1").arg(quotes + drafts, 5, 10, QLatin1Char('0')));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), quotes + drafts);
}

void tst_QuoteTransfer::oneOfTwoInstallationsWins()
{
    QFETCH(bool, sameQuote);
    QV_REQUIRE_BACKEND(QStringLiteral("postgresql"));
    FormsFixture f(QStringLiteral("postgresql"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00002"), {{1, 2}});
    const QDateTime today(QDate(2026, 3, 10), QTime(0, 0));
    // The first installation has written its invoice and not committed yet.
    std::unique_ptr<qv::data::Connection> first = f.backend().connect();
    // Holds the first transfer open: what transferQuote writes on this connection stays invisible
    // to the others until commit().
    auto pending = std::make_unique<qv::data::Transaction>(*first);
    qv::documents::transferQuote(*first, nullptr, {QStringLiteral("26P00001"), QStringLiteral("26F00001"), today, today.date(), QString()});
    // The second one, at the same time, on the same quote or with the same number.
    QString failure;
    const qv::data::ConnectionParams params = f.backend().params();
    std::thread second([&] {
        qv::data::Connection db;
        db.open(params);
        try {
            // Numbered inside its transaction: the number the first one holds is taken again.
            qv::documents::transferQuote(db, nullptr,
                                         {sameQuote ? QStringLiteral("26P00001") : QStringLiteral("26P00002"), QString(),
                                          today, today.date(), QStringLiteral("F")});
        } catch (const qv::data::DatabaseError &e) {
            failure = e.message();
        }
        db.close();
    });
    // Gives the second thread time to run into the uncommitted transfer. Should it arrive later,
    // it finds the committed invoice and the same results are expected.
    QTest::qWait(500);
    pending->commit();
    second.join();
    if (!sameQuote) {
        // Both quotes are invoiced, the second with the next number.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS WHERE ID_PRESUPUESTOS = '26P00002'")).toString(),
                 QStringLiteral("26F00002"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 2);
        return;
    }
    // The same quote twice: the later transfer is refused with an error, and only the first
    // invoice and its single line exist.
    QCOMPARE(failure, QStringLiteral("Este presupuesto ya ha sido traspasado."));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT ID_PRESUPUESTOS FROM INGRESOS")).toString(), QStringLiteral("26P00001"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 1);
    // Only 26P00001 is marked; the quote that took no part keeps its flag unset.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM PRESUPUESTOS WHERE Traspasado = :t"), {{QStringLiteral("t"), true}})
                 .toInt(),
             1);
}

// Supplies main() with the application object the forms need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_QuoteTransfer)
#include "tst_quotetransfer.moc"
