#pragma once

#include "platform/data/fieldtype.h"

#include <QString>

namespace qv::data {

// The description of a column or a field: from a query result, the catalogue or a definition
// written by the program (memory tables, data packets).
struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;            // characters of a String, digits of a Decimal
    int scale = 0;           // decimals of a Decimal
    bool required = false;
    bool autoIncrement = false;
    bool primaryKey = false;
};

// The field type of a declared SQL type ("varchar(50)", "DATETIME2", "bit", "bytea", ...);
// size and scale are read from the parentheses.
FieldDef fieldDefFromDeclaration(const QString &name, const QString &declaredType);

} // namespace qv::data
