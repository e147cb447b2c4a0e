/*
 * Builds argument texts as comma-separated name=value pairs, inserting names unescaped; only the
 * data change text ends with CR LF.
 */
#include "core/script/entrypoints.h"

namespace qv::script {

QString dataChangeArgument(const QString &dataSetName, const QString &fieldName)
{
    return QStringLiteral("DataSet=") + dataSetName + QStringLiteral(", Field=") + fieldName + QStringLiteral("\r\n");
}

QString formArgument(const QString &table, const QString &key)
{
    return QStringLiteral("Tabla=") + table + QStringLiteral(", Clave=") + key;
}

} // namespace qv::script
