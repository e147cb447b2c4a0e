/*
 * Sets up a client dataset that keeps no change log.
 */
#include "platform/data/memtable.h"

namespace qv::data {

MemTable::MemTable(QObject *parent)
    : ClientDataSet(parent)
{
    setLogChanges(false);
}

} // namespace qv::data
