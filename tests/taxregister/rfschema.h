#pragma once

#include <QSqlDatabase>
#include <QString>

namespace qv::test {

// Creates the register's tables as the schema defines them (RF with its indexes, PAISES with a
// few countries, and the key columns of INGRESOS and TPV that the record reads), on SQLite.
// Returns the failing statement's error, empty on success.
QString crearTablasRegistro(QSqlDatabase db);

} // namespace qv::test
