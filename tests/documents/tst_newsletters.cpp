/*
 * Tests the sending of a newsletter to its customers, from the list's send action to the mail that
 * arrives at the test mail server. The fixture fills customers and one newsletter, openToSend
 * opens the editor in send mode, and a run reports its end through the runEnded signal. Progress
 * is kept in the database: a counter and a finished mark on the newsletter, a state per recipient,
 * and a lease that keeps a second run out. The tests compare these with the mail received, using a
 * unique tag in the subject to find their own messages.
 */
#include "bulksendtestkit.h"
#include "documentstestkit.h"

#include "../forms/base/formstestkit.h"
#include "documents/mailinglease.h"
#include "documents/tqdbformlistmailings.h"
#include "documents/tqdbformmailings.h"
#include "mail/tformhtmlmain.h"
#include "platform/ui/ribbon.h"
#include "receivedmail.h"
#include "support/scripteddialogs.h"
#include "support/services.h"

#include <QAction>
#include <QLabel>
#include <QJsonArray>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atomic>

using qv::test::SendingFixture;

namespace {

// `count` customers in key order "C001"...; those in `withoutAddress` have no e-mail.
void addCustomers(SendingFixture &f, int count, const QList<int> &withoutAddress = {})
{
    for (int i = 1; i <= count; ++i) {
        const QString key = QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES (:i, :n, :e)"),
               {{QStringLiteral("i"), key}, {QStringLiteral("n"), QString(QStringLiteral("Cliente ") + key)},
                {QStringLiteral("e"), withoutAddress.contains(i) ? QVariant() : QVariant(QString(key.toLower() + QStringLiteral("@ejemplo.es")))}});
    }
}

// Newsletter "0001" to every customer, plain text, high priority, read receipt asked.
void addNewsletter(SendingFixture &f, const QString &tag, const QString &recipients = QStringLiteral("CLIENTES"))
{
    // The subject carries the customer's key as a merge field followed by the tag, which is how
    // mailedKeys later learns who was written to. The angle brackets in the message are there to
    // show that plain text is not treated as markup.
    f.exec(QStringLiteral("INSERT INTO MAILINGS (ID_MAILINGS, Nombre, Asunto, Fecha, Destinatarios, Prioridad, ConfirmarLectura, "
                          "Enviados, Finalizado, Mensaje) VALUES ('0001', 'Novedades', :asunto, :fecha, :para, 1, 1, 0, 0, :mensaje)"),
           {{QStringLiteral("asunto"), QString(QStringLiteral("Boletín [ID_CLIENTES] ") + tag)},
            {QStringLiteral("fecha"), QDateTime(QDate(2026, 12, 1), QTime(0, 0))},
            {QStringLiteral("para"), recipients},
            {QStringLiteral("mensaje"), QStringLiteral("Hola [Nombre], <novedades> de diciembre.")}});
}

// The keys the mail peer received this test's newsletter for, in arrival order.
QStringList mailedKeys(const QString &tag, int expected)
{
    QStringList keys;
    // A received subject reads "Boletín C001 tag", so section 1, counted from zero between spaces,
    // is the key. This breaks if the subject gets another word in front of the key.
    for (const QJsonObject &mail : qv::test::mailsTagged(tag, expected))
        keys << mail.value(QStringLiteral("subject")).toString().section(QLatin1Char(' '), 1, 1);
    // Sorting makes the comparison independent of the order in which the mail came in. Duplicates
    // are kept, so a customer mailed twice shows up twice.
    keys.sort();
    return keys;
}

// Both ends are included: 3 and 5 give C003, C004 and C005.
QStringList keysFrom(int first, int last)
{
    QStringList keys;
    for (int i = first; i <= last; ++i)
        keys << QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
    return keys;
}

// Opens the newsletter in send mode from the list, with no pause between recipients.
TQDBFormMailings *openToSend(TQDBFormListMailings &list)
{
    // Gives null when the newsletter is not found or its send action is disabled, as it is for a
    // finished one. Callers check the pointer before use.
    if (!qv::test::focusKey(list, QStringLiteral("0001")) || !list.ActionEnviar->isEnabled())
        return nullptr;
    list.ActionEnviar->trigger();
    // The editor belongs to the list and is the same object that list.editor() gives elsewhere;
    // nobody here deletes it.
    TQDBFormMailings *editor = list.editor();
    if (!editor->isVisible() || !editor->bSend)
        return nullptr;
    // Set after opening and before the run starts, or fifty recipients would each cost the default
    // pause.
    editor->nPacingMs = 0;
    return editor;
}

// Says only that a run ended within two minutes, not that it succeeded; tests that care read the
// signal's argument themselves. The wait needs a signal sent from the event loop, after click()
// has returned.
bool runToEnd(TQDBFormMailings *editor)
{
    QSignalSpy ended(editor, &TQDBFormMailings::runEnded);
    editor->ButtonAceptar->click();
    return ended.wait(120000);
}

} // namespace

class tst_Newsletters : public QObject
{
    Q_OBJECT
private slots:
    void stoppedRunResumesWithTheNextRecipient_data() { qv::test::addBackendRows(); }
    void stoppedRunResumesWithTheNextRecipient();
    void recipientWithoutAddressIsSkippedAndCounted_data() { qv::test::addBackendRows(); }
    void recipientWithoutAddressIsSkippedAndCounted();
    void recipientsRunReadOnly();
    void testMailGoesToTheSender();
    void secondStartIsRefused_data() { qv::test::addBackendRows(); }
    void secondStartIsRefused();
    void leaseGoesToOneRunOnly_data() { qv::test::addBackendRows(); }
    void leaseGoesToOneRunOnly();
    void uncertainRecipientIsAskedAbout_data();
    void uncertainRecipientIsAskedAbout();
    void refusedAddressIsListedAndTheRunGoesOn_data() { qv::test::addBackendRows(); }
    void refusedAddressIsListedAndTheRunGoesOn();
};

void tst_Newsletters::stoppedRunResumesWithTheNextRecipient()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f(backend);
    // A fresh tag per run keeps mail left at the server by other tests or earlier runs out of the
    // counts.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 50);
    addNewsletter(f, tag);
    TQDBFormListMailings list;
    list.show();
    // Checks the normal pause of one second before openToSend sets it to zero.
    QCOMPARE(list.editor()->nPacingMs, 1000);

    TQDBFormMailings *editor = openToSend(list);
    QVERIFY(editor);
    QCOMPARE(editor->ButtonAceptar->text(), QStringLiteral("Enviar"));
    // "Cancelar" pressed while the ninth recipient's mail is out: the tenth still goes.
    connect(editor->Composer->EditNumero, &QSpinBox::valueChanged, editor, [editor](int n) {
        if (n == 9)
            editor->ButtonCancelar->click();
    });
    QVERIFY(runToEnd(editor));
    // The counter is already in the database when the run ends, before the editor is closed. It
    // matches the ten mails received, and the newsletter is not marked as finished.
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 10);
    QCOMPARE(f.value(QStringLiteral("SELECT Finalizado FROM MAILINGS")).toInt(), 0);
    QCOMPARE(mailedKeys(tag, 10), keysFrom(1, 10));
    editor->ButtonCancelar->click();   // closes, saving the run's progress
    QVERIFY(!editor->isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 10);

    editor = openToSend(list);
    QVERIFY(editor);
    // Reopening shows the stored progress, and the second run goes on from there with C011.
    QCOMPARE(editor->Composer->EditNumero->value(), 10);
    // Drops every connection from the spin box to the editor, the stop handler among them, so that
    // the second run is left to finish.
    disconnect(editor->Composer->EditNumero, nullptr, editor, nullptr);
    QVERIFY(runToEnd(editor));
    QTRY_COMPARE(f.lastAlert(), QStringLiteral("Envío completado"));
    QCOMPARE(mailedKeys(tag, 50), keysFrom(1, 50));
    QTest::qWait(300);
    // Asks for 51, one more than there should be, after a short wait for stragglers. A recipient
    // mailed in both runs would make the size 51.
    QCOMPARE(qv::test::mailsTagged(tag, 51, 0).size(), 50);
    const QJsonObject one = qv::test::mailsTagged(tag, 1).first();
    QCOMPARE(one.value(QStringLiteral("body_type")).toString(), QStringLiteral("text/plain"));
    // The brackets arrive unchanged, which fits the text/plain type checked above.
    QVERIFY(one.value(QStringLiteral("body")).toString().contains(QStringLiteral("<novedades>")));
    QCOMPARE(one.value(QStringLiteral("x_priority")).toString(), QStringLiteral("1"));
    QVERIFY(!one.value(QStringLiteral("notification_to")).toString().isEmpty());
    editor->ButtonCancelar->click();
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 50);
    QCOMPARE(f.value(QStringLiteral("SELECT Finalizado FROM MAILINGS")).toInt(), 1);
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    // A finished newsletter cannot be sent again from the list.
    QVERIFY(!list.ActionEnviar->isEnabled());
}

void tst_Newsletters::recipientWithoutAddressIsSkippedAndCounted()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f(backend);
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Only the second of the three customers lacks an address.
    addCustomers(f, 3, {2});
    addNewsletter(f, tag);
    TQDBFormListMailings list;
    list.show();
    TQDBFormMailings *editor = openToSend(list);
    QVERIFY(editor);
    QVERIFY(runToEnd(editor));
    QCOMPARE(mailedKeys(tag, 2), (QStringList{QStringLiteral("C001"), QStringLiteral("C003")}));
    // The counter tells recipients dealt with and not mails sent: two mails went out, but it reads
    // 3. If skipped ones were left out, a resumed run would start at the wrong place.
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 3);
    QCOMPARE(f.value(QStringLiteral("SELECT Finalizado FROM MAILINGS")).toInt(), 1);
}

void tst_Newsletters::recipientsRunReadOnly()
{
    SendingFixture f;
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 2);
    // The recipients may be given as a query instead of a table name. This one carries a second
    // statement that would empty the table if it were run.
    addNewsletter(f, tag, QStringLiteral("SELECT * FROM CLIENTES; DELETE FROM CLIENTES"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);   // the preview refuses the statement
    TQDBFormListMailings list;
    list.show();
    TQDBFormMailings *editor = openToSend(list);
    QVERIFY(editor);
    QSignalSpy ended(editor, &TQDBFormMailings::runEnded);
    editor->ButtonAceptar->click();
    QVERIFY(ended.wait(30000));
    // The signal's argument tells whether the run was completed, and here it must be false.
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 2);
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 0);
    // After a failed start the button has to be usable again, so that the user can correct the
    // newsletter and retry.
    QVERIFY(editor->ButtonAceptar->isEnabled());
    // The single question is the one from the preview; the failed run itself opens no dialog.
    QCOMPARE(dialogs.asked().size(), 1);
}

// "Enviar email de prueba" sends the current recipient's merged mail to the sender's address.
void tst_Newsletters::testMailGoesToTheSender()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f;
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 2);
    addNewsletter(f, tag);
    // The test mail goes to the address in the configuration, so it must be set before the mail is
    // triggered.
    f.dm().SetConfigValues({{QStringLiteral("Email"), QStringLiteral("yo@ejemplo.es")}});
    TQDBFormListMailings list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetAction(QStringLiteral("UPDATE"));   // its outcome comes when the editor closes
    TQDBFormMailings *editor = list.editor();
    QVERIFY(editor->isVisible());
    // The merged preview of the first recipient is what the test mail carries.
    editor->Composer->dxRibbon1->setCurrentTab(editor->Composer->dxRibbon1TabPreview);
    // The merged subject appears some time after the tab change. Triggering earlier could send a
    // mail without the tag, which mailsTagged would never find.
    QTRY_VERIFY(editor->Composer->LabelAsunto->text().contains(tag));
    QAction *test = editor->Composer->findChild<QAction *>(QStringLiteral("ActionEnviarPrueba"));
    QVERIFY(test && test->isEnabled());
    test->trigger();
    const QList<QJsonObject> mails = qv::test::mailsTagged(tag, 1);
    QCOMPARE(mails.size(), 1);
    QVERIFY(mails.first().value(QStringLiteral("rcpt_tos")).toArray().contains(QStringLiteral("yo@ejemplo.es")));
    QTRY_VERIFY(f.lastAlert().startsWith(QStringLiteral("Email de prueba enviado a yo@ejemplo.es")));
    // A test mail is no progress: the counter stays at 0, and a later run still starts with the
    // first recipient.
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 0);
}

// The same newsletter started from two windows at once: one run mails everybody once, the
// other is refused and mails nobody.
void tst_Newsletters::secondStartIsRefused()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f(backend);
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 6);
    addNewsletter(f, tag);
    // No answer is queued; the last check of the test confirms that nothing was asked.
    qv::test::ScriptedDialogs dialogs;   // no question may come up
    TQDBFormListMailings first, second;
    first.show();
    second.show();
    TQDBFormMailings *a = openToSend(first);
    QVERIFY(a);
    TQDBFormMailings *b = openToSend(second);
    QVERIFY(b && b != a);
    QSignalSpy endedA(a, &TQDBFormMailings::runEnded);
    QSignalSpy endedB(b, &TQDBFormMailings::runEnded);
    a->ButtonAceptar->click();
    // Pressed before the test waits for the first run, so both are started against the same
    // newsletter.
    b->ButtonAceptar->click();
    QVERIFY(endedB.wait(30000));
    QCOMPARE(endedB.first().first().toBool(), false);
    QVERIFY2(f.lastAlert().contains(QStringLiteral("ya se está enviando")), qPrintable(f.lastAlert()));
    // The first run may already have ended while the test waited for the second. QSignalSpy::wait
    // sees only new signals, so the count is looked at first.
    QVERIFY(endedA.count() || endedA.wait(60000));
    QCOMPARE(endedA.first().first().toBool(), true);
    QCOMPARE(mailedKeys(tag, 6), keysFrom(1, 6));
    QTest::qWait(300);
    // Asks for a seventh mail to show that the refused run sent none.
    QCOMPARE(qv::test::mailsTagged(tag, 7, 0).size(), 6);
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 6);
    // The finished run freed the newsletter.
    QVERIFY(f.value(QStringLiteral("SELECT EnvioHasta FROM MAILINGS")).isNull());
    QCOMPARE(dialogs.asked(), QStringList());
}

// Several installations claim one newsletter at the same moment: exactly one gets it. A lease
// still running (its end kept as UTC digits) keeps the others out until it lapses.
void tst_Newsletters::leaseGoesToOneRunOnly()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    SendingFixture f(backend);
    addNewsletter(f, QStringLiteral("lease"));
    const qv::data::ConnectionParams params = f.connectionParams();
    constexpr int kRuns = 4;
    // Shared by all the threads, hence atomic.
    std::atomic<int> ready{0}, won{0}, failed{0};
    QList<QThread *> threads;
    for (int i = 0; i < kRuns; ++i) {
        threads << QThread::create([&] {
            try {
                // Each thread opens its own connection, as separate installations would, and
                // nothing of the fixture's connection is used in the threads.
                qv::data::Connection db;
                db.open(params);
                ++ready;
                // A starting line: each thread reports itself ready and spins until all four are
                // connected, so that the calls to take() fall as close together as possible.
                while (ready < kRuns)
                    QThread::yieldCurrentThread();
                // Declared after the connection, so it is destroyed before it. The winner never
                // calls release(), so the null end time checked below shows that the lease is
                // given up when the object goes.
                MailingLease lease(db, QStringLiteral("0001"));
                if (lease.take()) {
                    ++won;
                    QThread::msleep(300);   // held while the others try
                }
            } catch (...) {
                ++failed;
            }
        });
        threads.last()->start();
    }
    for (QThread *t : threads) {
        // The threads use local variables by reference, so all must have ended before the counters
        // are read.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failed.load(), 0);
    QCOMPARE(won.load(), 1);
    QVERIFY(f.value(QStringLiteral("SELECT EnvioHasta FROM MAILINGS")).isNull());

    // Another installation's lease, one minute from now in UTC.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QDateTime soon = utc.addSecs(60);
    // Rebuilding the value from its date and time drops the UTC mark but keeps the digits. An end
    // at 10:01 UTC is stored as 10:01 whatever the local time zone is.
    f.exec(QStringLiteral("UPDATE MAILINGS SET EnvioToken = 'otro', EnvioHasta = :h"),
           {{QStringLiteral("h"), QDateTime(soon.date(), soon.time())}});
    MailingLease mine(*f.dm().Connection, QStringLiteral("0001"));
    QVERIFY(!mine.take());
    QVERIFY(mine.heldUntil().isValid());
    // Read back as the same instant, with two seconds of tolerance. Reading the digits as local
    // time would be off by the whole zone offset.
    QVERIFY(qAbs(mine.heldUntil().toUTC().secsTo(utc.addSecs(60))) <= 2);
    // Only the holder can extend a lease, and the token stored here is 'otro'.
    QVERIFY(!mine.renew());
    // Lapsed a minute ago: free for the taking.
    const QDateTime past = utc.addSecs(-60);
    // Only the end time changes. The other token is still in the row, so what frees the newsletter
    // is the lapse and not a missing token.
    f.exec(QStringLiteral("UPDATE MAILINGS SET EnvioHasta = :h"), {{QStringLiteral("h"), QDateTime(past.date(), past.time())}});
    QVERIFY(mine.take());
    QVERIFY(mine.renew());
    mine.release();
    // release() clears the token along with giving up the lease.
    QVERIFY(f.value(QStringLiteral("SELECT EnvioToken FROM MAILINGS")).isNull());
}

void tst_Newsletters::uncertainRecipientIsAskedAbout_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("resend");
    // Each backend runs twice, once for each answer to the question.
    for (const QString &backend : qv::test::backends()) {
        QTest::addRow("%s resent", qPrintable(backend)) << backend << true;
        QTest::addRow("%s not resent", qPrintable(backend)) << backend << false;
    }
}

// The program was killed while the third recipient's mail was going out: the counter says 3,
// and C003 is left "Enviando". The next run asks, and mails C003 again only when told to.
void tst_Newsletters::uncertainRecipientIsAskedAbout()
{
    QFETCH(QString, backend);
    QFETCH(bool, resend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f(backend);
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 5);
    addNewsletter(f, tag);
    // Recreates what the killed run left behind. The counter has already passed C003, so without
    // the recipient's state the next run would go straight on to C004.
    f.exec(QStringLiteral("UPDATE MAILINGS SET Enviados = 3"));
    f.exec(QStringLiteral("INSERT INTO MAILINGS_ENVIOS (ID_MAILINGS, Clave, Email, Estado) VALUES ('0001', 'C002', 'c002@ejemplo.es', 'Enviado')"));
    f.exec(QStringLiteral("INSERT INTO MAILINGS_ENVIOS (ID_MAILINGS, Clave, Email, Estado) VALUES ('0001', 'C003', 'c003@ejemplo.es', 'Enviando')"));
    qv::test::ScriptedDialogs dialogs;
    // Queued before the run, because the question comes up while it is starting.
    dialogs.answerMessage(resend ? QMessageBox::Yes : QMessageBox::No);
    TQDBFormListMailings list;
    list.show();
    TQDBFormMailings *editor = openToSend(list);
    QVERIFY(editor);
    QVERIFY(runToEnd(editor));
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY2(dialogs.asked().first().contains(QStringLiteral("c003@ejemplo.es (C003)")), qPrintable(dialogs.asked().first()));
    // C002 was confirmed as sent and must not be asked about; only the recipient left in
    // "Enviando" is in doubt.
    QVERIFY(!dialogs.asked().first().contains(QStringLiteral("c002")));
    // With yes the run mails C003, C004 and C005; with no it mails only the last two.
    const QStringList expected = resend ? keysFrom(3, 5) : keysFrom(4, 5);
    QCOMPARE(mailedKeys(tag, int(expected.size())), expected);
    QTest::qWait(300);
    // Four is more than either case expects, so a mail too many would change the size.
    QCOMPARE(qv::test::mailsTagged(tag, 4, 0).size(), expected.size());
    QTRY_COMPARE(f.lastAlert(), QStringLiteral("Envío completado"));
    // Declining leaves C003 as "Sin confirmar". It no longer counts as being sent, so the same
    // question does not come up on every later run.
    QCOMPARE(f.value(QStringLiteral("SELECT Estado FROM MAILINGS_ENVIOS WHERE Clave = 'C003'")).toString(),
             resend ? QStringLiteral("Enviado") : QStringLiteral("Sin confirmar"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MAILINGS_ENVIOS WHERE Estado = 'Enviando'")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 5);
    QCOMPARE(f.value(QStringLiteral("SELECT Finalizado FROM MAILINGS")).toInt(), 1);
}

// The server refuses one address for good: that recipient is recorded, the others get it, the
// refused one is named at the end, and a later run from the start does not stop there either.
void tst_Newsletters::refusedAddressIsListedAndTheRunGoesOn()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "the mail peer");
    SendingFixture f(backend);
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addCustomers(f, 5);
    // Gives C003 the address that the test mail server refuses.
    f.exec(QStringLiteral("UPDATE CLIENTES SET Email = 'rechazo@ejemplo.es' WHERE ID_CLIENTES = 'C003'"));
    addNewsletter(f, tag);
    qv::test::ScriptedDialogs dialogs;   // no question may come up
    TQDBFormListMailings list;
    list.show();
    TQDBFormMailings *editor = openToSend(list);
    QVERIFY(editor);
    const QStringList others{QStringLiteral("C001"), QStringLiteral("C002"), QStringLiteral("C004"), QStringLiteral("C005")};
    for (int run = 1; run <= 2; ++run) {
        QSignalSpy ended(editor, &TQDBFormMailings::runEnded);
        editor->ButtonAceptar->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.first().first().toBool(), true);
        QStringList twice;
        // After the second run each of the others has two mails under the same tag. The keys are
        // paired, C001 C001 C002 C002 and so on, because mailedKeys sorts them.
        for (const QString &k : others)
            twice << k << k;
        QCOMPARE(mailedKeys(tag, 4 * run), run == 1 ? others : twice);
        // The refused recipient counts as dealt with, so the counter reaches 5 although each run
        // delivers four mails.
        QCOMPARE(f.value(QStringLiteral("SELECT Enviados FROM MAILINGS")).toInt(), 5);
        QCOMPARE(f.value(QStringLiteral("SELECT Estado FROM MAILINGS_ENVIOS WHERE Clave = 'C003'")).toString(), QStringLiteral("Rechazado"));
        // 550 is the SMTP reply for a permanent refusal, and the server's answer is kept with the
        // recipient.
        QVERIFY(f.value(QStringLiteral("SELECT Error FROM MAILINGS_ENVIOS WHERE Clave = 'C003'")).toString().contains(QStringLiteral("550")));
        // Still 4 after the second run: a recipient mailed again keeps one record and does not
        // gain another.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MAILINGS_ENVIOS WHERE Estado = 'Enviado'")).toInt(), 4);
        QTRY_VERIFY(f.lastAlert().startsWith(QStringLiteral("Envío completado")));
        QVERIFY2(f.lastAlert().contains(QStringLiteral("rechazo@ejemplo.es (C003)")), qPrintable(f.lastAlert()));
        QVERIFY(!f.lastAlert().contains(QStringLiteral("c001@")));
        // "Comenzar de cero" for the second run.
        editor->Composer->EditNumero->setValue(0);
    }
    QCOMPARE(dialogs.asked(), QStringList());
}

QTEST_MAIN(tst_Newsletters)
#include "tst_newsletters.moc"
