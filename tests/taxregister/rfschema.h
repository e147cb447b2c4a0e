#pragma once

#include <QString>

namespace qv::data {
class Connection;
}

namespace qv::test {

// Creates the register's tables as the schema defines them (RF with its indexes, PAISES with a
// few countries, and the key columns of INGRESOS and TPV that the record reads) in the
// connection's dialect, and registers their names' spelling. Throws DatabaseError.
void crearTablasRegistro(qv::data::Connection &db);

} // namespace qv::test
