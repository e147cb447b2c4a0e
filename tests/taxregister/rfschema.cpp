/*
 * Creates a small set of register tables directly, without running the program's schema upgrades.
 * RF is assembled from lists of column names and types, with each type spelled by the connection's
 * dialect, and the same lists supply the names to register. The remaining tables are short fixed
 * statements. The database must not hold these tables yet, since the statements are plain CREATE
 * TABLE.
 */
#include "rfschema.h"

#include "platform/data/connection.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using qv::data::FieldType;

namespace qv::test {

void crearTablasRegistro(qv::data::Connection &db)
{
    const qv::data::Dialect &d = db.dialect();
    const auto text = [&](int n) { return d.typeName(FieldType::String, n); };
    const QString dt = d.typeName(FieldType::DateTime);
    const QString fl = d.typeName(FieldType::Float);
    const QString in = d.typeName(FieldType::Integer);
    // The order here is the column order of the table. A column added to this list gets both its
    // definition and its registered spelling from the loop below.
    const QList<QPair<QString, QString>> columns{
        {u"IDVersion"_s, text(3)}, {u"RefExterna"_s, text(60)}, {u"FechaGeneracion"_s, dt}, {u"EstadoAEAT"_s, text(30)},
        {u"Estado"_s, text(30)}, {u"ErrorID"_s, in}, {u"ErrorDetalle"_s, text(500)}, {u"Emisor"_s, text(120)},
        {u"NIFEmisor"_s, text(12)}, {u"NumSerieFactura"_s, text(24)}, {u"FechaExpedicionFactura"_s, dt},
        {u"EmitidaPor"_s, text(1)}, {u"Tercero"_s, text(120)}, {u"TerceroNIF"_s, text(9)}, {u"Destinatario"_s, text(120)},
        {u"DestinatarioNIF"_s, text(20)}, {u"DestinatarioPais"_s, text(2)}, {u"DestinatarioTipo"_s, text(2)},
        {u"CuotaTotal"_s, fl}, {u"ImporteTotal"_s, fl}, {u"Incidencia"_s, text(1)}, {u"Subsanacion"_s, text(1)},
        {u"RechazoPrevio"_s, text(1)}, {u"SinRegistroPrevio"_s, text(1)}, {u"TipoFactura"_s, text(2)},
        {u"TipoRectificativa"_s, text(1)}, {u"RectificaFactura"_s, text(24)}, {u"RectificaFacturaFecha"_s, dt},
        {u"Anular"_s, text(1)}, {u"Cupon"_s, text(1)}, {u"EncaNumSerieFactura"_s, text(24)},
        {u"EncaFechaExpedicionFactura"_s, dt}, {u"EncaHuella"_s, text(64)}, {u"Huella"_s, text(64)},
        {u"FechaOperacion"_s, dt}, {u"DescripcionOperacion"_s, text(500)}, {u"SIRazon"_s, text(120)}, {u"SINIF"_s, text(12)},
        {u"SIidOtroPais"_s, text(2)}, {u"SIidOtroTipo"_s, text(2)}, {u"SIidOtroID"_s, text(20)}, {u"SISoftware"_s, text(30)},
        {u"SISoftwareID"_s, text(2)}, {u"SISoftwareVersion"_s, text(50)}, {u"SISoftwareInstalacion"_s, text(100)},
        {u"NumRegistroAcuerdoFacturacion"_s, text(15)}, {u"IdAcuerdoSistemaInformatico"_s, text(16)},
    };
    // The key stands outside the list because the dialect supplies its whole definition, not just
    // a type.
    QStringList definitions{u"ID_RF "_s + d.identityColumn()};
    // Starts with the names that the column lists do not supply. Estado, which INGRESOS and TPV
    // also have, is missing here because RF's own list brings it in.
    QStringList names{u"RF"_s, u"ID_RF"_s, u"PAISES"_s, u"ID_PAISES"_s, u"Nombre"_s, u"INGRESOS"_s, u"ID_INGRESOS"_s,
                      u"ID_INGRESOSRectificacion"_s, u"Rectificativa"_s, u"TPV"_s, u"ID_TPV"_s, u"ID_TPVRectificacion"_s};
    for (const auto &[name, type] : columns) {
        definitions << name + u' ' + type;
        names << name;
    }
    // Ten columns are repeated for three tax groups with the number as suffix, which makes thirty:
    // for n = 2, Base gives the column Base2 and the registered name Base2.
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        for (const auto &[name, type] : QList<QPair<QString, QString>>{
                 {u"Impuesto"_s, text(1)}, {u"Clave"_s, text(2)}, {u"CalificacionOperacion"_s, text(2)},
                 {u"OperacionExenta"_s, text(2)}, {u"Tipo"_s, fl}, {u"Base"_s, fl}, {u"BaseaCoste"_s, fl},
                 {u"CuotaTipo"_s, fl}, {u"RE"_s, fl}, {u"CuotaRE"_s, fl}}) {
            definitions << name + s + u' ' + type;
            names << name + s;
        }
    }
    definitions << u"RectificaAbono "_s + text(24);
    names << u"RectificaAbono"_s;
    db.addCanonicalNames(names);
    db.execSQL(u"CREATE TABLE RF ("_s + definitions.join(u", "_s) + u')');
    db.execSQL(u"CREATE INDEX IX_RF_NumSerieFactura ON RF (NumSerieFactura)"_s);
    db.execSQL(u"CREATE INDEX IX_RF_SISoftwareInstalacion ON RF (SISoftwareInstalacion)"_s);
    db.execSQL(u"CREATE TABLE PAISES (ID_PAISES %1 PRIMARY KEY, Nombre %2)"_s.arg(text(2), text(40)));
    // The values carry no column list, so they depend on the order ID_PAISES, Nombre in the
    // statement above.
    db.execSQL(u"INSERT INTO PAISES VALUES ('ES', 'España'), ('FR', 'Francia'), ('US', 'Estados Unidos'), ('PT', 'Portugal')"_s);
    const QString boolean = d.typeName(FieldType::Boolean);
    // The rectification column has the key's type but no foreign key, so a row may name a document
    // that is not in the table.
    db.execSQL(u"CREATE TABLE INGRESOS (ID_INGRESOS %1 PRIMARY KEY, ID_INGRESOSRectificacion %1, Rectificativa %2, Estado %3)"_s
                   .arg(text(24), boolean, text(20)));
    // Keys here hold 24 characters, while crearBaseRegistro makes its TPV with 50. Both create a
    // table of the same name, so use only one of the two functions on a database.
    db.execSQL(u"CREATE TABLE TPV (ID_TPV %1 PRIMARY KEY, ID_TPVRectificacion %1, Rectificativa %2, Estado %3)"_s
                   .arg(text(24), boolean, text(20)));
}

} // namespace qv::test
