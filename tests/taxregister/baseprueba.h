#pragma once

class QString;

namespace qv::data {
class Connection;
}

namespace qv::test {

// Makes the connection's database as the program does (baseline and upgrades, names in their
// spelling) and adds the tickets table TPV, which the program's schema does not carry, with the
// columns the register reads. Throws DatabaseError.
void crearBaseRegistro(qv::data::Connection &db);

// For the benchmarks: a minimal cfg.ini and a fresh register database "bench.db" in `folder`,
// opened on `db`. Throws DatabaseError.
void abrirBaseRegistroSQLite(const QString &folder, qv::data::Connection &db);

} // namespace qv::test
