/*
 * Drives the periodic invoice run, qAutomaticInvoices(), on a fixture database whose server clock
 * is pinned, so due dates do not depend on the day the tests run. A test adds templates to
 * INGRESOS_PROGRAMADOS, sets the clock, scripts a message box answer where the run is expected to
 * ask, and starts the run. The outcome is then read back with SQL: invoices, register records, the
 * template's next date and the lease in CONFIGURACION.GenerandoDocumentos. Clock and answers must
 * be in place before the run starts.
 */
#include "documentstestkit.h"

#include "core/services/documentseries.h"
#include "platform/data/connection.h"
#include "platform/ui/alertwindow.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QTest>

using qv::test::FormsFixture;

namespace {

// A template issued every month on `day`, next due on `next`, with two lines.
void addTemplate(FormsFixture &f, const QString &key, const QDate &next, int day)
{
    // The lines come to 2 × 50 + 1 × 10 = 110, and the TOTAL of 133.1 set below is that plus 21 %.
    qv::test::addDocument(f, QStringLiteral("INGRESOS_PROGRAMADOS"), key, {{1, 2, 50}, {2, 1, 10}}, next);
    QString flags;
    for (const QString &month : qv::documents::monthColumns())
        flags += QStringLiteral(", ") + month + QStringLiteral(" = :si");
    // The month flags are spliced in right after the amount, giving "TOTAL = 133.1, <month> = :si,
    // ...". One bound value, :si, serves all the month columns.
    f.exec(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET DiaEmision = :d, TOTAL = 133.1%1 WHERE ID_INGRESOS_PROGRAMADOS = :k")
               .arg(flags),
           {{QStringLiteral("d"), day}, {QStringLiteral("si"), true}, {QStringLiteral("k"), key}});
}

// The clock returns the same instant however long the run takes. A second call moves it, which the
// lease test uses to let a lease lapse.
void serverAt(FormsFixture &f, const QDateTime &now)
{
    f.db().setServerClock([now] { return now; });
}

// Drops the time of day, so a date column compares equal whether the backend hands back a date or
// a date with time.
QDate dateOf(FormsFixture &f, const QString &sql)
{
    return f.value(sql).toDate();
}

// Counts the alert windows shown while it lives.
class AlertShows : public QObject
{
public:
    // Installed on the application object, the filter sees events for widgets it has no pointer
    // to, so qApp must already exist.
    AlertShows() { qApp->installEventFilter(this); }
    ~AlertShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets receive Show events too; the cast keeps them out of the count.
        if (event->type() == QEvent::Show && qobject_cast<qv::ui::AlertWindow *>(watched))
            ++count;
        // Returning false lets the event go on to its receiver, so counting does not change what
        // is shown.
        return false;
    }
};

} // namespace

// Tests with a _data twin run once per backend row; the others open SQLite directly.
class tst_AutomaticInvoices : public QObject
{
    Q_OBJECT
private slots:
    void missedMonthsAreIssuedOnePerPeriod_data() { qv::test::addBackendRows(); }
    void missedMonthsAreIssuedOnePerPeriod();
    void lastDayOfALeapFebruary();
    void errorOnTheThirdKeepsTheFirstTwo_data() { qv::test::addBackendRows(); }
    void errorOnTheThirdKeepsTheFirstTwo();
    void leaseHeldElsewhereRunsNothing_data() { qv::test::addBackendRows(); }
    void leaseHeldElsewhereRunsNothing();
    void nothingDueTakesAndReleasesTheLease();
    void draftsGetNoRecord();
    void templatesTooFarBehindAreReported();
};

// The template is due on 15 January and the clock stands at 15 March, so three periods are owed:
// January, February and March.
void tst_AutomaticInvoices::missedMonthsAreIssuedOnePerPeriod()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // The series are separated by line breaks. The template key 26AB00001 must be read as series
    // AB although A also fits its start, which is why the invoices are expected as 26FAB00001 and
    // onwards.
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nAB")}});
    serverAt(f, QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    addTemplate(f, QStringLiteral("26AB00001"), QDate(2026, 1, 15), 15);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    // Created just before the run, so alerts raised while the fixture was being set up are not
    // counted.
    AlertShows alerts;
    f.dm().qAutomaticInvoices();
    // The progress alert is laid out when the run starts, not again for each invoice.
    QCOMPARE(alerts.count, 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 3);
    const QStringList numbers = {QStringLiteral("26FAB00001"), QStringLiteral("26FAB00002"), QStringLiteral("26FAB00003")};
    // Late invoices keep the day they were due as operation date. March is issued on its own day,
    // so its column is null, which toDate() turns into an invalid date equal to QDate().
    const QList<QDate> operations = {QDate(2026, 1, 15), QDate(2026, 2, 15), QDate()};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap k{{QStringLiteral("k"), numbers.at(i)}};
        QCOMPARE(f.value(QStringLiteral("SELECT Fecha FROM INGRESOS WHERE ID_INGRESOS = :k"), k).toDate(), QDate(2026, 3, 15));
        QCOMPARE(f.value(QStringLiteral("SELECT FechaOperacion FROM INGRESOS WHERE ID_INGRESOS = :k"), k).toDate(), operations.at(i));
        QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), numbers.at(i), QStringLiteral("Cantidad")),
                 (QList<double>{2, 1}));
    }
    QCOMPARE(f.value(QStringLiteral("SELECT TOTAL FROM INGRESOS WHERE ID_INGRESOS = '26FAB00003'")).toDouble(), 133.1);
    // Three periods were issued, so the template moved from 15 January to 15 April.
    QCOMPARE(dateOf(f, QStringLiteral("SELECT Fecha FROM INGRESOS_PROGRAMADOS")), QDate(2026, 4, 15));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 3);
    // A null lease means that the run gave it back.
    QVERIFY(f.value(QStringLiteral("SELECT GenerandoDocumentos FROM CONFIGURACION")).isNull());
    QCOMPARE(f.dm().logs.size(), 1);
    QCOMPARE(f.dm().logs.first().oper, QStringLiteral("Facturas periódicas"));
    QCOMPARE(f.dm().logs.first().text, QStringLiteral("Se han realizado 3 facturas."));
    QCOMPARE(f.dm().logs.first().masterRows, 3);
    QCOMPARE(f.dm().logs.first().detailRows, 6); // the three invoices' lines
    QCOMPARE(dialogs.asked().size(), 1);
    // The first invoice is submitted at once, the next ones wait for the interval; one more at the end.
    QCOMPARE(f.dm().submissions, 2);
}

// A template for day 31 has to fall back to the last day of a shorter month: after 31 January 2028
// comes 29 February. No series is configured here, so the number is 28F00001 with nothing between
// F and the digits.
void tst_AutomaticInvoices::lastDayOfALeapFebruary()
{
    FormsFixture f(QStringLiteral("sqlite"));
    serverAt(f, QDateTime(QDate(2028, 1, 31), QTime(9, 0)));
    addTemplate(f, QStringLiteral("0001"), QDate(2028, 1, 31), 31);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    f.dm().qAutomaticInvoices();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS")).toString(), QStringLiteral("28F00001"));
    QVERIFY(f.value(QStringLiteral("SELECT FechaOperacion FROM INGRESOS")).isNull());
    QCOMPARE(dateOf(f, QStringLiteral("SELECT Fecha FROM INGRESOS_PROGRAMADOS")), QDate(2028, 2, 29));
}

void tst_AutomaticInvoices::errorOnTheThirdKeepsTheFirstTwo()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // The register must be on, because it is making the record that fails for the third template.
    f.switchRegisterOn();
    serverAt(f, QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    for (int i = 1; i <= 5; ++i)
        addTemplate(f, QStringLiteral("000%1").arg(i), QDate(2026, 5, 4), 4);
    // A country the register does not know: the third invoice's record cannot be made.
    f.exec(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET Pais = 'Atlántida' WHERE ID_INGRESOS_PROGRAMADOS = '0003'"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    f.dm().qAutomaticInvoices();
    // Two, not four: the run stops at the failing template and does not go on to 0004 and 0005.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 2);
    // Two lines for each of the two invoices, so the failed third one left no stray lines behind.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 4);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 2);
    QVERIFY2(f.lastAlert().startsWith(QStringLiteral("Error generando factura periódica 0003: ")), qPrintable(f.lastAlert()));
    // The third template keeps its date: its work was rolled back.
    QCOMPARE(dateOf(f, QStringLiteral("SELECT Fecha FROM INGRESOS_PROGRAMADOS WHERE ID_INGRESOS_PROGRAMADOS = '0003'")),
             QDate(2026, 5, 4));
    QCOMPARE(dateOf(f, QStringLiteral("SELECT Fecha FROM INGRESOS_PROGRAMADOS WHERE ID_INGRESOS_PROGRAMADOS = '0002'")),
             QDate(2026, 6, 4));
    // The lease is given back after an error too; otherwise the next run would have to wait for it
    // to lapse.
    QVERIFY(f.value(QStringLiteral("SELECT GenerandoDocumentos FROM CONFIGURACION")).isNull());
    QCOMPARE(f.dm().logs.size(), 1);
    QCOMPARE(f.dm().logs.first().text, QStringLiteral("Se han realizado 2 facturas."));
}

void tst_AutomaticInvoices::leaseHeldElsewhereRunsNothing()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    const QDateTime now(QDate(2026, 5, 4), QTime(8, 0));
    serverAt(f, now);
    addTemplate(f, QStringLiteral("0001"), QDate(2026, 5, 4), 4);
    // The column holds the time until which the lease is valid. At 8:00 it runs to 8:10 and blocks
    // the run; at 8:20, set further down, it has lapsed.
    const QDateTime held = now.addSecs(600);
    f.exec(QStringLiteral("UPDATE CONFIGURACION SET GenerandoDocumentos = :h"), {{QStringLiteral("h"), held}});
    f.dm().qAutomaticInvoices();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    QCOMPARE(f.lastAlert(), QStringLiteral("Generando facturas periódicas."));
    // The refused run must neither extend nor clear a lease that belongs to someone else.
    QCOMPARE(f.value(QStringLiteral("SELECT GenerandoDocumentos FROM CONFIGURACION")).toDateTime(), held);
    QVERIFY(f.dm().logs.isEmpty());
    // A lease that has lapsed is taken over.
    serverAt(f, now.addSecs(1200));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    f.dm().qAutomaticInvoices();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 1);
}

void tst_AutomaticInvoices::nothingDueTakesAndReleasesTheLease()
{
    FormsFixture f(QStringLiteral("sqlite"));
    serverAt(f, QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    // Due on 5 May with the clock at 4 May: one day early is enough for nothing to be issued,
    // alerted or logged.
    addTemplate(f, QStringLiteral("0001"), QDate(2026, 5, 5), 5);
    f.dm().qAutomaticInvoices();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    QVERIFY(f.value(QStringLiteral("SELECT GenerandoDocumentos FROM CONFIGURACION")).isNull());
    QCOMPARE(f.alertCount(), 0);
    QVERIFY(f.dm().logs.isEmpty());
}

void tst_AutomaticInvoices::draftsGetNoRecord()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // With the register on, the zero RF count below is due to the invoices being drafts.
    f.switchRegisterOn();
    f.setConfig({{QStringLiteral("GenerarBorrador"), true}, {QStringLiteral("Series"), QStringLiteral("A")}});
    serverAt(f, QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    addTemplate(f, QStringLiteral("26A00001"), QDate(2026, 3, 4), 4);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    f.dm().qAutomaticInvoices();
    // Due since 4 March with the clock at 4 May, so three drafts; the next check makes sure their
    // provisional keys differ.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS LIKE 'BorrA-%'")).toInt(), 3);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(DISTINCT ID_INGRESOS) FROM INGRESOS")).toInt(), 3);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 0);
}

void tst_AutomaticInvoices::templatesTooFarBehindAreReported()
{
    FormsFixture f(QStringLiteral("sqlite"));
    serverAt(f, QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    // From 1 December to 4 May six periods are owed. None is issued, not even the oldest, and the
    // alert names the template; the three owed periods of the tests above are still caught up.
    addTemplate(f, QStringLiteral("0007"), QDate(2025, 12, 1), 1);
    f.dm().qAutomaticInvoices();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    QVERIFY2(f.lastAlert().contains(QStringLiteral("0007")), qPrintable(f.lastAlert()));
}

// The application object is made before the test object, as AlertShows needs. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_AutomaticInvoices)
#include "tst_automaticinvoices.moc"
