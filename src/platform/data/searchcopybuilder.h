#pragma once

#include <functional>

namespace qv::data {

class Connection;

// Fills the SQLite search copies QV_BUSQUEDA records as pending, a batch of rows at a time in a
// short transaction of its own, so that another installation saving on the same file waits for
// one batch, never for the whole table. How far each copy got is recorded with the batch, so a
// build cut short goes on where it stopped; rows written meanwhile reach the copy through its
// triggers. A copy is searched only once it is complete.
class SearchCopyBuilder
{
public:
    static constexpr int DefaultBatchRows = 5000;

    explicit SearchCopyBuilder(Connection &connection, int batchRows = DefaultBatchRows);

    // Copies the next batch of one pending copy, recording it complete when no row is left after it.
    // False when no copy is pending (always on PostgreSQL, whose server builds its own index).
    bool step();

    // Steps until every copy is complete, running `pause` between steps; by default a wait long
    // enough for an installation that waited during the step to take the file.
    void run(const std::function<void()> &pause = {});

private:
    Connection &m_connection;
    int m_batchRows;
};

} // namespace qv::data
