// The first start after the upgrade that keys the search copies by their tables' own keys, on a
// SQLite file of N customers, while a second installation saves a customer every 50 ms on the same
// file with the program's 10 s lock time: how long the upgrade and the copies' build take, the
// longest any save waited, and how many saves failed (the target: none).
// Usage: bench_searchcopies [customers]
#include "core/schema/schemaupgrader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>

namespace {

void addCustomers(qv::data::Connection &db, int count)
{
    qv::data::Transaction t(db);
    for (int i = 0; i < count; ++i)
        db.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Direccion, Ciudad) VALUES (:k, :n, 'Calle Mayor 1', 'Logroño')"),
                   {{QStringLiteral("k"), QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'))},
                    {QStringLiteral("n"), QStringLiteral("Cliente %1 Peña Álvarez").arg(i)}});
    t.commit();
}

struct Saves
{
    std::atomic<bool> stop = false;
    int made = 0, failed = 0;
    qint64 longestMs = 0;
};

// The second installation: one short save after another until told to stop.
void saveAlongside(const qv::data::ConnectionParams &params, Saves &saves)
{
    qv::data::Connection db;
    db.open(params);
    for (int i = 0; !saves.stop; ++i) {
        QElapsedTimer waited;
        waited.start();
        try {
            qv::data::Transaction t(db);
            db.execSQL(QStringLiteral("UPDATE CLIENTES SET Nombre = :n WHERE ID_CLIENTES = :k"),
                       {{QStringLiteral("n"), QStringLiteral("Guardado %1").arg(i)}, {QStringLiteral("k"), QStringLiteral("%1").arg(i * 37 % 1000, 7, 10, QLatin1Char('0'))}});
            t.commit();
            ++saves.made;
        } catch (const qv::data::DatabaseError &) {
            ++saves.failed;
        }
        saves.longestMs = std::max(saves.longestMs, waited.elapsed());
        QThread::msleep(50);
    }
    db.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int customers = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 400000;
    QTemporaryDir dir;
    qv::data::ConnectionParams params;
    params.databaseFile = dir.filePath(QStringLiteral("bench.db"));
    qv::data::Connection db;
    db.open(params);
    {
        qv::schema::SchemaUpgrader before(db, qv::schema::UpgradeTable::forBackend(db.driver()).upTo(74));
        before.createBaseline();
        before.upgrade();
    }
    addCustomers(db, customers);

    Saves saves;
    QThread *other = QThread::create([&] { saveAlongside(params, saves); });
    other->start();
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    qv::schema::SchemaUpgrader(db).prepareDatabase();
    const qint64 upgradeMs = clock.elapsed();
    saves.stop = true;
    other->wait();
    delete other;
    QTextStream(stdout) << QStringLiteral("SQLite, %1 customers: upgrade and search copies %2 s; the other installation's saves: %3 made, "
                                          "%4 failed, longest wait %5 ms\n")
                               .arg(customers)
                               .arg(upgradeMs / 1000.0, 0, 'f', 1)
                               .arg(saves.made)
                               .arg(saves.failed)
                               .arg(saves.longestMs);
    return saves.failed == 0 ? 0 : 1;
}
