#include "platform/data/searchcopybuilder.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/searchindex.h"
#include "platform/data/transaction.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <optional>

namespace qv::data {

namespace {

// Longer than the longest interval at which SQLite's busy handler tries a locked file again.
constexpr qint64 LongestRetryMs = 150;

struct PendingCopy
{
    SearchIndexColumns columns;
    QVariant copiedUpTo; // the last key copied; null before the first batch
};

std::optional<PendingCopy> nextPending(Connection &connection)
{
    if (connection.driver() != Driver::SQLite
        || connection.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'QV_BUSQUEDA'")).toInt() == 0)
        return std::nullopt;
    QSqlQuery &q = connection.execute(
        QStringLiteral("SELECT Tabla, Clave, Textos, Numeros, CopiadoHasta FROM QV_BUSQUEDA WHERE Pendiente = :si ORDER BY Tabla"),
        {{QStringLiteral("si"), true}});
    std::optional<PendingCopy> pending;
    if (q.next())
        pending = PendingCopy{SearchIndex::fromRecord(q.value(0), q.value(1), q.value(2), q.value(3)), q.value(4)};
    q.finish();
    return pending;
}

} // namespace

SearchCopyBuilder::SearchCopyBuilder(Connection &connection, int batchRows)
    : m_connection(connection)
    , m_batchRows(batchRows)
{
}

bool SearchCopyBuilder::step()
{
    Transaction transaction(m_connection);
    const std::optional<PendingCopy> pending = nextPending(m_connection);
    if (!pending)
        return false;
    const SearchIndexColumns &c = pending->columns;
    const QString table = Dialect::checkedIdentifier(c.table);
    const QString key = Dialect::checkedIdentifier(c.key);
    const bool fromStart = pending->copiedUpTo.isNull();
    QVariantMap bounds;
    if (!fromStart)
        bounds.insert(QStringLiteral("desde"), pending->copiedUpTo);
    QSqlQuery &batch = m_connection.execute(
        QStringLiteral("SELECT COUNT(*), MAX(%1) FROM (SELECT %1 FROM %2%3 ORDER BY %1 LIMIT %4) qv_lote")
            .arg(key, table, fromStart ? QString() : QStringLiteral(" WHERE %1 > :desde").arg(key))
            .arg(m_batchRows),
        bounds);
    batch.next();
    const int count = batch.value(0).toInt();
    const QVariant last = batch.value(1);
    batch.finish();
    if (count > 0) {
        // New rows of the rows' table number after every row it had, the batch's among them.
        const QVariant before = m_connection.selectValue(QStringLiteral("SELECT COALESCE(MAX(Fila), 0) FROM %1").arg(SearchIndex::rowsName(c)));
        bounds.insert(QStringLiteral("hasta"), last);
        m_connection.execSQL(SearchIndex::copyRowsStatement(m_connection.dialect(), c, fromStart), bounds);
        m_connection.execSQL(QStringLiteral("INSERT INTO %1 (rowid, Texto) SELECT Fila, Texto FROM %2 WHERE Fila > :fila")
                                 .arg(SearchIndex::copyName(c), SearchIndex::rowsName(c)),
                             {{QStringLiteral("fila"), before}});
    }
    if (count < m_batchRows)
        m_connection.execSQL(QStringLiteral("UPDATE QV_BUSQUEDA SET Pendiente = :no, CopiadoHasta = NULL WHERE Tabla = :t"),
                             {{QStringLiteral("t"), c.table}, {QStringLiteral("no"), false}});
    else
        m_connection.execSQL(QStringLiteral("UPDATE QV_BUSQUEDA SET CopiadoHasta = :hasta WHERE Tabla = :t"),
                             {{QStringLiteral("t"), c.table}, {QStringLiteral("hasta"), last}});
    transaction.commit();
    return true;
}

void SearchCopyBuilder::run(const std::function<void()> &pause)
{
    QElapsedTimer held;
    for (held.start(); step(); held.restart()) {
        if (pause) {
            pause();
            continue;
        }
        // SQLite's busy handler makes a waiting installation try again after a sleep no longer
        // than it has already waited (plus a little) and never longer than 100 ms: one that began
        // waiting during the step tries again within the step's time after it, so a pause that
        // long lets it in before the next step.
        QThread::msleep(std::min<qint64>(LongestRetryMs, held.elapsed() + 10));
    }
}

} // namespace qv::data
