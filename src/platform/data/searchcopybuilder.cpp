#include "platform/data/searchcopybuilder.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/searchindex.h"
#include "platform/data/transaction.h"

#include <QElapsedTimer>
#include <QSet>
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

bool hasCopies(Connection &connection)
{
    return connection.driver() == Driver::SQLite
        && connection.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'QV_BUSQUEDA'")).toInt() > 0;
}

std::optional<PendingCopy> nextPending(Connection &connection)
{
    if (!hasCopies(connection))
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

// The copies whose triggers note the keys written (an earlier form folded them itself).
QList<SearchIndexColumns> notingCopies(Connection &connection)
{
    QList<SearchIndexColumns> copies;
    if (!hasCopies(connection))
        return copies;
    QSqlQuery &q = connection.execute(QStringLiteral("SELECT Tabla, Clave, Textos, Numeros FROM QV_BUSQUEDA ORDER BY Tabla"));
    while (q.next())
        copies << SearchIndex::fromRecord(q.value(0), q.value(1), q.value(2), q.value(3));
    q.finish();
    copies.removeIf([&connection](const SearchIndexColumns &c) {
        return connection.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :t"),
                                      {{QStringLiteral("t"), SearchIndex::changesName(c)}})
                   .toInt()
            == 0;
    });
    return copies;
}

} // namespace

SearchCopyBuilder::SearchCopyBuilder(Connection &connection, int batchRows)
    : m_connection(connection)
    , m_batchRows(batchRows)
{
}

bool SearchCopyBuilder::step()
{
    return next(nullptr) != Step::None;
}

SearchCopyBuilder::Step SearchCopyBuilder::next(QSet<QString> *caughtUp)
{
    Transaction transaction(m_connection);
    const Step done = copyNextBatch() ? Step::Batch : foldNextChanges(caughtUp);
    if (done != Step::None)
        transaction.commit();
    return done;
}

bool SearchCopyBuilder::copyNextBatch()
{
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
    return true;
}

SearchCopyBuilder::Step SearchCopyBuilder::foldNextChanges(QSet<QString> *caughtUp)
{
    for (const SearchIndexColumns &c : notingCopies(m_connection)) {
        if (caughtUp && caughtUp->contains(c.table))
            continue;
        const QString changes = SearchIndex::changesName(c);
        QSqlQuery &batch = m_connection.execute(
            QStringLiteral("SELECT COUNT(*), MAX(Clave) FROM (SELECT Clave FROM %1 ORDER BY Clave LIMIT %2) qv_lote").arg(changes).arg(m_batchRows));
        batch.next();
        const int count = batch.value(0).toInt();
        const QVariant last = batch.value(1);
        batch.finish();
        if (count == 0)
            continue;
        const QString keys = QStringLiteral("IN (SELECT Clave FROM %1 WHERE Clave <= :hasta)").arg(changes);
        for (const QString &statement : SearchIndex::foldStatements(m_connection.dialect(), c, keys))
            m_connection.execSQL(statement, {{QStringLiteral("hasta"), last}});
        if (count == m_batchRows)
            return Step::Batch;
        if (caughtUp)
            caughtUp->insert(c.table);
        return Step::CaughtUp;
    }
    return Step::None;
}

void SearchCopyBuilder::run(const std::function<void()> &pause)
{
    for (const SearchIndexColumns &c : notingCopies(m_connection))
        SearchIndex::foldOwnWrites(m_connection, c);
    // A copy that caught up with what was noted is not folded again in this run: keys others
    // note meanwhile wait for the next start (searches find them all the same), so a run ends
    // however busy the others are. No pause follows such a step, so what was noted while the
    // others had the file is folded too.
    QSet<QString> caughtUp;
    QElapsedTimer held;
    for (held.start();; held.restart()) {
        const Step done = next(&caughtUp);
        if (done == Step::None)
            return;
        if (done == Step::CaughtUp)
            continue;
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
