#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace qv::schema {

// One column of the configuration row (table CONFIGURACION).
struct ConfigColumn
{
    QString name;             // canonical spelling
    QString type;             // text(n), text, int, float, bool, datetime or blob
    QMetaType::Type valueType;
    QVariant defaultValue;    // what a new database holds; null when the column starts empty
    int since = 0;            // schema version that adds it; 0 for the baseline
    bool isProtected = false; // kept in protected form: protect before writing, unprotect after reading
    bool optional = false;    // read when present, never created
};

// Every column of the configuration row with its type and default, in the table's order.
const QList<ConfigColumn> &configuracionColumns();

// The column by name in any case; nullptr when the row has no such column.
const ConfigColumn *configuracionColumn(QStringView name);

} // namespace qv::schema
