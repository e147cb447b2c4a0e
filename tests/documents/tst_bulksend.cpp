/*
 * Sends documents through the bulk dialog TFormEnviar, and one invoice through the invoice list,
 * then checks what was printed, signed and mailed. The database is filled first and the dialog
 * built on it; ButtonAceptarClick() starts a run that goes on in the event loop until runFinished,
 * after which lastRun holds the outcomes. These are compared with the PDFs in the data folder, the
 * signing count and the mails received, which are found by a tag unique to the test. The
 * single-send test swaps in its own mail composer and needs no mail peer.
 */
#include "bulksendtestkit.h"
#include "documentstestkit.h"

#include "documents/tformenviar.h"
#include "documents/tqdbformlistingresos.h"
#include "receivedmail.h"
#include "signingtestkit.h"
#include "support/scripteddialogs.h"
#include "support/services.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QUuid>

using qv::test::SendingFixture;
using Outcome = TFormEnviar::Outcome;

namespace {

// Four invoices of this month (one corrective, one to a customer without address, one to an
// address the mail server refuses, with a "/" in its key) and one quote.
void addDocuments(SendingFixture &f)
{
    const QString customer = QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES (:i, :n, :e)");
    f.exec(customer, {{QStringLiteral("i"), QStringLiteral("0001")}, {QStringLiteral("n"), QStringLiteral("Ana Peña")},
                      {QStringLiteral("e"), QStringLiteral("ana@ejemplo.es")}});
    // The empty QVariant is stored as NULL, which is the case that ends as NoAddress.
    f.exec(customer, {{QStringLiteral("i"), QStringLiteral("0002")}, {QStringLiteral("n"), QStringLiteral("Sin Correo")},
                      {QStringLiteral("e"), QVariant()}});
    f.exec(customer, {{QStringLiteral("i"), QStringLiteral("0003")}, {QStringLiteral("n"), QStringLiteral("Rechazado")},
                      {QStringLiteral("e"), QStringLiteral("rechazo@ejemplo.es")}});
    // The table name also makes up its key column, ID_INGRESOS or ID_PRESUPUESTOS, so one lambda
    // fills both kinds. The corrective flag goes into the SQL for INGRESOS alone, while its value
    // is bound in both cases. Documents are dated today, and the tests find them in the dialog
    // without setting a date.
    const auto add = [&f](const QString &table, const QString &key, const QString &customer, bool corrective) {
        f.exec(QStringLiteral("INSERT INTO %1 (ID_%1, Fecha, ID_CLIENTES, Nombre, NIF, TOTAL%2) VALUES (:k, :f, :c, 'Cliente', "
                              "'A12345674', 121%3)")
                   .arg(table, table == QLatin1String("INGRESOS") ? QStringLiteral(", Rectificativa") : QString(),
                        table == QLatin1String("INGRESOS") ? QStringLiteral(", :r") : QString()),
               {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(QDate::currentDate(), QTime(0, 0))},
                {QStringLiteral("c"), customer}, {QStringLiteral("r"), corrective}});
        // One line of 10 × 10 at 21 % gives the 121 stored as TOTAL.
        f.exec(QStringLiteral("INSERT INTO %1_DATOS (ID_%1, Posicion, Descripcion, Cantidad, Precio, IVA) "
                              "VALUES (:k, 1, 'Tornillos', 10, 10, 21)").arg(table),
               {{QStringLiteral("k"), key}});
    };
    add(QStringLiteral("INGRESOS"), QStringLiteral("26A000001"), QStringLiteral("0001"), false);
    add(QStringLiteral("INGRESOS"), QStringLiteral("26A000002"), QStringLiteral("0002"), false);
    add(QStringLiteral("INGRESOS"), QStringLiteral("26A/000003"), QStringLiteral("0003"), false);
    add(QStringLiteral("INGRESOS"), QStringLiteral("26R000001"), QStringLiteral("0001"), true);
    add(QStringLiteral("PRESUPUESTOS"), QStringLiteral("P26000001"), QStringLiteral("0001"), false);
}

QString pdfsig(const QString &pdf)
{
    // Just the tool's text comes back, not its exit code; callers look for its phrases, such as
    // "Signature is Valid.".
    return QString::fromUtf8(qv::test::runTool(QStringLiteral("pdfsig"), {pdf}).output);
}

// Runs the dialog's "Enviar" to its end, the summary answered.
bool runToEnd(TFormEnviar &w, qv::test::ScriptedDialogs &dialogs)
{
    // The answer is queued and the spy connected before the click, because the summary box opens
    // while the wait below is running the event loop.
    dialogs.answerMessage(QMessageBox::Ok);
    QSignalSpy finished(&w, &TFormEnviar::runFinished);
    w.ButtonAceptarClick();
    // wait() looks for a further emission, so it relies on the click returning before the run
    // ends. False means that three minutes passed without the signal.
    return finished.wait(180000);
}

// Flattens outcomes to "key kind" texts, so a failed comparison prints which document differed.
// row() builds the expected side and must keep the same format.
QStringList kinds(const QList<Outcome> &outcomes)
{
    QStringList out;
    for (const Outcome &o : outcomes)
        out << QStringLiteral("%1 %2").arg(o.key).arg(int(o.kind));
    return out;
}

QString row(const QString &key, Outcome::Kind kind)
{
    return QStringLiteral("%1 %2").arg(key).arg(int(kind));
}

// Every mail text tagged for one test, the copies and the signing certificate configured.
void configure(SendingFixture &f, const QString &tag, const qv::test::TestCertificates &certificates)
{
    // The tag closes each subject, after the key that replaces the bracketed field, which lets
    // mailsTagged() pick out this test's mails. The invoice body is HTML and the quote body plain
    // text, a difference the quote test checks. The certificate is stored both as a path and as
    // the file's bytes.
    f.dm().SetConfigValues({{QStringLiteral("EmailAsuntoFactura"), QString(QStringLiteral("Factura [ID_INGRESOS] ") + tag)},
                            {QStringLiteral("EmailCuerpoFactura"), QStringLiteral("<p>Adjuntamos la factura [ID_INGRESOS].</p>")},
                            {QStringLiteral("EmailAsuntoPresupuesto"), QString(QStringLiteral("Presupuesto [ID_PRESUPUESTOS] ") + tag)},
                            {QStringLiteral("EmailCuerpoPresupuesto"), QStringLiteral("Adjuntamos el presupuesto.")},
                            {QStringLiteral("SMTPEmailCC"), QStringLiteral("copia@ejemplo.es")},
                            {QStringLiteral("SMTPEmailBCC"), QStringLiteral("oculta@ejemplo.es")},
                            {QStringLiteral("FirmaCertificado"), certificates.pkcs12()},
                            {QStringLiteral("FirmaCertificadoBlob"), qv::test::readAll(certificates.pkcs12())},
                            {QStringLiteral("FirmaCertificadoPassword"), QString::fromUtf8(qv::test::TestCertificates::password)}});
}

// One test's database with the five documents and its mail texts, and the dialog on it,
// pausing not at all between documents.
struct Run
{
    // The comma expression is there to run two functions between the construction of the tag and
    // that of the dialog; `ready` itself is simply true.
    explicit Run(const qv::test::TestCertificates &certificates, const QString &backend = QStringLiteral("sqlite"))
        : f(backend)
        , ready((addDocuments(f), configure(f, tag, certificates), true))
    {
        // Without the pause a run lasts no longer than its documents need, which keeps the waits
        // in the tests within their limits.
        w.nPacingMs = 0;
    }
    // The order of these members matters. They are constructed top to bottom, so the database and
    // tag exist when `ready` fills in documents and texts, and these exist when the dialog `w` is
    // built and lists them. The tests also unpack the struct by position, so moving a member would
    // change what their names refer to.
    SendingFixture f;
    // A fresh tag per test keeps mails of earlier tests or earlier runs out of the counts.
    QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ready;
    qv::test::ScriptedDialogs dialogs;
    TFormEnviar w;
};

} // namespace

class tst_BulkSend : public QObject
{
    Q_OBJECT

    qv::test::TestCertificates m_certificates;

private slots:
    // Runs once before the tests. If the certificates cannot be made, Qt Test does not run the
    // other functions.
    void initTestCase() { QVERIFY(m_certificates.create()); }
    void invoicesGoSignedWithTheirTemplateAndEachOutcomeIsTold_data() { qv::test::addBackendRows(); }
    void invoicesGoSignedWithTheirTemplateAndEachOutcomeIsTold();
    void quotesAreNeverSigned();
    void stopEndsAfterTheNextDocument();
    void staleFileIsNeverSent();
    void failingStepEndsTheRunUnlocked();
    void failedSigningLeavesNoUnsignedPdf();
    void singleSendDoesWhatBulkSendingDoes_data();
    void singleSendDoesWhatBulkSendingDoes();
};

void tst_BulkSend::invoicesGoSignedWithTheirTemplateAndEachOutcomeIsTold()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    const auto run = std::make_unique<Run>(m_certificates, backend);
    // The names refer to the members of *run, not to copies, so `run` has to live until the end of
    // the test.
    auto &[f, tag, ready, dialogs, w] = *run;
    // The four invoices; the quote is not among them, since the dialog starts on invoices.
    QCOMPARE(w.cxGrid->model()->rowCount(), 4);
    QVERIFY(runToEnd(w, dialogs));

    // The documents go in key order, and "/" sorts before "0", so 26A/000003 comes first. A
    // refusal or a missing address does not stop the run: the documents after it are still
    // handled.
    QCOMPARE(kinds(w.lastRun), (QStringList{row(QStringLiteral("26A/000003"), Outcome::MailRefused),
                                            row(QStringLiteral("26A000001"), Outcome::Sent),
                                            row(QStringLiteral("26A000002"), Outcome::NoAddress),
                                            row(QStringLiteral("26R000001"), Outcome::Sent)}));
    // The corrective invoice uses template 3.fr3, the others 2.fr3. The invoice without address is
    // printed as well, although it is not mailed.
    QCOMPARE(f.dm().reports, (QStringList{QStringLiteral("2.fr3 26A_000003.pdf"), QStringLiteral("2.fr3 26A000001.pdf"),
                                          QStringLiteral("2.fr3 26A000002.pdf"), QStringLiteral("3.fr3 26R000001.pdf")}));
    // The key's "/" never made a folder: every file is right in the data folder.
    QVERIFY(QFile::exists(QDir(f.dataFolder()).filePath(QStringLiteral("26A_000003.pdf"))));
    QVERIFY(!QDir(f.dataFolder()).exists(QStringLiteral("26A")));
    for (const char *key : {"26A000001", "26R000001"})
        QVERIFY2(pdfsig(QDir(f.dataFolder()).filePath(QString::fromLatin1(key) + QStringLiteral(".pdf"))).contains(QStringLiteral("Signature is Valid.")), key);

    // Two mails for four invoices: the refused one and the one without address must not turn up.
    const QList<QJsonObject> mails = qv::test::mailsTagged(tag, 2);
    QCOMPARE(mails.size(), 2);
    QStringList subjects;
    for (const QJsonObject &mail : mails) {
        subjects << mail.value(QStringLiteral("subject")).toString();
        const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 1);
        // A subject reads "Factura 26A000001 <tag>", so the part at index 1 between spaces is the
        // key, from which the attachment name and body text are checked.
        const QString key = subjects.last().section(QLatin1Char(' '), 1, 1);
        QCOMPARE(attachments.first().toObject().value(QStringLiteral("filename")).toString(), key + QStringLiteral(".pdf"));
        QVERIFY(mail.value(QStringLiteral("cc")).toArray().first().toString().contains(QStringLiteral("<copia@ejemplo.es>")));
        // A blind copy must not show in the headers, so it is looked for among the envelope
        // recipients.
        QVERIFY(mail.value(QStringLiteral("rcpt_tos")).toArray().contains(QStringLiteral("oculta@ejemplo.es")));
        QVERIFY(mail.value(QStringLiteral("body")).toString().contains(QStringLiteral("Adjuntamos la factura ") + key));
    }
    // Sorted first, so the comparison does not depend on the order in which the mails are
    // returned.
    subjects.sort();
    QCOMPARE(subjects, (QStringList{QStringLiteral("Factura 26A000001 ") + tag, QStringLiteral("Factura 26R000001 ") + tag}));

    QCOMPARE(dialogs.asked().size(), 1);
    const QString summary = dialogs.asked().first();
    QVERIFY2(summary.contains(QStringLiteral("Enviados 2 de 4 documentos.")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("26A000002: sin dirección de correo, no enviado")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("26A/000003: el correo no se pudo enviar")), qPrintable(summary));
    // After the run the controls are back in their idle state: start enabled, stop disabled, type
    // selectable.
    QVERIFY(w.ButtonAceptar->isEnabled());
    QVERIFY(!w.ButtonCancelar->isEnabled());
    QVERIFY(w.cxComboBoxTipo->isEnabled());
}

void tst_BulkSend::quotesAreNeverSigned()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    const auto run = std::make_unique<Run>(m_certificates);
    auto &[f, tag, ready, dialogs, w] = *run;
    // Choosing the quote type reloads the grid, which then holds the single quote.
    w.cxComboBoxTipo->setCurrentIndex(w.cxComboBoxTipo->findData(QStringLiteral("PV")));
    QCOMPARE(w.cxGrid->model()->rowCount(), 1);
    QVERIFY(runToEnd(w, dialogs));
    QCOMPARE(kinds(w.lastRun), QStringList{row(QStringLiteral("P26000001"), Outcome::Sent)});
    QCOMPARE(f.dm().reports, QStringList{QStringLiteral("10.fr3 P26000001.pdf")});
    // The certificate is configured as for invoices, so a count of zero comes from the document
    // type and not from missing settings.
    QCOMPARE(f.dm().signings, 0);
    QVERIFY(pdfsig(QDir(f.dataFolder()).filePath(QStringLiteral("P26000001.pdf"))).contains(QStringLiteral("does not contain any signatures")));
    const QList<QJsonObject> mails = qv::test::mailsTagged(tag, 1);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().value(QStringLiteral("body_type")).toString(), QStringLiteral("text/plain"));
}

void tst_BulkSend::stopEndsAfterTheNextDocument()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    const auto run = std::make_unique<Run>(m_certificates);
    auto &[f, tag, ready, dialogs, w] = *run;
    dialogs.answerMessage(QMessageBox::Ok);
    QSignalSpy finished(&w, &TFormEnviar::runFinished);
    w.ButtonAceptarClick();
    // The click has returned but the run is still under way: the start and stop buttons have
    // changed places and close() is refused.
    QVERIFY(!w.ButtonAceptar->isEnabled());
    QVERIFY(w.ButtonCancelar->isEnabled());
    QVERIFY(!w.close());
    // The stop is asked for before the event loop has run again. The run still finishes its first
    // document, then ends without taking the second.
    w.ButtonCancelarClick();
    QVERIFY(finished.wait(120000));
    // The first document in key order is the one the server refuses, so a correct stop leaves no
    // mail at all under this tag.
    QCOMPARE(kinds(w.lastRun), QStringList{row(QStringLiteral("26A/000003"), Outcome::MailRefused)});
    QVERIFY(w.ButtonAceptar->isEnabled());
    QVERIFY(!w.ButtonCancelar->isEnabled());
    QVERIFY(w.EditNombre->isEnabled());
    // Nothing after the stopped document went out.
    QCOMPARE(qv::test::mailsTagged(tag, 1, 1000).size(), 0);
}

void tst_BulkSend::staleFileIsNeverSent()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    const auto run = std::make_unique<Run>(m_certificates);
    auto &[f, tag, ready, dialogs, w] = *run;
    // A leftover PDF with the very name the run will use for this invoice.
    const QString stale = QDir(f.dataFolder()).filePath(QStringLiteral("26A000001.pdf"));
    QFile file(stale);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 de otra factura\n");
    file.close();
    f.dm().failPrintOf = QStringLiteral("26A000001.pdf");
    // The same key at both ends of the range narrows the run to this one document.
    w.EditDesde->setText(QStringLiteral("26A000001"));
    w.EditHasta->setText(QStringLiteral("26A000001"));
    QVERIFY(runToEnd(w, dialogs));
    QCOMPARE(kinds(w.lastRun), QStringList{row(QStringLiteral("26A000001"), Outcome::PrintFailed)});
    // Printing was made to fail, so nothing could have overwritten the old file. Its absence shows
    // that it was deleted and not kept for attaching.
    QVERIFY(!QFile::exists(stale));
    QCOMPARE(qv::test::mailsTagged(tag, 1, 1000).size(), 0);
}

void tst_BulkSend::failingStepEndsTheRunUnlocked()
{
    // No mail peer is needed, as the run breaks off before it gets to mailing.
    const auto run = std::make_unique<Run>(m_certificates);
    auto &[f, tag, ready, dialogs, w] = *run;
    // A key column the documents do not have: the first step fails.
    w.sClave = QStringLiteral("NoExiste");
    QVERIFY(runToEnd(w, dialogs));
    // One outcome for four listed invoices: an unexpected error ends the whole run, unlike a
    // refused mail, which concerns one document.
    QCOMPARE(w.lastRun.size(), 1);
    QCOMPARE(w.lastRun.first().kind, Outcome::Failed);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("envío interrumpido")));
    QVERIFY(w.ButtonAceptar->isEnabled());
    QVERIFY(!w.ButtonCancelar->isEnabled());
    QVERIFY(w.cxComboBoxTipo->isEnabled());
    // Closing is possible again, which it is not while a run is going on.
    QVERIFY(w.close());
}

// An invoice whose signing fails is neither mailed nor left unsigned in the data folder.
void tst_BulkSend::failedSigningLeavesNoUnsignedPdf()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    const auto run = std::make_unique<Run>(m_certificates);
    auto &[f, tag, ready, dialogs, w] = *run;
    // Changed after the dialog was built, and it still takes effect, so the run works with the
    // password stored at that time.
    f.dm().SetConfigValues({{QStringLiteral("FirmaCertificadoPassword"), QStringLiteral("no-es-la-clave")}});
    QVERIFY(runToEnd(w, dialogs));
    // Failed attempts count as signings, so this proves that signing was tried and not skipped.
    QVERIFY(f.dm().signings > 0);
    QVERIFY(kinds(w.lastRun).contains(row(QStringLiteral("26A000001"), Outcome::SigningFailed)));
    QVERIFY(!QFileInfo::exists(QDir(f.dataFolder()).filePath(QStringLiteral("26A000001.pdf"))));
    // The tag covers the whole run, so the corrective invoice, which has an address too, was not
    // mailed unsigned either.
    QCOMPARE(qv::test::mailsTagged(tag, 1, 500).size(), 0);
}

// `fault` names what the test breaks beforehand, and `told` is a text the last alert must contain.
// An empty `told` means that the alert is not checked.
void tst_BulkSend::singleSendDoesWhatBulkSendingDoes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("mailed");
    QTest::addColumn<QString>("told");
    QTest::newRow("signed and mailed") << "" << true << "";
    QTest::newRow("template missing") << "template" << false << "No se encuentra el informe 2.fr3.";
    QTest::newRow("signature fails") << "signature" << false << "";
}

// "Enviar" on one invoice of the list: never the PDF an earlier send left, signed like a run's.
void tst_BulkSend::singleSendDoesWhatBulkSendingDoes()
{
    QFETCH(QString, fault);
    QFETCH(bool, mailed);
    QFETCH(QString, told);
    SendingFixture f;
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES ('0001', 'Ana Peña', 'ana@ejemplo.es')"));
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Fecha, ID_CLIENTES, Nombre, NIF, TOTAL, Rectificativa) "
                          "VALUES ('26A000001', :f, '0001', 'Ana Peña', 'A12345674', 121, :r)"),
           {{QStringLiteral("f"), QDateTime(QDate::currentDate(), QTime(0, 0))}, {QStringLiteral("r"), false}});
    f.exec(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion, Descripcion, Cantidad, Precio, IVA) "
                          "VALUES ('26A000001', 1, 'Tornillos', 10, 10, 21)"));
    configure(f, QStringLiteral("individual"), m_certificates);
    // Without its template the invoice cannot be printed, so the send must end before signing.
    if (fault == u"template")
        f.exec(QStringLiteral("DELETE FROM INFORMES WHERE Nombre = '2.fr3'"));
    if (fault == u"signature")
        f.dm().SetConfigValues({{QStringLiteral("FirmaCertificadoPassword"), QStringLiteral("otra")}});
    const QString pdf = QDir(f.dataFolder()).filePath(QStringLiteral("26A000001.pdf"));
    const QByteArray stale = "%PDF-1.4 de otra factura\n";
    // An old PDF is put in place in all three cases, so that none of them can pass by reusing it.
    QVERIFY(qv::test::writeAll(pdf, stale));
    QList<TDataModuleMain::MailRequest> mails;
    // Requests are collected in a local list and nothing is sent, which makes recipient and
    // attachment path directly comparable.
    f.dm().setMailComposer([&mails](const TDataModuleMain::MailRequest &mail) {
        mails << mail;
        return true;
    });
    // Opened once the data is in place; the table holds a single invoice, so that is the one the
    // list sends.
    TQDBFormListIngresos list;
    list.show();
    list.Imprimir(QString(), true);

    QCOMPARE(mails.size(), mailed ? 1 : 0);
    // Both endings are accepted, no file or a newly written one, as long as the old content is
    // gone.
    QVERIFY(!QFile::exists(pdf) || qv::test::readAll(pdf) != stale);
    // One attempt when printing worked, even if the signature then fails; none when there was no
    // PDF to sign.
    QCOMPARE(f.dm().signings, fault == u"template" ? 0 : 1);
    if (mailed) {
        QCOMPARE(mails.first().to, QStringLiteral("ana@ejemplo.es"));
        QCOMPARE(mails.first().attachments, pdf);
        const QString signature = pdfsig(pdf);
        QVERIFY2(signature.contains(QStringLiteral("Signature is Valid.")) && signature.contains(QStringLiteral("SHA-256")),
                 qPrintable(signature));
    }
    if (!told.isEmpty())
        QVERIFY2(f.lastAlert().contains(told), qPrintable(f.lastAlert()));
}

// The moc file is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_BulkSend)
#include "tst_bulksend.moc"
