#pragma once

#include "platform/data/dataset.h"

#include <memory>

namespace qv::data {

// The shape of a dataset: its fields and, for each nested dataset field, the shape of the detail.
struct DataSetLayout
{
    struct FieldLayout
    {
        FieldDef def;
        bool readOnly = false;
        bool inKey = false;
        QString displayLabel;
        std::shared_ptr<DataSetLayout> nested;   // DataSet fields only
    };
    QList<FieldLayout> fields;
    QString table;              // where the rows are written (empty: nowhere)
    QStringList linkFields;     // fields a nested detail takes from its master (same names)
};

// The layout of any dataset, nested details included.
DataSetLayout layoutOf(const DataSet &dataSet);
// A deep copy of rows without change log (deleted rows left out).
std::shared_ptr<RowSet> copyRows(const RowSet &rows);

} // namespace qv::data
