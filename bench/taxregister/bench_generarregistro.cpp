// Builds and stores chained register records on SQLite, one transaction per record as issuing
// does, and compares with bare inserts of the same rows. Usage: bench_generarregistro [count]

#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "taxregister/tqverifactu.h"

#include "baseprueba.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Measures what the engine costs over plain SQL by storing the same rows twice. Configuracion and
// Documento answer the engine from maps in memory, so fetching settings and invoice data costs
// little. The first phase generates the records into RF; its rows are then read back and inserted
// into a copy table, so the second phase can't run without the first. Both phases commit once per
// record, which leaves the engine's own work as the main difference.
class Configuracion : public verifactu::ConfiguracionSource
{
public:
    QVariant value(const QString &column) const override { return values.value(column); }
    QVariantMap values{{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s},
                       {u"RRSIF"_s, u"VERI*FACTU"_s}, {u"VeriFactuActivo"_s, u"2020-01-01 00:00:00"_s}};
};

// One document serves for every record, with only ID_INGRESOS changed between calls. The amounts
// agree with each other: 21% of 100 is 21 and 10% of 50 is 5. A name missing from the map gives an
// invalid QVariant.
class Documento : public verifactu::DocumentoSource
{
public:
    bool atEnd() const override { return false; }
    bool hasField(const QString &name) const override { return values.contains(name); }
    QVariant value(const QString &name) const override { return values.value(name); }
    QVariantMap values{{u"Fecha"_s, QDate(2026, 1, 15)}, {u"Nombre"_s, u"Cliente SA"_s}, {u"NIF"_s, u"A12345674"_s},
                       {u"Pais"_s, u"España"_s}, {u"Provincia"_s, u"Madrid"_s}, {u"BaseImponible1"_s, 100.0},
                       {u"IVA1"_s, 21.0}, {u"TotalIVA1"_s, 21.0}, {u"BaseImponible2"_s, 50.0}, {u"IVA2"_s, 10.0},
                       {u"TotalIVA2"_s, 5.0}};
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    qv::data::Connection db;
    qv::test::abrirBaseRegistroSQLite(dir.path(), db);
    Configuracion config;
    // The certificate argument is null, as this benchmark generates records and submits none.
    TQVeriFactu engine(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, nullptr, &config, dir.path(), db);

    // Each phase starts with an empty write-ahead log, so neither pays the other's checkpoint.
    const auto checkpoint = [&db] { db.selectValue(u"PRAGMA wal_checkpoint(TRUNCATE)"_s); };
    Documento doc;
    checkpoint();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // The index is padded to seven digits, so 42 becomes 260000042.
        doc.values[u"ID_INGRESOS"_s] = u"26%1"_s.arg(i, 7, 10, QChar(u'0'));
        qv::data::Transaction t(db);
        engine.GenerarRegistro(doc, false, QString(), QString(), 0);
        t.commit();
    }
    const qint64 generated = timer.nsecsElapsed();

    // The same rows, inserted bare into a copy of the table.
    db.execSQL(u"CREATE TABLE RF_COPIA AS SELECT * FROM RF WHERE 1 = 0"_s);
    // All rows are loaded into memory before the timer restarts, so reading them isn't counted as
    // insert time.
    qv::data::Query rows(&db);
    rows.setSQL(u"SELECT * FROM RF ORDER BY ID_RF"_s);
    rows.open();
    QList<QVariantMap> copies;
    for (rows.first(); !rows.eof(); rows.next()) {
        QVariantMap row;
        for (const QString &name : rows.fieldNames())
            row.insert(name, rows.value(name));
        copies << row;
    }
    rows.close();
    QStringList names = copies.isEmpty() ? QStringList() : copies.first().keys();
    QStringList marks;
    // Names and placeholders come from the same list, so they line up: ID_RF pairs with :ID_RF,
    // and each row's map supplies the values by name.
    for (const QString &name : names)
        marks << u':' + name;
    const QString insert = u"INSERT INTO RF_COPIA (%1) VALUES (%2)"_s.arg(names.join(u", "_s), marks.join(u", "_s));
    checkpoint();
    timer.restart();
    for (const QVariantMap &row : copies) {
        qv::data::Transaction t(db);
        db.execSQL(insert, row);
        t.commit();
    }
    const qint64 bare = timer.nsecsElapsed();

    std::printf("records: %d\n", count);
    // 5,000,000,000 ns over 100,000 records is 50 us each, or 5 s in all.
    std::printf("GenerarRegistro: %.1f us per record (%.2f s)\n", generated / 1000.0 / count, generated / 1e9);
    std::printf("bare insert:     %.1f us per record (%.2f s)\n", bare / 1000.0 / count, bare / 1e9);
    std::printf("ratio:           %.2f\n", double(generated) / double(bare));
    return 0;
}
