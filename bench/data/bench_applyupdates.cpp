// ApplyUpdates of 10,000 inserted rows against the same rows inserted through one prepared
// QSqlQuery in one transaction. Prints the times and their ratio per backend.
#include "benchbackend.h"

#include "platform/data/clientdataset.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

using namespace qv::data;

namespace {

constexpr int Rows = 10000;
constexpr int Runs = 5;

QVariantList rowValues(int i)
{
    return {QStringLiteral("Cliente Ñandú %1").arg(i), i * 0.25, QDateTime(QDate(2025, 1, 1), QTime(10, 0)).addSecs(i), i % 2 == 0};
}

void raw(Connection &c)
{
    Transaction t(c);
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("INSERT INTO BENCH (Nombre, Importe, Fecha, Activo) VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= Rows; ++i) {
        const QVariantList v = rowValues(i);
        for (int k = 0; k < v.size(); ++k)
            q.bindValue(k, v[k]);
        if (!q.exec())
            qFatal("raw insert failed");
    }
    t.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    for (BenchBackend &b : benchBackends()) {
        Connection c;
        c.open(b.params);
        const Dialect &d = c.dialect();
        c.execSQL(QStringLiteral("CREATE TABLE BENCH (ID_BENCH %1, Nombre %2, Importe %3, Fecha %4, Activo %5)")
                      .arg(d.identityColumn(), d.typeName(FieldType::String, 60), d.typeName(FieldType::Float),
                           d.typeName(FieldType::DateTime), d.typeName(FieldType::Boolean)));
        auto clear = [&c] { c.execSQL(QStringLiteral("DELETE FROM BENCH")); };

        const double rawMs = medianMs(Runs, clear, [&c] { raw(c); });

        Query query(&c);
        query.setSQL(QStringLiteral("SELECT * FROM BENCH WHERE ID_BENCH = :ID_BENCH"));
        DataSetProvider provider;
        provider.setDataSet(&query);
        ClientDataSet cds;
        cds.setProvider(&provider);
        auto fill = [&] {
            clear();
            cds.close();
            cds.open();
            int provisional = 0;
            cds.onNewRecord = [&provisional](DataSet &ds) { ds.fieldByName(QStringLiteral("ID_BENCH")).setValue(--provisional); };
            for (int i = 1; i <= Rows; ++i) {
                const QVariantList v = rowValues(i);
                cds.append();
                cds.field(1)->setValue(v[0]);
                cds.field(2)->setValue(v[1]);
                cds.field(3)->setValue(v[2]);
                cds.field(4)->setValue(v[3]);
                cds.post();
            }
        };
        const double applyMs = medianMs(Runs, fill, [&cds] { cds.applyUpdates(); });
        if (c.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENCH")).toInt() != Rows)
            qFatal("ApplyUpdates wrote the wrong number of rows");

        out << b.name << QStringLiteral(": %1 inserted rows, raw prepared QSqlQuery %2 ms, ApplyUpdates %3 ms, ratio %4 (target <= 1.5)\n")
                             .arg(Rows)
                             .arg(rawMs, 0, 'f', 1)
                             .arg(applyMs, 0, 'f', 1)
                             .arg(applyMs / rawMs, 0, 'f', 2);
        out.flush();
        c.close();
        dropBenchBackend(b);
    }
    return 0;
}
