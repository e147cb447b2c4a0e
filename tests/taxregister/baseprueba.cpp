/*
 * Prepares a register database for tests and benchmarks. The SQLite entry point writes the
 * configuration file, opens the database file and hands the connection to crearBaseRegistro, which
 * runs the program's own schema code before creating TPV by hand.
 */
#include "baseprueba.h"

#include "core/schema/schemaupgrader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using qv::data::FieldType;

namespace qv::test {

void crearBaseRegistro(qv::data::Connection &db)
{
    qv::schema::SchemaUpgrader(db).prepareDatabase();
    qv::schema::addCanonicalNames(db);
    const qv::data::Dialect &d = db.dialect();
    // The placeholder %1 serves twice, so the key and the column for the rectified ticket share
    // one type.
    db.execSQL(u"CREATE TABLE TPV (ID_TPV %1 PRIMARY KEY, ID_TPVRectificacion %1, Rectificativa %2, Estado %3)"_s
                   .arg(d.typeName(FieldType::String, 50), d.typeName(FieldType::Boolean), d.typeName(FieldType::String, 20)));
    db.addCanonicalNames({u"TPV"_s, u"ID_TPV"_s, u"ID_TPVRectificacion"_s});
}

void abrirBaseRegistroSQLite(const QString &folder, qv::data::Connection &db)
{
    QFile cfg(QDir(folder).filePath(u"cfg.ini"_s));
    // A failed write is thrown as a DatabaseError too, so callers have one exception type to
    // handle.
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("[Server]\r\n") < 0)
        throw qv::data::DatabaseError(u"No se puede escribir cfg.ini en "_s + folder);
    cfg.close();
    qv::data::ConnectionParams params;
    params.driver = qv::data::Driver::SQLite;
    params.databaseFile = QDir(folder).filePath(u"bench.db"_s);
    db.open(params);
    crearBaseRegistro(db);
}

} // namespace qv::test
