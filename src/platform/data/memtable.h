#pragma once

#include "platform/data/clientdataset.h"

namespace qv::data {

// A table in memory without change log or database: fields from definitions (or copied from
// another dataset), rows appended and edited by the program.
class MemTable : public ClientDataSet
{
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);
};

} // namespace qv::data
