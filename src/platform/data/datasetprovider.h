#pragma once

#include "platform/data/datasetlayout.h"
#include "platform/data/query.h"
#include "platform/data/resolver.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace qv::data {

// Feeds a client dataset from a query and its detail queries (those whose master source shows
// it), and writes the client dataset's changes back to the queries' tables.
class DataSetProvider : public QObject
{
    Q_OBJECT
public:
    explicit DataSetProvider(QObject *parent = nullptr);

    Query *dataSet() const { return m_query; }
    void setDataSet(Query *query) { m_query = query; }

    // Reads the query again, with its current parameters, and each detail query for every row.
    std::pair<DataSetLayout, std::shared_ptr<RowSet>> fetch();
    // Writes the change log of rows (see Resolver) and merges it.
    void applyUpdates(const UpdateTarget &target, RowSet &rows);

private:
    QPointer<Query> m_query;
};

} // namespace qv::data
