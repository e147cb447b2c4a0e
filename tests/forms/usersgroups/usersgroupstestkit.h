#pragma once

#include "../base/formstestkit.h"

#include <QAction>
#include <QTest>

namespace qv::test {

// The two backends as rows of a data table.
inline void addBackends()
{
    addBackendColumn();
    for (const QString &b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Opens the list's editor to change the record of that key.
inline bool editRecord(TQDBFormList &list, const QString &key)
{
    if (!focusKey(list, key))
        return false;
    list.DataSetEdit1->trigger();
    return list.pFormEdit->isVisible();
}

} // namespace qv::test
