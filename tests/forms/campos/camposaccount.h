/*
 * Builds the starting database for the field tests and reads the resulting columns and row count
 * straight from it, so a test can check what really happened without asking the code under test.
 */
#pragma once

#include "core/schema/schemaupgrader.h"
#include "databackend.h"
#include "platform/data/dialect.h"

#include <optional>

namespace qv::test {

// A database at the last schema version with one customer, whose web address is "ana.es".
inline std::unique_ptr<qv::data::Connection> camposAccount(const DataBackend &backend)
{
    auto db = backend.connect();
    qv::schema::SchemaUpgrader(*db).prepareDatabase();
    qv::schema::addCanonicalNames(*db);
    db->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Web) VALUES ('1', 'Ana', 'ana.es')"));
    return db;
}

inline std::optional<qv::data::FieldDef> tableColumn(qv::data::Connection &db, const QString &table, const QString &name)
{
    // Compared without case, so neither the caller's spelling nor the backend's decides whether a
    // column counts as present.
    for (const auto &c : db.dialect().columns(db, table)) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

inline qlonglong camposRowCount(qv::data::Connection &db)
{
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS")).toLongLong();
}

} // namespace qv::test
