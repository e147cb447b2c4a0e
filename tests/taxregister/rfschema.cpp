#include "rfschema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::test {

QString crearTablasRegistro(QSqlDatabase db)
{
    QStringList slotColumns;
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        slotColumns << u"Impuesto%1 TEXT, Clave%1 TEXT, CalificacionOperacion%1 TEXT, OperacionExenta%1 TEXT, Tipo%1 REAL, "
                 "Base%1 REAL, BaseaCoste%1 REAL, CuotaTipo%1 REAL, RE%1 REAL, CuotaRE%1 REAL"_s.arg(s);
    }
    const QStringList statements{
        u"CREATE TABLE RF (ID_RF INTEGER PRIMARY KEY AUTOINCREMENT, IDVersion TEXT, RefExterna TEXT, FechaGeneracion TEXT, "
        "EstadoAEAT TEXT, Estado TEXT, ErrorID INTEGER, ErrorDetalle TEXT, Emisor TEXT, NIFEmisor TEXT, NumSerieFactura TEXT, "
        "FechaExpedicionFactura TEXT, EmitidaPor TEXT, Tercero TEXT, TerceroNIF TEXT, Destinatario TEXT, DestinatarioNIF TEXT, "
        "DestinatarioPais TEXT, DestinatarioTipo TEXT, CuotaTotal REAL, ImporteTotal REAL, Incidencia TEXT, Subsanacion TEXT, "
        "RechazoPrevio TEXT, SinRegistroPrevio TEXT, TipoFactura TEXT, TipoRectificativa TEXT, RectificaFactura TEXT, "
        "RectificaFacturaFecha TEXT, Anular TEXT, Cupon TEXT, EncaNumSerieFactura TEXT, EncaFechaExpedicionFactura TEXT, "
        "EncaHuella TEXT, Huella TEXT, FechaOperacion TEXT, DescripcionOperacion TEXT, SIRazon TEXT, SINIF TEXT, "
        "SIidOtroPais TEXT, SIidOtroTipo TEXT, SIidOtroID TEXT, SISoftware TEXT, SISoftwareID TEXT, SISoftwareVersion TEXT, "
        "SISoftwareInstalacion TEXT, NumRegistroAcuerdoFacturacion TEXT, IdAcuerdoSistemaInformatico TEXT, "_s
            + slotColumns.join(u", "_s) + u", RectificaAbono TEXT)"_s,
        u"CREATE INDEX IX_RF_NumSerieFactura ON RF (NumSerieFactura)"_s,
        u"CREATE INDEX IX_RF_SISoftwareInstalacion ON RF (SISoftwareInstalacion)"_s,
        u"CREATE TABLE PAISES (ID_PAISES TEXT PRIMARY KEY, Nombre TEXT)"_s,
        u"INSERT INTO PAISES VALUES ('ES', 'España'), ('FR', 'Francia'), ('US', 'Estados Unidos'), ('PT', 'Portugal')"_s,
        u"CREATE TABLE INGRESOS (ID_INGRESOS TEXT PRIMARY KEY, ID_INGRESOSRectificacion TEXT, Rectificativa INTEGER, Estado TEXT)"_s,
        u"CREATE TABLE TPV (ID_TPV TEXT PRIMARY KEY, ID_TPVRectificacion TEXT, Rectificativa INTEGER, Estado TEXT)"_s,
    };
    for (const QString &sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            return query.lastError().text() + u": "_s + sql;
    }
    return {};
}

} // namespace qv::test
