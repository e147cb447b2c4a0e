/*
 * Decides whether a sales document can be issued, reading its header and lines and returning at
 * the first error. ValidarDocumento runs the local tests first and the agency's NIF check last, so
 * no network call is spent on a document that already failed. The line tests walk the dataset
 * through algunaLinea, whose CursorGuard brings the caller's row back. A corrected document that
 * cannot be found is only a warning, carried to the end and dropped if a later test finds an
 * error.
 */
#include "taxregister/tqverifactu_p.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "taxregister/aeatformat.h"
#include "taxregister/validardocumento.h"

#include <QRegularExpression>

#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;
using qv::data::DataSet;

namespace verifactu {

namespace {

// Puts a dataset's cursor back and lets its controls show again however the search ends.
class CursorGuard
{
public:
    explicit CursorGuard(DataSet &ds) : m_ds(ds), m_recNo(ds.recNo()) { m_ds.disableControls(); }
    ~CursorGuard()
    {
        // The row is set back before the controls are enabled, so they show the caller's row and
        // not the last one visited. A start position of zero or less, or beyond the present row
        // count, is left alone.
        if (m_recNo > 0 && m_ds.recNo() != m_recNo && m_recNo <= m_ds.recordCount())
            m_ds.setRecNo(m_recNo);
        m_ds.enableControls();
    }
    CursorGuard(const CursorGuard &) = delete;
    CursorGuard &operator=(const CursorGuard &) = delete;

private:
    DataSet &m_ds;
    int m_recNo;
};

// A line whose Clase is missing or empty counts as a concept, like bien and servicio; other values
// make it a charge, which must have rate 0 for the document to pass.
bool esConcepto(const DataSet &lines)
{
    const qv::data::Field *clase = lines.findField(u"Clase"_s);
    const QString c = clase ? clase->value().toString().toLower() : QString();
    return c.isEmpty() || c == u"bien"_s || c == u"servicio"_s;
}

double tipo(const DataSet &lines)
{
    const qv::data::Field *iva = lines.findField(u"IVA"_s);
    return iva ? iva->value().toDouble() : 0;
}

// Every line of the dataset, the cursor put back afterwards; stops when f returns true.
bool algunaLinea(DataSet &lines, const std::function<bool(const DataSet &)> &f)
{
    if (!lines.isActive())
        return false;
    // Must be made before first() moves the cursor, as it records the row to return to; the early
    // return in the loop restores it as well.
    CursorGuard guard(lines);
    for (lines.first(); !lines.eof(); lines.next())
        if (f(lines))
            return true;
    return false;
}

// Blanks alone count as empty, but a numeric 0 does not, since its text is "0".
bool vacio(const qv::data::Field *f)
{
    return !f || f->value().toString().trimmed().isEmpty();
}

// Entries are matched as lower-case prefix.field, the prefix being the dataset's first field name
// without ID_: with ID_INGRESOS first, the column NIF is matched by ingresos.nif. A row's own
// fields are tested before its nested datasets, which build their own prefix the same way. A
// dataset without rows reports nothing.
QString buscarObligatorio(DataSet &ds, const QSet<QString> &entradas)
{
    if (!ds.isActive() || ds.fieldCount() == 0)
        return {};
    QString prefijo = ds.field(0)->fieldName();
    if (prefijo.startsWith(u"ID_"_s, Qt::CaseInsensitive))
        prefijo = prefijo.mid(3);
    prefijo = (prefijo + u'.').toLower();
    CursorGuard guard(ds);
    for (ds.first(); !ds.eof(); ds.next()) {
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const qv::data::Field *f = ds.field(i);
            if (f->readOnly || f->autoIncrement || f->nestedDataSet())
                continue;
            if (entradas.contains(prefijo + f->fieldName().toLower()) && vacio(f))
                return f->fieldName() + u" es obligatorio"_s;
        }
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (DataSet *nested = ds.field(i)->nestedDataSet())
                if (const QString m = buscarObligatorio(*nested, entradas); !m.isEmpty())
                    return m;
    }
    return {};
}

} // namespace

QString CamposObligatoriosVacios(DataSet &pDS, const QString &sObligatorios)
{
    // One entry per line; trimming and lower-casing here lets "INGRESOS.NIF " match the keys built
    // by buscarObligatorio. With no entry left the dataset is not walked.
    QSet<QString> entradas;
    for (const QString &line : sObligatorios.split(QRegularExpression(u"[\r\n]+"_s), Qt::SkipEmptyParts))
        if (const QString e = line.trimmed().toLower(); !e.isEmpty())
            entradas.insert(e);
    return entradas.isEmpty() ? QString() : buscarObligatorio(pDS, entradas);
}

bool MasDeTresTipos(DataSet &pDSD)
{
    // Rate 0 counts as a kind of its own: concepts at 21, 10, 4 and 0 make four and the answer is
    // true. Charges are left out, and the callback returns false so that every line is seen.
    QSet<QString> tipos;
    algunaLinea(pDSD, [&](const DataSet &l) {
        if (esConcepto(l))
            tipos.insert(QString::number(tipo(l)));
        return false;
    });
    return tipos.size() > 3;
}

bool HayCargosConImpuesto(DataSet &pDSD)
{
    return algunaLinea(pDSD, [](const DataSet &l) { return !esConcepto(l) && tipo(l) != 0; });
}

bool HayConceptosConImpuesto(DataSet &pDSD)
{
    // Looks at charges too. ValidarDocumento calls it after HayCargosConImpuesto has refused taxed
    // charges, so there a true result means a taxed concept.
    return algunaLinea(pDSD, [](const DataSet &l) { return tipo(l) != 0; });
}

} // namespace verifactu

namespace {

// Reads the header's current row. A column the dataset lacks reads as empty text or false, which
// lets the same checks serve both invoice and ticket headers.
class CabeceraDocumento
{
public:
    explicit CabeceraDocumento(const DataSet &ds) : m_ds(ds) {}
    bool has(const QString &column) const { return m_ds.findField(column) != nullptr; }
    QVariant value(const QString &column) const
    {
        const qv::data::Field *f = m_ds.findField(column);
        return f ? f->value() : QVariant();
    }
    QString text(const QString &column) const { return value(column).toString().trimmed(); }
    bool flag(const QString &column) const { return value(column).toBool(); }
    QDate date(const QString &column) const { return verifactu::HoraMuro(value(column)).date(); }

private:
    const DataSet &m_ds;
};

} // namespace

QString TQVeriFactu::ValidarDocumento(DataSet &pDSM, DataSet &pDSD)
{
    const CabeceraDocumento h(pDSM);
    const QString label = m_impuesto == u"3"_s ? u"IGIC"_s : m_impuesto == u"2"_s ? u"IPSI"_s : u"IVA"_s;
    const bool ticket = h.has(u"ID_TPV"_s);
    const QString tabla = ticket ? u"TPV"_s : u"INGRESOS"_s;
    // An invoice that names a corrected one without being marked Rectificativa. It still needs a
    // known country, but skips the customer-data test and the online NIF check.
    const bool abono = !ticket && !h.text(u"ID_INGRESOSRectificacion"_s).isEmpty() && !h.flag(u"Rectificativa"_s);
    const QString pais = h.text(u"Pais"_s);
    const bool espana = pais.toLower() == u"españa"_s;

    if (const QString m = verifactu::CamposObligatoriosVacios(pDSM, d->config_(u"Obligatorios"_s).toString()); !m.isEmpty())
        return m;
    if (!ticket) {
        const bool known = std::any_of(FDTablePaises.cbegin(), FDTablePaises.cend(), [&](const Pais &p) { return p.Nombre == pais; });
        if (!known)
            return u"El país no está definido correctamente: "_s + h.value(u"Pais"_s).toString();
        if (!abono) {
            QString missing;
            const QList<QPair<QString, QString>> items{{u"Nombre"_s, u"Nombre, "_s}, {u"Direccion"_s, u"Dirección, "_s},
                                                       {u"CodigoPostal"_s, u"Código postal, "_s}, {u"Ciudad"_s, u"Ciudad, "_s},
                                                       {u"NIF"_s, u"NIF, "_s}, {u"Pais"_s, u"País, "_s}};
            for (const auto &[column, name] : items)
                if (h.text(column).isEmpty())
                    missing += name;
            if (espana && h.text(u"Provincia"_s).isEmpty())
                missing += u"Provincia, "_s;
            // Each name was added with a trailing comma and blank, which chopped(2) takes off the
            // end: "Ciudad, NIF, " becomes "Ciudad, NIF".
            if (!missing.isEmpty())
                return u"El cliente no tiene asignados los datos de facturación obligatorios: "_s + missing.chopped(2) + u". "_s
                     + u"Reasigne el cliente de nuevo al documento para recargar todos los datos"_s;
        }
    }
    if (!pDSD.isActive() || pDSD.recordCount() == 0)
        return u"No hay conceptos o productos en este documento"_s;
    if (verifactu::MasDeTresTipos(pDSD))
        return u"Hay más de 3 tipos de "_s + label;
    if (verifactu::HayCargosConImpuesto(pDSD))
        return u"No se permiten suplidos/tasas/recargos/etc con "_s + label;
    const bool sinIVA = h.flag(u"SinIVA"_s);
    const bool conImpuesto = verifactu::HayConceptosConImpuesto(pDSD);
    if (sinIVA && conImpuesto)
        return u"No pueden existir conceptos con "_s + label + u" para facturas exentas"_s;
    const QString clave = h.text(u"ClaveRegimen"_s);
    // With ConRE an empty regime passes, as does 18; 01, for example, is refused.
    if (h.flag(u"ConRE"_s) && !clave.isEmpty() && clave != u"18"_s)
        return u"Recargo equivalencia no puede informarse con clave de régimen que no sea 18"_s;
    if (ticket && verifactu::DiezMilesimas(h.value(u"TOTAL"_s).toDouble()) > verifactu::DiezMilesimas(3000))
        return u"Una factura simplificada no puede superar los 3.000 €"_s;
    // Without a valid operation date both tests are skipped. An operation dated the same day as
    // the invoice, or today, passes.
    if (const QDate operacion = h.date(u"FechaOperacion"_s); operacion.isValid()) {
        if (h.date(u"Fecha"_s) < operacion)
            return u"La fecha de operación no puede ser mayor que la fecha de expedición"_s;
        if (operacion > GetServerDate())
            return u"La fecha de operación no puede ser futura"_s;
    }
    // The warning does not end the validation: an error found after it is what the user must fix.
    QString advertencia;
    if (h.flag(u"Rectificativa"_s)) {
        const QString m = validarRectificativa(pDSM, ticket, tabla, &advertencia);
        if (!m.isEmpty())
            return m;
    }
    // S2 (reverse charge) and the N keys (not subject) both need every line at rate 0 with SinIVA
    // off: the absence of tax then comes from the qualification, not from an exemption.
    const QString calificacion = h.text(u"CalificacionOperacion"_s);
    if (calificacion == u"S2"_s) {
        if (sinIVA)
            return u"No se puede marcar la operación como exenta (sin "_s + label + u") y al mismo tiempo inversión de sujeto pasivo"_s;
        if (conImpuesto)
            return u"No pueden existir conceptos con "_s + label + u" para una operación de inversión de sujeto pasivo"_s;
    } else if (calificacion.startsWith(u'N')) {
        if (sinIVA)
            return u"No puede ser exenta y no sujeta"_s;
        if (conImpuesto)
            return u"No pueden existir conceptos con "_s + label + u" para operaciones no sujetas"_s;
    } else if (!calificacion.isEmpty() && sinIVA) {
        // An exempt document is sent with its exemption; a qualification beside it is refused by the agency.
        return u"No se puede marcar la operación como exenta (sin "_s + label + u") y al mismo tiempo con la calificación "_s
             + calificacion;
    }
    // An exemption demands SinIVA, while the tests above refuse SinIVA beside a qualification, so
    // a document with both keys filled cannot get past this point.
    if (!h.text(u"OperacionExenta"_s).isEmpty()) {
        if (!sinIVA)
            return u"No se puede aplicar "_s + label + u" con operaciones exentas"_s;
        if (conImpuesto)
            return u"No pueden existir conceptos con "_s + label + u" para operaciones exentas"_s;
    }
    if (!ticket && !abono && espana) {
        bool sinRespuesta = false;
        const QString answer = comprobarNIF(h.text(u"NIF"_s), h.text(u"Nombre"_s), &sinRespuesta);
        // The agency's service being down is no fault of the document: the user is warned and
        // decides; the agency checks the NIF again when it receives the record.
        if (sinRespuesta)
            return (advertencia.isEmpty() ? u"Advertencia: "_s : advertencia + u"\r\n"_s) + answer;
        // Tested at the start of the text, so a verdict that merely contains the word further on
        // does not pass. It is returned as the error, without the pending warning.
        if (!answer.startsWith(u"IDENTIFICADO"_s))
            return answer;
    }
    return advertencia;
}

// Reports in two ways: the returned text is an error that ends the validation, while *advertencia,
// which must not be null, is set only when the corrected document is not found. The column names
// are built from tabla, so INGRESOS gives ID_INGRESOSRectificacion.
QString TQVeriFactu::validarRectificativa(const DataSet &pDSM, bool ticket, const QString &tabla, QString *advertencia)
{
    const CabeceraDocumento h(pDSM);
    const QString corregida = h.text(u"ID_"_s + tabla + u"Rectificacion"_s);
    if (corregida.isEmpty() || (!ticket && h.text(u"MotivoRectificacion"_s).isEmpty()))
        return ticket ? u"Debe indicar el número de factura a rectificar"_s
                      : u"Debe indicar el número de factura que desea rectificar y el motivo"_s;
    const QDate fecha = h.date(u"FechaRectificacion"_s);
    if (!fecha.isValid())
        return ticket ? u"Debe indicar la fecha de expedición de la factura a rectificar"_s
                      : u"Debe indicar la fecha de expedición de la factura que va a rectificar"_s;
    if (fecha > GetServerDate())
        return u"La fecha de expedición de la factura a rectificar no puede ser futura"_s;
    if (!ticket && corregida.startsWith(u"Borr"_s))
        return u"No se puede rectificar un borrador"_s;
    const QString clave = u"ID_"_s + tabla;
    if (h.text(u"TipoRectificativa"_s) == u"S"_s) {
        // Substitution needs an earlier credit document pointing at the same number. Rectificativa
        // may be null there as well as false, and a comparison with null is not true in SQL, hence
        // the separate IS NULL. Only table and column names are placed in the text; the number is
        // bound as a parameter.
        const auto abonos = d->abrir(u"SELECT %1 FROM %2 WHERE %1Rectificacion = :id AND (Rectificativa IS NULL OR Rectificativa = :no)"_s
                                         .arg(clave, tabla), {{u"id"_s, corregida}, {u"no"_s, false}});
        if (abonos->eof())
            return ticket ? u"No existe ticket de abono previo para rectificar por sustitución"_s
                          : u"No existe factura de abono previo para rectificar por sustitución"_s;
    }
    const auto existe = d->abrir(u"SELECT %1 FROM %2 WHERE %1 = :id"_s.arg(clave, tabla), {{u"id"_s, corregida}});
    if (existe->eof())
        *advertencia = u"Advertencia: No existe el número de factura a rectificar"_s;
    return {};
}
