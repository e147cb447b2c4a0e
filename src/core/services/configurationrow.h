#pragma once

#include <QString>
#include <QVariant>

// The configuration row (table CONFIGURACION) as the services see it. The data module gives
// them an adapter over its configuration query; tests give them a row in memory.
class ConfigurationRow
{
public:
    virtual ~ConfigurationRow() = default;

    // The column's value; null when the row has no such column.
    virtual QVariant value(const QString &column) const = 0;
    // Writes one column and posts the row; false when it could not be stored.
    virtual bool setValue(const QString &column, const QVariant &value) = 0;
    // Reads the row again from the database (another window may have changed it).
    virtual void refresh() = 0;
};
