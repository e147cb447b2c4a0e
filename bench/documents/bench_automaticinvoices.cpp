// The scheduled-invoice run against the floor of raw prepared inserts of the same rows.
// Candidate: TDataModuleMain::qAutomaticInvoices issuing N due templates of five lines each with
// the tax register on (numbers, lines, chained register records, lease, progress alerts).
// Baseline: for each invoice one transaction with the template's new date, the header, its five
// lines and its register record, written by QSqlQuery statements prepared once, with the very
// rows the candidate wrote (read back after a warm-up run, converted to the driver's form outside
// the clock). SQLite. Rounds alternate which side goes first; the figure is the median of the
// per-round ratios. Usage: bench_automaticinvoices [invoices] [rounds]
#include "../../tests/forms/base/formstestkit.h"
#include "benchbackend.h"

#include "core/services/documentseries.h"
#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTextStream>

namespace {

using qv::data::Connection;

// The fixed "now" of the run. Its day, the 4th, matches the emission day given to every template,
// and nextDate in main is this date one month on, so the three must change together.
const QDateTime kNow(QDate(2026, 5, 4), QTime(8, 0));

// One table's rows in a form ready to be inserted again: the placeholders in insert, the names in
// columns and the values in each row share one order, which is what lets values be bound by
// position.
struct TableRows
{
    QString insert;
    QStringList columns;
    std::vector<QVariantList> rows;
};

// Captures what the run wrote. The order matters for the lines, because the baseline finds an
// invoice's lines by their position in the result.
TableRows readBack(Connection &db, const QString &table, const QString &order)
{
    qv::data::Query q(&db);
    q.setSQL(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
    q.open();
    TableRows out;
    QStringList marks;
    // A skipped column gets neither a name nor a mark, which keeps the two lists in step.
    // ID_INGRESOS is not skipped, so a header is written again under the key it had.
    for (int i = 0; i < q.fieldCount(); ++i) {
        // Identities are the database's to give, on both sides.
        if (q.field(i)->fieldName() == QLatin1String("ID_RF") || q.field(i)->fieldName() == QLatin1String("ID_INGRESOS_DATOS"))
            continue;
        out.columns << q.field(i)->fieldName();
        marks << QStringLiteral("?");
    }
    out.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, out.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Values are converted to the driver's form here, so the baseline's clock covers only binding
    // and executing.
    for (q.first(); !q.eof(); q.next()) {
        QVariantList row;
        for (const QString &c : out.columns)
            row << db.dialect().toDatabase(q.value(c));
        out.rows.push_back(row);
    }
    return out;
}

// Adds templates that all fall due at kNow, with keys from 000001 upwards that the baseline
// rebuilds from its loop index. The amounts agree with each other: five lines of 10 make a base of
// 50, 21 % tax is 10.5, and the total is 60.5.
void addTemplates(qv::test::FormsFixture &f, int count)
{
    Connection &db = f.db();
    qv::data::Transaction t(db);
    QString flags;
    // Each month name brings its own leading comma, so the list can follow DiaEmision directly.
    // The VALUES part has twelve :m marks to match, all bound to true.
    for (const QString &month : qv::documents::monthColumns())
        flags += QStringLiteral(", ") + month;
    for (int i = 1; i <= count; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        db.execSQL(QStringLiteral("INSERT INTO INGRESOS_PROGRAMADOS (ID_INGRESOS_PROGRAMADOS, Fecha, ID_CLIENTES, Nombre, NIF, Pais, "
                                  "BaseImponible1, IVA1, TotalIVA1, TOTAL, DiaEmision%1) "
                                  "VALUES (:k, :f, '0001', 'Cliente Nacional SA', 'A12345674', 'España', 50, 21, 10.5, 60.5, 4"
                                  ", :m, :m, :m, :m, :m, :m, :m, :m, :m, :m, :m, :m)")
                       .arg(flags),
                   {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(kNow.date(), QTime(0, 0))}, {QStringLiteral("m"), true}});
        for (int l = 1; l <= 5; ++l)
            db.execSQL(QStringLiteral("INSERT INTO INGRESOS_PROGRAMADOS_DATOS (ID_INGRESOS_PROGRAMADOS, Posicion, ID_PRODUCTOS, "
                                      "Descripcion, Cantidad, Precio, Descuento, IVA, Importe) "
                                      "VALUES (:k, :p, 'P1', 'Servicio mensual', 1, 10, 0, 21, 10)"),
                       {{QStringLiteral("k"), key}, {QStringLiteral("p"), double(l)}});
    }
    t.commit();
}

// Puts the database back to the state before a run. Both sides move the templates' Fecha forward,
// so without setting it back the next run would not start from templates due at kNow. Lines are
// deleted before their headers.
void reset(qv::test::FormsFixture &f)
{
    Connection &db = f.db();
    qv::data::Transaction t(db);
    for (const char *table : {"INGRESOS_DATOS", "INGRESOS", "RF"})
        db.execSQL(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    db.execSQL(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET Fecha = :f"), {{QStringLiteral("f"), QDateTime(kNow.date(), QTime(0, 0))}});
    db.execSQL(QStringLiteral("UPDATE CONFIGURACION SET GenerandoDocumentos = NULL"));
    t.commit();
    // Comes after the commit because SQLite cannot checkpoint inside an open write transaction. It
    // leaves each side an empty write-ahead log to start from.
    db.execSQL(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform name when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int invoices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    qv::test::FormsFixture f(QStringLiteral("sqlite"));
    f.switchRegisterOn();
    // With the server clock pinned, every run sees the same date however long the benchmark takes.
    f.db().setServerClock([] { return kNow; });
    addTemplates(f, invoices);
    qv::test::ScriptedDialogs dialogs;

    // The rows the run writes, for the baseline to write again.
    dialogs.answerMessage(QMessageBox::Ok);
    // An untimed run whose only purpose is to produce the rows read back below.
    f.dm().qAutomaticInvoices();
    const TableRows headers = readBack(f.db(), QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"));
    const TableRows lines = readBack(f.db(), QStringLiteral("INGRESOS_DATOS"), QStringLiteral("ID_INGRESOS_DATOS"));
    const TableRows records = readBack(f.db(), QStringLiteral("RF"), QStringLiteral("ID_RF"));
    // The baseline indexes these lists without further checks, so the counts must be exact: 10,000
    // invoices need 10,000 headers, 50,000 lines and 10,000 records.
    if (int(headers.rows.size()) != invoices || int(lines.rows.size()) != invoices * 5 || int(records.rows.size()) != invoices)
        qFatal("the run did not write %d invoices", invoices);
    const QVariant nextDate = f.db().dialect().toDatabase(QDateTime(QDate(2026, 6, 4), QTime(0, 0)));

    // Prepared once, outside the clock, and reused for every invoice and round.
    QSqlQuery header(f.db().database()), line(f.db().database()), record(f.db().database()), advance(f.db().database());
    if (!header.prepare(headers.insert) || !line.prepare(lines.insert) || !record.prepare(records.insert)
        || !advance.prepare(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET Fecha = ? WHERE ID_INGRESOS_PROGRAMADOS = ?")))
        qFatal("raw prepare failed");
    // Binds by position, so the values must be in the order of the statement's marks and already
    // in the driver's form.
    const auto exec = [](QSqlQuery &q, const QVariantList &values) {
        for (int k = 0; k < values.size(); ++k)
            q.bindValue(k, values[k]);
        if (!q.exec())
            qFatal("raw statement failed");
    };
    const BenchSide baseline{[&] { reset(f); },
                             [&] {
                                 // Invoice i owns the five lines from i * 5: i = 1 takes rows 5 to
                                 // 9. This relies on the lines having been read in the order they
                                 // were inserted.
                                 for (int i = 0; i < invoices; ++i) {
                                     // One transaction per invoice, so the baseline also pays for
                                     // a commit each time rather than for a single one at the end.
                                     qv::data::Transaction t(f.db());
                                     exec(advance, {nextDate, QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'))});
                                     exec(header, headers.rows[std::size_t(i)]);
                                     for (int l = 0; l < 5; ++l)
                                         exec(line, lines.rows[std::size_t(i * 5 + l)]);
                                     exec(record, records.rows[std::size_t(i)]);
                                     t.commit();
                                 }
                             }};
    // Each run needs its message answered, so an answer is supplied before every one, outside the
    // clock.
    const BenchSide candidate{[&] {
                                  reset(f);
                                  dialogs.answerMessage(QMessageBox::Ok);
                              },
                              [&] { f.dm().qAutomaticInvoices(); }};
    // With 5 rounds each side runs six times, the first being the uncounted warm-up.
    const Comparison result = compareInRounds(rounds, baseline, candidate);
    // The target is printed for the reader only; the exit code is 0 whatever the ratio.
    QTextStream(stdout) << QStringLiteral("SQLite: %1 invoices of 5 lines, %2 rounds; median: raw prepared inserts %3 ms, "
                                          "scheduled run %4 ms; median ratio %5 (target <= 1.5)\n")
                               .arg(invoices)
                               .arg(rounds)
                               .arg(result.baselineMs, 0, 'f', 1)
                               .arg(result.candidateMs, 0, 'f', 1)
                               .arg(result.ratio, 0, 'f', 2);
    return 0;
}
