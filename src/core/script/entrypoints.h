#pragma once

#include <QString>

// The argument texts of the stored scripts' entry points, as every caller builds them.
namespace qv::script {

// "DataChange": "DataSet=<dataset>, Field=<field>" and a line break (CR LF).
QString dataChangeArgument(const QString &dataSetName, const QString &fieldName);
// "FormShow" and "FormCloseQuery": "Tabla=<table>, Clave=<key>".
QString formArgument(const QString &table, const QString &key);

} // namespace qv::script
