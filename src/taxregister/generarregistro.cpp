// Building one record of table RF from an issued document, and its fingerprint.

#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"
#include "taxregister/tqverifactu_p.h"

#include "taxregister/aeatformat.h"
#include "taxregister/nif.h"

#include <optional>

using namespace Qt::StringLiterals;
using namespace verifactu;

namespace {

// The columns written, in table order; values not set stay NULL.
class FilaRF
{
public:
    void set(const QString &column, const QVariant &value)
    {
        const qsizetype i = m_columns.indexOf(column);
        if (i >= 0) {
            m_values[i] = value;
        } else {
            m_columns << column;
            m_values << value;
        }
    }
    QVariant get(const QString &column) const
    {
        const qsizetype i = m_columns.indexOf(column);
        return i >= 0 ? m_values.at(i) : QVariant();
    }
    const QStringList &columns() const { return m_columns; }
    const QVariantList &values() const { return m_values; }

private:
    QStringList m_columns;
    QVariantList m_values;
};

struct Tipo
{
    QString TipoFactura;
    QString RectificaFactura;
    QVariant RectificaFacturaFecha;
    QString RectificaAbono;
};

// A document date as stored in the register: the date at midnight. FechaAEAT refuses what is
// not a date.
QDateTime fechaRegistro(const QVariant &value)
{
    return QDateTime(QDate::fromString(FechaAEAT(value), u"dd-MM-yyyy"_s), QTime(0, 0), Qt::UTC);
}

bool fueraDelTerritorio(const DocumentoSource &doc, bool ticket, const QString &impuesto)
{
    if (ticket)
        return false;
    const QString provincia = doc.value(u"Provincia"_s).toString().toUpper();
    bool found = false;
    for (const QString &p : {u"TENERIFE"_s, u"LAS PALMAS"_s, u"CEUTA"_s, u"MELILLA"_s})
        found |= provincia.contains(p);
    return impuesto == u"3"_s ? !found : found;
}

} // namespace

bool TQVeriFactu::GenerarRegistro(const DocumentoSource &pDataSet, bool bTicket, const QString &sSubsano,
                                  const QString &sRechazo, int nErrorId)
{
    Q_UNUSED(nErrorId)
    if (!VeriFactuActivado())
        return false;
    const QString key = bTicket ? u"ID_TPV"_s : u"ID_INGRESOS"_s;
    if (pDataSet.atEnd())
        return false;
    const QString id = pDataSet.value(key).toString();
    const auto doc = [&](const QString &name) { return pDataSet.value(name); };

    // The head of this installation's chain, read and followed one record at a time: the chain is
    // held until the transaction that writes the record ends, so two programs of one installation
    // (one data folder opened twice) never both chain to the same record. Outside a caller's
    // transaction the record has one of its own.
    const QString instalacion = pSistemaInformatico->NumeroInstalacion;
    std::optional<qv::data::Transaction> own;
    if (!d->db->inTransaction())
        own.emplace(*d->db);
    d->db->dialect().holdUntilTransactionEnds(*d->db, u"RF|"_s + instalacion);
    QString encaNum;
    QVariant encaFecha;
    QString encaHuella;
    {
        const auto last = d->abrir(u"SELECT NumSerieFactura, FechaExpedicionFactura, Huella FROM RF "
                                   "WHERE SISoftwareInstalacion = :Instalacion ORDER BY ID_RF DESC"_s + d->limite1(),
                                   {{u"Instalacion"_s, instalacion}});
        if (!last->eof()) {
            encaNum = last->value(u"NumSerieFactura"_s).toString();
            const QDateTime fecha = HoraMuro(last->value(u"FechaExpedicionFactura"_s));
            encaFecha = fecha.isValid() ? QVariant(fecha) : QVariant();
            encaHuella = last->value(u"Huella"_s).toString();
        }
    }

    Tipo tipo;
    const bool rectificativa = doc(u"Rectificativa"_s).toBool();
    tipo.TipoFactura = bTicket ? u"F2"_s : u"F1"_s;
    if (rectificativa) {
        const QString table = bTicket ? u"TPV"_s : u"INGRESOS"_s;
        tipo.TipoFactura = bTicket ? u"R5"_s : u"R1"_s;
        tipo.RectificaFactura = doc(u"ID_"_s + table + u"Rectificacion"_s).toString();
        tipo.RectificaFacturaFecha = doc(u"FechaRectificacion"_s);
        // Without the corrected invoice the record would go out with no kind of correction,
        // which the agency refuses.
        if (tipo.RectificaFactura.trimmed().isEmpty())
            throw TaxRegisterError(qv::i18n::tr(u"La factura rectificativa %1 no indica el número de la factura que rectifica. "
                                   "Indique la factura rectificada antes de expedir la factura."_s).arg(id));
        // The corrected invoice is sent with its date; without one the record could never be sent.
        if (tipo.RectificaFacturaFecha.isNull() || tipo.RectificaFacturaFecha.toString().isEmpty())
            throw TaxRegisterError(qv::i18n::tr(u"La factura rectificativa %1 no indica la fecha de la factura %2 que rectifica. "
                                   "Indique la fecha de rectificación antes de expedir la factura."_s).arg(id, tipo.RectificaFactura));
        if (doc(u"TipoRectificativa"_s).toString() == u"S"_s) {
            if (!bTicket)
                tipo.TipoFactura = u"R4"_s;
            // The credit note: the first document correcting the same one that is not itself corrective.
            const auto abono = d->abrir(u"SELECT ID_%1, Rectificativa FROM %1 WHERE ID_%1Rectificacion = :ID ORDER BY ID_%1"_s.arg(table),
                                        {{u"ID"_s, tipo.RectificaFactura}});
            for (abono->first(); !abono->eof(); abono->next()) {
                const QVariant corrective = abono->value(u"Rectificativa"_s);
                if (corrective.isNull() || !corrective.toBool()) {
                    tipo.RectificaAbono = abono->value(u"ID_"_s + table).toString();
                    break;
                }
            }
        }
    }

    FilaRF rf;
    // The instant with the offset Madrid had at it: the wall time alone repeats in the autumn
    // hour, and the stated time must be the true one, never before the record it chains to.
    const QDateTime generacion = d->db->serverInstant().toTimeZone(ZonaHorariaAEAT());
    const QDateTime generacionSegundos(generacion.date(), QTime(generacion.time().hour(), generacion.time().minute(),
                                                                generacion.time().second()), Qt::UTC);
    const QString husoGeneracion = HusoHorario(generacion.offsetFromUtc());
    rf.set(u"FechaGeneracion"_s, generacionSegundos);
    rf.set(u"HusoGeneracion"_s, husoGeneracion);
    rf.set(u"RefExterna"_s, QString());
    rf.set(u"NIFEmisor"_s, ObligadoEmisionNIF);
    rf.set(u"NumSerieFactura"_s, id);
    rf.set(u"FechaExpedicionFactura"_s, fechaRegistro(doc(u"Fecha"_s)));
    if (const QDateTime operacion = HoraMuro(doc(u"FechaOperacion"_s)); operacion.isValid())
        rf.set(u"FechaOperacion"_s, fechaRegistro(QVariant(operacion.date())));

    QString pais = u"ES"_s;
    if (!bTicket) {
        const QString nombrePais = doc(u"Pais"_s).toString().trimmed();
        if (!nombrePais.isEmpty()) {
            // A name not in the table is refused: taking it as Spain would declare a wrong recipient.
            // Names are typed by hand: letter case and stray blanks do not make another country.
            auto it = std::find_if(FDTablePaises.cbegin(), FDTablePaises.cend(), [&](const Pais &p) {
                return p.Nombre.trimmed().compare(nombrePais, Qt::CaseInsensitive) == 0;
            });
            if (it == FDTablePaises.cend())
                throw TaxRegisterError(qv::i18n::tr(u"El país \"%1\" del cliente de la factura %2 no está en la tabla de países. "
                                       "Corrija el país del cliente antes de expedir la factura."_s).arg(nombrePais, id));
            pais = it->ID_PAISES;
        }
        // Cut to the column and the agency's limits, as the issuer's name is.
        rf.set(u"Destinatario"_s, doc(u"Nombre"_s).toString().left(120));
        rf.set(u"DestinatarioPais"_s, pais);
        if (pais == u"ES"_s) {
            // A Spanish NIF is sent as such and the agency's schema takes only nine characters:
            // another length would make the agency refuse every later submission with this record.
            const QString nif = verifactu::FormatNIF(doc(u"NIF"_s).toString());
            if (!nif.isEmpty() && nif.size() != 9)
                throw TaxRegisterError(qv::i18n::tr(u"El NIF \"%1\" del cliente de la factura %2 no tiene 9 caracteres. "
                                       "Corrija el NIF del cliente antes de expedir la factura."_s).arg(doc(u"NIF"_s).toString(), id));
            rf.set(u"DestinatarioTipo"_s, u"02"_s);
            rf.set(u"DestinatarioNIF"_s, nif);
        } else {
            rf.set(u"DestinatarioTipo"_s, EsPaisUE(pais) ? u"04"_s : u"06"_s);
            rf.set(u"DestinatarioNIF"_s, doc(u"NIF"_s).toString().left(20));
        }
    }
    rf.set(u"Subsanacion"_s, sSubsano);
    rf.set(u"RechazoPrevio"_s, sRechazo);
    rf.set(u"TipoFactura"_s, tipo.TipoFactura);
    if (rectificativa) {
        rf.set(u"RectificaFactura"_s, tipo.RectificaFactura);
        rf.set(u"RectificaFacturaFecha"_s, tipo.RectificaFacturaFecha.isNull() || tipo.RectificaFacturaFecha.toString().isEmpty()
                                               ? QVariant() : QVariant(fechaRegistro(tipo.RectificaFacturaFecha)));
        rf.set(u"RectificaAbono"_s, tipo.RectificaAbono);
        rf.set(u"TipoRectificativa"_s, doc(u"TipoRectificativa"_s).toString());
    }
    // An empty description column keeps the default: the agency needs one.
    QString descripcion = u"VENTAS "_s + tipo.TipoFactura;
    if (pDataSet.hasField(u"DescripcionOperacion"_s) && !doc(u"DescripcionOperacion"_s).toString().isEmpty())
        descripcion = doc(u"DescripcionOperacion"_s).toString();
    rf.set(u"DescripcionOperacion"_s, descripcion.left(500));
    rf.set(u"SIRazon"_s, pSistemaInformatico->NombreRazon);
    rf.set(u"SINIF"_s, pSistemaInformatico->NIF.value_or(QString()));
    rf.set(u"SISoftware"_s, pSistemaInformatico->NombreSistemaInformatico);
    rf.set(u"SISoftwareID"_s, pSistemaInformatico->IdSistemaInformatico);
    rf.set(u"SISoftwareVersion"_s, pSistemaInformatico->Version);
    rf.set(u"SISoftwareInstalacion"_s, instalacion);
    rf.set(u"EncaNumSerieFactura"_s, encaNum);
    rf.set(u"EncaFechaExpedicionFactura"_s, encaFecha);
    rf.set(u"EncaHuella"_s, encaHuella);

    double cuota = 0;
    double bases = 0;
    for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
        cuota += doc(u"TotalIVA"_s + n).toDouble() + doc(u"TotalRE"_s + n).toDouble();
        bases += doc(u"BaseImponible"_s + n).toDouble();
    }
    rf.set(u"CuotaTotal"_s, cuota);
    rf.set(u"ImporteTotal"_s, bases + cuota);

    HuellaRegistroAlta huella;
    huella.IDEmisorFactura = ObligadoEmisionNIF;
    huella.NumSerieFactura = id;
    huella.FechaExpedicionFactura = FechaAEAT(doc(u"Fecha"_s));
    huella.TipoFactura = tipo.TipoFactura;
    huella.CuotaTotal = ImporteAEAT(DiezMilesimas(cuota));
    huella.ImporteTotal = ImporteAEAT(DiezMilesimas(bases + cuota));
    huella.Huella = encaHuella;
    huella.FechaHoraHusoGenRegistro = FechaHoraHusoGenRegistro(generacionSegundos, husoGeneracion);
    rf.set(u"Huella"_s, huella.huella());

    // Tax breakdown.
    const QString clave = doc(u"ClaveRegimen"_s).toString();
    const QString calificacion = doc(u"CalificacionOperacion"_s).toString();
    const QString exenta = doc(u"OperacionExenta"_s).toString();
    const auto claves = [&](const QString &n) {
        if (!clave.isEmpty())
            rf.set(u"Clave"_s + n, clave);
        if (!calificacion.isEmpty())
            rf.set(u"CalificacionOperacion"_s + n, calificacion);
        if (!exenta.isEmpty())
            rf.set(u"OperacionExenta"_s + n, exenta);
        if (!rf.get(u"CalificacionOperacion"_s + n).toString().isEmpty() && !rf.get(u"OperacionExenta"_s + n).toString().isEmpty())
            throw TaxRegisterError(qv::i18n::tr(u"La factura %1 indica a la vez la calificación de la operación (%2) y una operación exenta (%3); "
                                   "la agencia solo admite una de las dos. Revise las claves de la factura, del cliente y de la configuración."_s)
                                       .arg(id, rf.get(u"CalificacionOperacion"_s + n).toString(), rf.get(u"OperacionExenta"_s + n).toString()));
    };
    // A non-subject operation is neither exempt nor taxed: it states no exemption, rate or tax.
    const bool noSujeta = calificacion == u"N1"_s || calificacion == u"N2"_s;
    if (doc(u"SinIVA"_s).toBool()) {
        rf.set(u"Impuesto1"_s, m_impuesto);
        QString exencion;
        // A ticket has no country: it is a sale in Spain.
        if (fueraDelTerritorio(pDataSet, bTicket, m_impuesto)) {
            rf.set(u"Clave1"_s, u"02"_s);
            exencion = u"E2"_s;
        } else if (pais != u"ES"_s) {
            rf.set(u"Clave1"_s, EsPaisUE(pais) ? u"01"_s : u"02"_s);
            exencion = EsPaisUE(pais) ? u"E5"_s : u"E2"_s;
        } else {
            rf.set(u"Clave1"_s, u"01"_s);
            exencion = u"E1"_s;
        }
        if (!noSujeta)
            rf.set(u"OperacionExenta1"_s, exencion);
        // One slot declares the whole document: its total counts every slot's base.
        rf.set(u"Base1"_s, bases);
        claves(u"1"_s);
    } else {
        for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
            if (DiezMilesimas(doc(u"BaseImponible"_s + n).toDouble()) == 0)
                continue;
            rf.set(u"Impuesto"_s + n, m_impuesto);
            rf.set(u"Clave"_s + n, u"01"_s);
            if (noSujeta) {
                rf.set(u"CalificacionOperacion"_s + n, calificacion);
            } else if (calificacion != u"S2"_s) {
                rf.set(u"CalificacionOperacion"_s + n, u"S1"_s);
                if (m_impuesto == u"1"_s && DiezMilesimas(doc(u"TotalRE"_s + n).toDouble()) != 0)
                    rf.set(u"Clave"_s + n, u"18"_s);
                rf.set(u"Tipo"_s + n, doc(u"IVA"_s + n).toDouble());
                rf.set(u"RE"_s + n, doc(u"RE"_s + n).toDouble());
                rf.set(u"CuotaTipo"_s + n, doc(u"TotalIVA"_s + n).toDouble());
                rf.set(u"CuotaRE"_s + n, doc(u"TotalRE"_s + n).toDouble());
            } else {
                rf.set(u"CalificacionOperacion"_s + n, u"S2"_s);
            }
            rf.set(u"Base"_s + n, doc(u"BaseImponible"_s + n).toDouble());
            claves(n);
        }
        // Reverse charge is sent with no tax; a tax in the record would not match its fingerprint.
        if (calificacion == u"S2"_s && DiezMilesimas(cuota) != 0)
            throw TaxRegisterError(qv::i18n::tr(u"La factura %1 es de inversión del sujeto pasivo y no puede llevar cuota de impuesto."_s).arg(id));
    }
    if (noSujeta && DiezMilesimas(cuota) != 0)
        throw TaxRegisterError(qv::i18n::tr(u"La factura %1 es de una operación no sujeta (%2) y no puede llevar cuota de impuesto."_s).arg(id, calificacion));

    if (!sSubsano.isEmpty()) {
        const auto previo = d->abrir(u"SELECT EstadoAEAT, Subsanacion, ErrorID FROM RF WHERE NumSerieFactura = :IDFT ORDER BY ID_RF DESC"_s
                                         + d->limite1(), {{u"IDFT"_s, id}});
        rf.set(u"Subsanacion"_s, u"S"_s);
        if (!previo->eof()) {
            const QString estado = previo->value(u"EstadoAEAT"_s).toString();
            rf.set(u"Estado"_s, estado);
            if (estado == u"Incorrecto"_s)
                rf.set(u"RechazoPrevio"_s, u"X"_s);
            else if (previo->value(u"Subsanacion"_s).toString() == u"S"_s)
                rf.set(u"RechazoPrevio"_s, u"S"_s);
            if (previo->value(u"ErrorID"_s).toInt() == 2001)
                rf.set(u"DestinatarioTipo"_s, u"07"_s);
        }
    }

    QStringList marks;
    QVariantMap values;
    for (qsizetype i = 0; i < rf.columns().size(); ++i) {
        marks << u':' + rf.columns().at(i);
        values.insert(rf.columns().at(i), rf.values().at(i));
    }
    d->db->execSQL(u"INSERT INTO RF (%1) VALUES (%2)"_s.arg(rf.columns().join(u", "_s), marks.join(u", "_s)), values);
    if (own)
        own->commit();
    ++Pendientes;
    return true;
}
