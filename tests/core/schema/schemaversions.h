#pragma once

#include <QList>

// The upgrade versions the schema tests expect, kept in one place: a new version (or a version
// renumbered when branches meet) is added here and nowhere else.
namespace qv::test::schema {

// Every version of the upgrade list, in order; the first is the one a baseline database has
// after its first upgrade. Versions 17, 23, 26, 34 and 35 were never released.
inline QList<int> upgradeVersions()
{
    QList<int> versions;
    for (int v = 13; v <= 80; ++v)
        if (v != 17 && v != 23 && v != 26 && v != 34 && v != 35)
            versions << v;
    return versions;
}

inline int lastVersion()
{
    return upgradeVersions().last();
}

// The versions an upgrade from `stored` runs, in order.
inline QList<int> versionsAfter(int stored)
{
    QList<int> after;
    for (int v : upgradeVersions())
        if (v > stored)
            after << v;
    return after;
}

} // namespace qv::test::schema
