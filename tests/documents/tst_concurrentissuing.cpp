// Two installations at work on one database, as two programs (two processes), several rounds,
// on a SQLite file and on PostgreSQL: numbers, register chains and installation numbers.
#include "documentstestkit.h"

#include "../taxregister/taxregistertestutil.h"
#include "core/services/documentseries.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "support/scripteddialogs.h"
#include "support/workerprocesses.h"
#include "taxregister/aeatformat.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

using qv::test::DataBackend;
using qv::test::FormsFixture;
using qv::test::WorkerProcesses;

namespace {

// The rounds of a test share one database, so expected counts grow with the round and numbering
// has to carry on from where the last round ended.
constexpr int kRounds = 3;
constexpr int kWorkerTimeoutMs = 240000;
// Sets the invoices of the scheduled run apart from those of issueWorker(), which carry another
// customer name, so they can be counted separately.
const QString kTemplateName = QStringLiteral("Cliente Programado");

// Worker: an installation (data folder `folder`) issuing `count` sales invoices in the series
// text `serie`, each numbered, written and registered in one transaction as a save does, with
// a pause of `pause` ms after each.
int issueWorker(const QStringList &a)
{
    // Arguments come by position: backend, location, folder, series, count and an optional pause.
    // at() requires its argument to be there, while value(5) yields an empty text when the pause
    // is left out, which toInt() turns into 0.
    const QString &backend = a.at(0), &location = a.at(1), &folder = a.at(2), &serie = a.at(3);
    const int count = a.at(4).toInt();
    const int pause = a.value(5).toInt();
    qv::test::RecordingDataModule dm;
    qv::test::openDataModule(dm, folder, DataBackend::paramsOf(backend, location));
    qv::data::Connection &db = *dm.Connection;
    // What the first save reads once (catalogue, configuration) is read before the start, so
    // both workers issue at once from the first invoice on.
    dm.GetInvoicingID(QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), serie, dm.GetServerDate());
    dm.qVeriFactu->VeriFactuActivado();
    // Reported once the setup is over, so opening the database does not use up the time in which
    // the two workers are meant to collide.
    qv::test::workerReady();
    for (int i = 0; i < count; ++i) {
        // No pause before the first invoice, so the workers still start together.
        if (i > 0 && pause > 0)
            QThread::msleep(pause);
        // A failure is passed on as an "error" line and the loop goes on with the next invoice.
        // The process still ends with 0, so the parent has to look at the error lines and not just
        // at the exit code.
        try {
            // Number, invoice and register record share one transaction. If they were committed
            // separately, another process could come in between taking the number and using it, or
            // an invoice could remain without its record.
            qv::data::Transaction t(db);
            const QString number = dm.GetInvoicingID(QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), serie,
                                                     dm.GetServerDate());
            db.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Fecha, Nombre, NIF, Pais, BaseImponible1, IVA1, "
                                      "TotalIVA1, TOTAL) VALUES (:k, :f, 'Cliente Nacional SA', 'A12345674', 'España', 100, "
                                      "21, 21, 121)"),
                       {{QStringLiteral("k"), number}, {QStringLiteral("f"), dm.GetServerDate()}});
            // The record is made from the row as read back inside the same transaction, so it
            // describes the stored values and not the ones passed in.
            qv::data::Query invoice(&db);
            invoice.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :k"));
            invoice.setParam(QStringLiteral("k"), number);
            invoice.open();
            dm.qVeriFactu->GenerarRegistro(verifactu::DataSetDocumento(invoice), false, QString(), QString(), 0);
            t.commit();
            // Said after the commit, so the "numero" lines the parent counts stand for invoices
            // that are really stored.
            qv::test::workerSays(QStringLiteral("numero"), number);
        } catch (const std::exception &e) {
            qv::test::workerSays(QStringLiteral("error"), TDataModuleMain::ErrorMessage(e));
        }
    }
    dm.Connection->close();
    return 0;
}

// Worker: the scheduled-invoice run of an installation.
int runWorker(const QStringList &a)
{
    qv::test::RecordingDataModule dm;
    qv::test::openDataModule(dm, a.at(2), DataBackend::paramsOf(a.at(0), a.at(1)));
    // Nobody can answer a message box in a worker process; without a scripted answer the run could
    // wait there until the timeout.
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    qv::test::workerReady();
    dm.qAutomaticInvoices();
    // Sent whether or not the run failed; the parent decides by looking for "Error" in the text.
    qv::test::workerSays(QStringLiteral("alerta"), qv::test::lastAlertOf(dm));
    dm.Connection->close();
    return 0;
}

// Worker: a tax-register engine started on data folder `folder` at the local time given in
// seconds: the installation number it takes.
int installationWorker(const QStringList &a)
{
    qv::data::Connection db;
    db.open(DataBackend::paramsOf(a.at(0), a.at(1)));
    qv::test::MapaConfiguracion config;
    // The NIF becomes the start of the installation number, which the tests expect as B12345674QVE
    // and so on.
    config.values = {{QStringLiteral("NIF"), QStringLiteral("B12345674")}, {QStringLiteral("Nombre"), QStringLiteral("Empresa")}};
    qv::test::CertificadoPrueba cert;
    verifactu::Entorno entorno;
    // The seconds are read as UTC and then rebuilt as a local date and time, so the engine sees
    // the same wall clock in any time zone: 1767225600 gives midnight on 1 January 2026. Workers
    // given the same value therefore appear to start in the same second.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(a.at(3).toLongLong(), Qt::UTC);
    entorno.horaLocal = [local] { return QDateTime(local.date(), local.time()); };
    // Messages of the engine go to the parent, which expects none.
    entorno.mostrarMensaje = [](const QString &text) { qv::test::workerSays(QStringLiteral("mensaje"), text); };
    // Reported before the engine exists, because its constructor is what takes the installation
    // number, and that is the step meant to happen in two processes at once.
    qv::test::workerReady();
    TQVeriFactu engine(QStringLiteral("QV"), QStringLiteral("Quorvel"), QStringLiteral("1"), &cert, &config, a.at(2), db, entorno);
    qv::test::workerSays(QStringLiteral("instalacion"), engine.pSistemaInformatico->NumeroInstalacion);
    db.close();
    return 0;
}

// Picks the worker by the first argument and passes on the rest, so index 0 of a worker's list is
// the backend. An unknown kind ends the process with 2.
int worker(const QStringList &arguments)
{
    const QString kind = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (kind == QLatin1String("issue"))
        return issueWorker(rest);
    if (kind == QLatin1String("run"))
        return runWorker(rest);
    if (kind == QLatin1String("installation"))
        return installationWorker(rest);
    return 2;
}

// Makes a data folder with a cfg.ini, which stays empty when no key is given, as for an
// installation that has no number yet. QTemporaryDir deletes its folder when destroyed, so the
// caller must hold `keep` until the workers are done and the file has been read.
QString newDataFolder(QList<std::shared_ptr<QTemporaryDir>> &keep, const QString &key = {})
{
    auto dir = std::make_shared<QTemporaryDir>();
    keep << dir;
    QFile cfg(dir->filePath(QStringLiteral("cfg.ini")));
    cfg.open(QIODevice::WriteOnly);
    if (!key.isEmpty())
        cfg.write(QStringLiteral("[Server]\r\nInstalacion=%1\r\n").arg(key).toUtf8());
    // Closed before the path is handed out, so a worker finds the complete text on disk.
    cfg.close();
    return dir->path();
}

// Reads back the key a worker left in cfg.ini, or an empty text if there is none. Skipping 12
// characters passes over "Instalacion=", and trimming removes the "\r" that splitting at "\n"
// leaves behind.
QString cfgKey(const QString &folder)
{
    QFile cfg(QDir(folder).filePath(QStringLiteral("cfg.ini")));
    cfg.open(QIODevice::ReadOnly);
    for (const QByteArray &line : cfg.readAll().split('\n'))
        if (line.startsWith("Instalacion="))
            return QString::fromUtf8(line.mid(12)).trimmed();
    return {};
}

// What is wrong with the register chains: per installation, each record must name the one
// before it (number and fingerprint) and its own fingerprint must be that of its stored values.
QStringList chainProblems(qv::data::Connection &db)
{
    qv::data::Query q(&db);
    // Record order is taken from ID_RF, and the chain check depends on it: sorted in another way,
    // intact chains would be reported as broken.
    q.setSQL(QStringLiteral("SELECT * FROM RF ORDER BY ID_RF"));
    q.open();
    QStringList problems;
    QHash<QString, std::pair<QString, QString>> last;   // installation -> number, fingerprint
    for (q.first(); !q.eof(); q.next()) {
        const QString id = q.value(QStringLiteral("ID_RF")).toString();
        const QString inst = q.value(QStringLiteral("SISoftwareInstalacion")).toString();
        // For the first record of an installation this is a pair of empty texts, so that record
        // must name no predecessor; a null column compares equal to an empty text here.
        const auto previous = last.value(inst);
        if (q.value(QStringLiteral("EncaHuella")).toString() != previous.second
            || q.value(QStringLiteral("EncaNumSerieFactura")).toString() != previous.first)
            problems << QStringLiteral("record %1 (%2) does not follow %3").arg(id, q.value(QStringLiteral("NumSerieFactura")).toString(),
                                                                              previous.first);
        // The fingerprint is computed again from the stored columns. Dates and amounts must go
        // through the same AEAT formatting as when the record was made, since a single different
        // character changes the result.
        verifactu::HuellaRegistroAlta huella;
        huella.IDEmisorFactura = q.value(QStringLiteral("NIFEmisor")).toString();
        huella.NumSerieFactura = q.value(QStringLiteral("NumSerieFactura")).toString();
        huella.FechaExpedicionFactura = verifactu::FechaAEAT(verifactu::HoraMuro(q.value(QStringLiteral("FechaExpedicionFactura"))).date());
        huella.TipoFactura = q.value(QStringLiteral("TipoFactura")).toString();
        huella.CuotaTotal = verifactu::ImporteAEAT(verifactu::DiezMilesimas(q.value(QStringLiteral("CuotaTotal")).toDouble()));
        huella.ImporteTotal = verifactu::ImporteAEAT(verifactu::DiezMilesimas(q.value(QStringLiteral("ImporteTotal")).toDouble()));
        // This field takes the fingerprint of the previous record, which is part of the input; the
        // record's own one is what huella() returns below.
        huella.Huella = q.value(QStringLiteral("EncaHuella")).toString();
        huella.FechaHoraHusoGenRegistro = verifactu::FechaHoraHusoGenRegistro(
            verifactu::HoraMuro(q.value(QStringLiteral("FechaGeneracion"))), q.value(QStringLiteral("HusoGeneracion")).toString());
        if (huella.huella() != q.value(QStringLiteral("Huella")).toString())
            problems << QStringLiteral("record %1: fingerprint does not match its values").arg(id);
        // Remembers what the record says of itself, even if it was found wrong. The next one is
        // compared with this record, so one break gives one message and not one for each record
        // after it.
        last[inst] = {huella.NumSerieFactura, q.value(QStringLiteral("Huella")).toString()};
    }
    return problems;
}

// The numbers of `serie` (a line of `lines`) in INGRESOS, read by the series they belong to.
QSet<QString> numbersOf(FormsFixture &f, const QString &serie, const QStringList &lines)
{
    qv::data::Query q(&f.db());
    q.setSQL(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS"));
    q.open();
    QSet<QString> found;
    for (q.first(); !q.eof(); q.next()) {
        const QString key = q.value(QStringLiteral("ID_INGRESOS")).toString();
        // The series is worked out from the key with the full list of lines at hand, since a
        // prefix is not enough: 26FA100001 starts with 26FA but is number 00001 of series A1. Nor
        // would SQL LIKE do on SQLite, where it takes A and a as equal.
        if (qv::documents::serieOfKey(key, lines, {QStringLiteral("F")}) == serie)
            found << key;
    }
    return found;
}

// The full run of numbers from 1, padded to five digits: prefix 26FA and count 2 give 26FA00001
// and 26FA00002. Compared as a set with numbersOf(), it reveals gaps as well as numbers that
// should not be there.
QSet<QString> expectedNumbers(const QString &prefix, int count)
{
    QSet<QString> numbers;
    for (int n = 1; n <= count; ++n)
        numbers << prefix + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
    return numbers;
}

QString yearOf(FormsFixture &f)
{
    // The year comes from the database server's clock, the one the numbers are issued by, and is
    // cut to two digits: 2026 gives "26".
    return QString::number(f.db().serverNow().date().year()).mid(2);
}

void addTemplates(FormsFixture &f, int count)
{
    const QDate today = f.db().serverNow().date();
    QString flags;
    // Builds a list of column names. The INSERT below has twelve :m after the issue day, so
    // monthColumns() must yield twelve names.
    for (const QString &month : qv::documents::monthColumns())
        flags += QStringLiteral(", ") + month;
    qv::data::Transaction t(f.db());
    for (int i = 1; i <= count; ++i) {
        // Template keys are numbers of their series, which the run reads out of them.
        const QString key = yearOf(f) + QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
        // Issue day and next date are both taken from today, so the template is due at once with
        // one period. The amounts agree with its line: 50 plus 21 % is 60.5.
        f.exec(QStringLiteral("INSERT INTO INGRESOS_PROGRAMADOS (ID_INGRESOS_PROGRAMADOS, Fecha, Nombre, NIF, Pais, "
                              "BaseImponible1, IVA1, TotalIVA1, TOTAL, DiaEmision%1) VALUES (:k, :f, :n, 'A12345674', 'España', "
                              "50, 21, 10.5, 60.5, :d, :m, :m, :m, :m, :m, :m, :m, :m, :m, :m, :m, :m)")
                   .arg(flags),
               {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(today, QTime(0, 0))}, {QStringLiteral("n"), kTemplateName},
                {QStringLiteral("d"), today.day()}, {QStringLiteral("m"), true}});
        f.exec(QStringLiteral("INSERT INTO INGRESOS_PROGRAMADOS_DATOS (ID_INGRESOS_PROGRAMADOS, Posicion, ID_PRODUCTOS, Descripcion, "
                              "Cantidad, Precio, Descuento, IVA, Importe) VALUES (:k, 1, 'P1', 'Servicio mensual', 1, 50, 0, 21, 50)"),
               {{QStringLiteral("k"), key}});
    }
    // The templates become visible to other connections together, before a worker is started.
    t.commit();
}

} // namespace

class tst_ConcurrentIssuing : public QObject
{
    Q_OBJECT
private slots:
    void chainStaysOneLine_data() { qv::test::addBackendRows(); }
    void chainStaysOneLine();
    void installationNumbersDiffer_data() { qv::test::addBackendRows(); }
    void installationNumbersDiffer();
    void seriesKeepTheirOwnNumbers_data();
    void seriesKeepTheirOwnNumbers();
    void scheduledRunNumbersUnderTheSeriesHold_data() { qv::test::addBackendRows(); }
    void scheduledRunNumbersUnderTheSeriesHold();
};

// Two programs of one installation (one data folder opened twice) issuing at once in series A
// and B: every record chains to the one written before it, and the whole chain verifies.
void tst_ConcurrentIssuing::chainStaysOneLine()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nB")}});
    QList<std::shared_ptr<QTemporaryDir>> folders;
    // Both workers get this same folder with a key already in it, so they act as one installation
    // and write to one chain.
    const QString folder = newDataFolder(folders, QStringLiteral("E1700000000"));
    for (int round = 1; round <= kRounds; ++round) {
        WorkerProcesses workers;
        // The series text is the letter F followed by the line from the configuration. Different
        // series do not compete for numbers, but they still share the register chain.
        for (const QString &serie : {QStringLiteral("FA"), QStringLiteral("FB")})
            workers.add({QStringLiteral("issue"), backend, f.backend().location(), folder, serie, QStringLiteral("40")});
        QString failure;
        QVERIFY2(workers.run(kWorkerTimeoutMs, &failure), qPrintable(failure));
        for (int w = 0; w < 2; ++w) {
            QVERIFY2(workers.lines(w, QStringLiteral("error")).isEmpty(), qPrintable(workers.output(w)));
            // Together with the absence of errors this shows that neither worker lost an invoice
            // while waiting for the other.
            QCOMPARE(workers.lines(w, QStringLiteral("numero")).size(), 40);
        }
        // Checks the records of the earlier rounds again too, including the link from one round's
        // last record to the next round's first.
        const QStringList problems = chainProblems(f.db());
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + problems.join(QStringLiteral("; "))));
        // Two workers with 40 invoices each: 80 records after round one, 240 after round three.
        // The name in the query is NIF, "QV" and the key from cfg.ini, so a record under another
        // installation number would make the count fall short.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF WHERE SISoftwareInstalacion = 'B12345674QVE1700000000'")).toInt(),
                 80 * round);
    }
}

// Installations first started in the same second get numbers of their own; two programs started
// at once on one data folder are one installation with one number; a number in use is kept.
void tst_ConcurrentIssuing::installationNumbersDiffer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    QList<std::shared_ptr<QTemporaryDir>> folders;
    // The same second is used for all workers in all rounds, so a number made from the time alone
    // would be repeated.
    const QString second = QStringLiteral("1767225600");
    QSet<QString> numbers;
    for (int round = 1; round <= kRounds; ++round) {
        // Three folders for four workers: the shared one is passed twice, at positions 2 and 3.
        const QString a = newDataFolder(folders), b = newDataFolder(folders), shared = newDataFolder(folders);
        WorkerProcesses workers;
        for (const QString &folder : {a, b, shared, shared})
            workers.add({QStringLiteral("installation"), backend, f.backend().location(), folder, second});
        QString failure;
        QVERIFY2(workers.run(kWorkerTimeoutMs, &failure), qPrintable(failure));
        QStringList got;
        for (int w = 0; w < 4; ++w) {
            QVERIFY2(workers.lines(w, QStringLiteral("mensaje")).isEmpty(), qPrintable(workers.output(w)));
            // If a worker said nothing, value(0) is an empty text and the check that follows fails
            // with that worker's output.
            got << workers.lines(w, QStringLiteral("instalacion")).value(0);
            QVERIFY2(got.last().startsWith(QStringLiteral("B12345674QVE")), qPrintable(workers.output(w)));
        }
        QCOMPARE(got.at(2), got.at(3));
        // Four answers but three different numbers, since the two programs on the shared folder
        // must agree.
        QCOMPARE(QSet<QString>(got.cbegin(), got.cend()).size(), 3);
        // The key written to cfg.ini must be the one in the number the engine reported; otherwise
        // the installation would come up with another number at its next start.
        QCOMPARE(QStringLiteral("B12345674QV") + cfgKey(a), got.at(0));
        QCOMPARE(QStringLiteral("B12345674QV") + cfgKey(b), got.at(1));
        QCOMPARE(QStringLiteral("B12345674QV") + cfgKey(shared), got.at(2));
        // Stops at 3 because the fourth answer equals the third and would be found in the set as a
        // repeat. The set spans the rounds, so numbers from earlier rounds may not come back
        // either.
        for (int w = 0; w < 3; ++w) {
            QVERIFY2(!numbers.contains(got.at(w)), qPrintable(got.at(w)));
            numbers << got.at(w);
        }
    }
    // A number in use before stays, whatever another installation took meanwhile.
    const QString kept = newDataFolder(folders, QStringLiteral("E") + second);
    WorkerProcesses workers;
    workers.add({QStringLiteral("installation"), backend, f.backend().location(), kept, second});
    QString failure;
    QVERIFY2(workers.run(kWorkerTimeoutMs, &failure), qPrintable(failure));
    QCOMPARE(workers.lines(0, QStringLiteral("instalacion")).value(0), QStringLiteral("B12345674QVE") + second);
    // The file is unchanged as well, so the number is kept for later starts and not just for this
    // one.
    QCOMPARE(cfgKey(kept), QStringLiteral("E") + second);
}

void tst_ConcurrentIssuing::seriesKeepTheirOwnNumbers_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    for (const QString &backend : qv::test::backends()) {
        // The lambda returns a pointer because a plain auto return type would drop the reference
        // that newRow() gives and try to copy the row.
        const auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        *row("A and A1") << backend << "A" << "A1";
        *row("1 and 10") << backend << "1" << "10";
        *row("A and a") << backend << "A" << "a";
    }
}

// Two programs issuing at once in two series whose numbers look alike: each series gets every
// one of its own numbers, in order, and none of the other's.
void tst_ConcurrentIssuing::seriesKeepTheirOwnNumbers()
{
    QFETCH(QString, backend);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // The same list is stored as configuration and used by numbersOf(), so keys are read with the
    // series they were issued under.
    const QStringList lines{first, second};
    f.setConfig({{QStringLiteral("Series"), lines.join(QLatin1Char('\n'))}});
    QList<std::shared_ptr<QTemporaryDir>> folders;
    // Two folders without a key, so these are two installations with a chain each, and numbering
    // is the one thing they have in common.
    const QString folderA = newDataFolder(folders), folderB = newDataFolder(folders);
    const QString yy = yearOf(f);
    for (int round = 1; round <= kRounds; ++round) {
        WorkerProcesses workers;
        workers.add({QStringLiteral("issue"), backend, f.backend().location(), folderA, QStringLiteral("F") + first, QStringLiteral("25")});
        workers.add({QStringLiteral("issue"), backend, f.backend().location(), folderB, QStringLiteral("F") + second, QStringLiteral("25")});
        QString failure;
        QVERIFY2(workers.run(kWorkerTimeoutMs, &failure), qPrintable(failure));
        for (int w = 0; w < 2; ++w)
            QVERIFY2(workers.lines(w, QStringLiteral("error")).isEmpty(), qPrintable(workers.output(w)));
        // With 25 invoices per round the third round must show 00001 to 00075 in each series. A
        // key counted under the wrong series would be missing from one set and surplus in the
        // other.
        QCOMPARE(numbersOf(f, first, lines), expectedNumbers(yy + QStringLiteral("F") + first, 25 * round));
        QCOMPARE(numbersOf(f, second, lines), expectedNumbers(yy + QStringLiteral("F") + second, 25 * round));
        const QStringList problems = chainProblems(f.db());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }
}

// The scheduled run and a user issuing in the same series at once: the run issues every due
// invoice, the user saves every one, and the series' numbers follow one another without a gap.
void tst_ConcurrentIssuing::scheduledRunNumbersUnderTheSeriesHold()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A")}});
    // Used both for the number of templates and for the number of invoices the user saves, so each
    // side adds 30 per round.
    constexpr int kDue = 30;
    addTemplates(f, kDue);
    QList<std::shared_ptr<QTemporaryDir>> folders;
    const QString server = newDataFolder(folders), user = newDataFolder(folders);
    const QString yy = yearOf(f);
    for (int round = 1; round <= kRounds; ++round) {
        // The run of the previous round moved the templates to their next month. Setting them back
        // to today makes them due again; without this the second round would issue nothing.
        f.exec(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET Fecha = :f"),
               {{QStringLiteral("f"), QDateTime(f.db().serverNow().date(), QTime(0, 0))}});
        WorkerProcesses workers;
        // The order of adding sets the indexes used below: worker 0 is the scheduled run, worker 1
        // the user.
        workers.add({QStringLiteral("run"), backend, f.backend().location(), server});
        // A user saving invoices while the run works: spread over about the run's length.
        workers.add({QStringLiteral("issue"), backend, f.backend().location(), user, QStringLiteral("FA"), QString::number(kDue),
                     QStringLiteral("10")});
        QString failure;
        QVERIFY2(workers.run(kWorkerTimeoutMs, &failure), qPrintable(failure));
        QVERIFY2(workers.lines(1, QStringLiteral("error")).isEmpty(), qPrintable(workers.output(1)));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE Nombre = :n"), {{QStringLiteral("n"), kTemplateName}}).toInt(),
                 kDue * round);
        // The run ends by itself after an error, so its last alert is checked as well as the
        // number of invoices.
        QVERIFY2(!workers.lines(0, QStringLiteral("alerta")).value(0).contains(QStringLiteral("Error")), qPrintable(workers.output(0)));
        // Both workers draw on series A, so the set must reach 2 × 30 × round, 180 after the
        // third, whatever the order in which they took turns.
        QCOMPARE(numbersOf(f, QStringLiteral("A"), {QStringLiteral("A")}), expectedNumbers(yy + QStringLiteral("FA"), 2 * kDue * round));
        const QStringList problems = chainProblems(f.db());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }
}

// Has its own main() because the same program serves as test and as worker: started with the
// worker argument it does one job and exits, otherwise it runs the tests.
int main(int argc, char **argv)
{
    // Created for both uses, since the workers open data modules and answer dialogs too.
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], WorkerProcesses::kWorkerArgument) == 0)
        return worker(QCoreApplication::arguments().mid(2));
    tst_ConcurrentIssuing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrentissuing.moc"
