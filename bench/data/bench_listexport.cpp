// A list of 100,000 customers exported to a CSV file the way the list window does it (its own
// statement run once, each row written as it arrives) against one plain prepared SELECT of the
// same rows in the same order writing the same CSV text through a QTextStream. Alternating
// rounds, the median of the per-round ratios is printed per backend. Run by hand:
//   build/bench/bench_listexport [rounds]   (PostgreSQL too when QV_TEST_PG_* are set)
#include "benchbackend.h"

#include "platform/data/pagedtablemodel.h"
#include "platform/ui/listexporter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

using namespace qv::data;

namespace {

constexpr int Rows = 100000;
const QString ListSql = QStringLiteral("SELECT * FROM CLIENTES");

// Builds and fills the table with one generated INSERT ... SELECT. Every column but the last is
// text, and Descuento must stay last because plainExport picks out the number by that position.
// Keys run from 1000001 to 1100000, all seven digits long, so their text order is also their
// numeric order.
void createCustomers(Connection &c)
{
    const Dialect &d = c.dialect();
    const QString text = d.typeName(FieldType::String, 120);
    c.execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES %1 NOT NULL PRIMARY KEY, Nombre %1, NIF %1, Direccion %1, "
                             "CodigoPostal %1, Ciudad %1, Provincia %1, Pais %1, Telefono %1, Email %1, Descuento %2)")
                  .arg(text, d.typeName(FieldType::Float)));
    // Both queries yield one column i running from 1 to Rows; only the way of counting differs
    // between the backends.
    const QString rows = c.driver() == Driver::PostgreSQL
                             ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS g(i)").arg(Rows)
                             : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %1) SELECT i FROM g")
                                   .arg(Rows);
    // Names hold double quotes and addresses hold a comma, so the export has to quote and escape.
    // Descuento cycles from 0 to 9.75 in quarters: i = 41 gives 1 / 4.0 = 0.25. The space in "i %
    // 40" keeps arg() from reading it as a place marker.
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES SELECT CAST(1000000 + i AS VARCHAR(10)), 'Cliente \"' || CAST(i AS VARCHAR(10)) || '\" S.L.', "
                             "'B' || CAST(10000000 + i AS VARCHAR(10)), 'Calle Mayor, ' || CAST(i AS VARCHAR(10)), '41001', 'Sevilla', "
                             "'Sevilla', 'España', '954000000', 'cliente' || CAST(i AS VARCHAR(10)) || '@ejemplo.es', (i % 40) / 4.0 "
                             "FROM (%1) AS n").arg(rows));
    // The bulk load is settled here, before any clock runs: the planner gets its statistics on
    // PostgreSQL, and on SQLite the write-ahead log is emptied.
    if (c.driver() == Driver::PostgreSQL)
        c.execSQL(QStringLiteral("ANALYZE CLIENTES"));
    else
        c.execSQL(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The least code that writes the same file: values as the statement gives them, quoted with
// their quotes doubled, the one number with a decimal comma.
void plainExport(QSqlQuery &q, const QStringList &captions, const QString &fileName)
{
    QFile file(fileName);
    // The statement has to be executed before record() below is asked for the column count.
    if (!file.open(QIODevice::WriteOnly) || !q.exec())
        qFatal("baseline failed");
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&file);
    out.setGenerateByteOrderMark(true);
    const int columns = q.record().count();
    // The text is taken by value, so replace() works on a copy: Cliente "1" S.L. is written as
    // "Cliente ""1"" S.L.".
    const auto field = [](QString text) -> QString { return u'"' + text.replace(u'"', QLatin1String("\"\"")) + u'"'; };
    for (int c = 0; c < columns; ++c)
        out << (c ? "," : "") << field(captions.at(c));
    // The file is opened without the Text flag, so this line ending reaches the disk unchanged on
    // every platform.
    out << "\r\n";
    while (q.next()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.value(c);
            // QString::number ignores the default locale and writes a point, hence the
            // replacement: 0.25 becomes 0,25 and 5.0 becomes 5. The shortest form adds no trailing
            // zeros.
            QString text = c == columns - 1 ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest).replace(u'.', u',')
                                            : v.toString();
            out << (c ? "," : "") << field(text);
        }
        out << "\r\n";
    }
    // Ends the result set but keeps the statement prepared, ready for the next round's exec().
    q.finish();
}

// Hashes the raw bytes, so a difference in byte order mark, quoting, line endings or number format
// shows up as well as one in the data.
QByteArray digest(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any export, so code formatting through a default-constructed QLocale uses the
    // decimal comma that plainExport writes by hand.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Text that is no number converts to 0 and is raised to 1 round.
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTextStream out(stdout);
    for (BenchBackend &b : benchBackends()) {
        Connection c;
        c.open(b.params);
        // PostgreSQL folds unquoted names to lower case, so the connection is given the mixed-case
        // spellings before the table and the model use them.
        c.addCanonicalNames({QStringLiteral("CLIENTES"), QStringLiteral("ID_CLIENTES"), QStringLiteral("Nombre"),
                             QStringLiteral("NIF"), QStringLiteral("Direccion"), QStringLiteral("CodigoPostal"),
                             QStringLiteral("Ciudad"), QStringLiteral("Provincia"), QStringLiteral("Pais"),
                             QStringLiteral("Telefono"), QStringLiteral("Email"), QStringLiteral("Descuento")});
        createCustomers(c);
        PagedTableModel model(&c);
        model.setSQL(ListSql);
        model.setKeyFields({QStringLiteral("ID_CLIENTES")});
        model.open();
        // Forward-only reading and the precision policy are set before prepare() so that they
        // apply to the prepared statement.
        QSqlQuery statement(c.database());
        statement.setForwardOnly(true);
        statement.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!statement.prepare(model.selectAllSql()))
            qFatal("baseline prepare failed");

        const QStringList captions = model.fieldNames();
        QTemporaryDir dir;
        const QString plainFile = dir.filePath(QStringLiteral("plain.csv"));
        const QString listFile = dir.filePath(QStringLiteral("list.csv"));
        const auto removeFiles = [&] {
            QFile::remove(plainFile);
            QFile::remove(listFile);
        };
        // Both files are removed before each side's clock starts, so neither side is timed
        // truncating an old file.
        const BenchSide baseline{removeFiles, [&] { plainExport(statement, captions, plainFile); }};
        const BenchSide candidate{removeFiles, [&] {
            QString error;
            if (qv::ui::ListExporter(&model).write(listFile, qv::ui::ExportFormat::Text, {}, &error) !=
                qv::ui::ListExporter::Result::Written)
                qFatal("export failed: %s", qPrintable(error));
        }};
        const Comparison r = compareInRounds(rounds, baseline, candidate);
        // Every setup deletes both files, so the rounds leave just the last side's file: after
        // round 7, an odd one, the baseline went last and only plain.csv exists. Both are written
        // once more, untimed and without the setup, to be compared.
        plainExport(statement, captions, plainFile);
        candidate.work();
        const bool same = digest(plainFile) == digest(listFile);
        out << b.name
            << QStringLiteral(": %1 customers, %2 rounds; plain SELECT %3 ms, list export %4 ms, median of per-round ratios %5; "
                              "files %6\n")
                   .arg(Rows)
                   .arg(rounds)
                   .arg(r.baselineMs, 0, 'f', 0)
                   .arg(r.candidateMs, 0, 'f', 0)
                   .arg(r.ratio, 0, 'f', 2)
                   .arg(same ? QStringLiteral("identical") : QStringLiteral("DIFFER"));
        out.flush();
        // The statement, the model and the connection let go of the database before it is dropped;
        // PostgreSQL refuses to drop one that still has sessions.
        statement.finish();
        model.close();
        c.close();
        dropBenchBackend(b);
    }
    return 0;
}
