#pragma once

#include <QSet>
#include <QString>

#include <functional>

namespace qv::data {

class Connection;

// Fills the SQLite search copies QV_BUSQUEDA records as pending, a batch of rows at a time in a
// short transaction of its own, so that another installation saving on the same file waits for
// one batch, never for the whole table. How far each copy got is recorded with the batch, so a
// build cut short goes on where it stopped; rows written meanwhile are noted by the copy's
// triggers. A copy is searched only once it is complete. The rows other tools wrote (noted, not
// yet folded) are folded the same way, a batch of keys at a time.
class SearchCopyBuilder
{
public:
    static constexpr int DefaultBatchRows = 5000;

    explicit SearchCopyBuilder(Connection &connection, int batchRows = DefaultBatchRows);

    // Copies the next batch of one pending copy, recording it complete when no row is left after
    // it; with none pending, folds a batch of the keys one copy noted. False when there was nothing
    // to do (always on PostgreSQL, whose server keeps its own index).
    bool step();

    // Has the connection fold its own writes at once from now on, then steps until every copy is
    // complete and what was noted is folded, running `pause` between steps; by default a wait long
    // enough for an installation that waited during the step to take the file.
    void run(const std::function<void()> &pause = {});

private:
    enum class Step { None, Batch, CaughtUp };
    // One step; folds no copy `caughtUp` holds, and adds the copy whose noted keys it folded all.
    Step next(QSet<QString> *caughtUp);
    bool copyNextBatch();
    Step foldNextChanges(QSet<QString> *caughtUp);

    Connection &m_connection;
    int m_batchRows;
};

} // namespace qv::data
