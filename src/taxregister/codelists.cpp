/*
 * Holds the fixed code lists of the tax register, their Spanish texts, the country lists and the
 * advice for error codes. The Tabla functions build a fresh table on each call, whereas the
 * country lists and the error table are built once, on first use, and shared by reference.
 * InformacionError ties the error part together: it looks up a code, takes its specific advice or
 * falls back on its number range, and puts together the message for the user. Lookups run through
 * the rows in order, which is enough for lists of this size.
 */
#include "taxregister/codelists.h"

#include "platform/i18n/translate.h"

using namespace Qt::StringLiterals;

namespace verifactu {

QString TablaCodigos::texto(const QString &id) const
{
    const CodigoTexto *row = find(id);
    // An unknown code gives an empty text and not an error, so a caller that must tell the two
    // apart should use find.
    return row ? row->Texto : QString();
}

const CodigoTexto *TablaCodigos::find(const QString &id) const
{
    // Codes are compared exactly, upper and lower case included. The pointer returned leads into
    // this table's own rows: it must not outlive the table, as it would if find were called on a
    // temporary returned by one of the functions below.
    for (const CodigoTexto &row : m_rows)
        if (row.Id == id)
            return &row;
    return nullptr;
}

namespace {

// Codes 01 to 05, which read the same in both lists L8A and L8B. A change here reaches both.
QList<CodigoTexto> clavesComunes()
{
    return {
        {u"01"_s, u"01 Operación de régimen general."_s},
        {u"02"_s, u"02 Exportación."_s},
        {u"03"_s, u"03 Operaciones a las que se aplique el régimen especial de bienes usados, objetos de arte, antigüedades y objetos de colección."_s},
        {u"04"_s, u"04 Régimen especial del oro de inversión."_s},
        {u"05"_s, u"05 Régimen especial de las agencias de viajes."_s},
    };
}

// Also common to both lists, but kept one by one because codes with differing texts stand between
// them. As objects with static initialisation, they must not be used through the tables from the
// initialisers of other source files, which may run earlier.
const CodigoTexto clave07{u"07"_s, u"07 Régimen especial del criterio de caja."_s};
const CodigoTexto clave09{u"09"_s, u"09 Facturación de las prestaciones de servicios de agencias de viaje que actúan como mediadoras en nombre y por cuenta ajena (D.A.4ª RD1619/2012)"_s};
const CodigoTexto clave10{u"10"_s, u"10 Cobros por cuenta de terceros de honorarios profesionales o de derechos derivados de la propiedad industrial, de autor u otros por cuenta de sus socios, asociados o colegiados efectuados por sociedades, asociaciones, colegios profesionales u otras entidades que realicen estas funciones de cobro."_s};
const CodigoTexto clave11{u"11"_s, u"11 Operaciones de arrendamiento de local de negocio."_s};

} // namespace

// The list for IVA. The numbering has gaps (12, 13 and 16 are absent), so a code is not a position
// in the list.
TablaCodigos TablaL8A()
{
    QList<CodigoTexto> rows = clavesComunes();
    rows << CodigoTexto{u"06"_s, u"06 Régimen especial grupo de entidades en IVA (Nivel Avanzado)"_s} << clave07
         << CodigoTexto{u"08"_s, u"08 Operaciones sujetas al IPSI  / IGIC (Impuesto sobre la Producción, los Servicios y la Importación  / Impuesto General Indirecto Canario)."_s}
         << clave09 << clave10 << clave11
         << CodigoTexto{u"14"_s, u"14 Factura con IVA pendiente de devengo en certificaciones de obra cuyo destinatario sea una Administración Pública."_s}
         << CodigoTexto{u"15"_s, u"15 Factura con IVA pendiente de devengo en operaciones de tracto sucesivo."_s}
         << CodigoTexto{u"17"_s, u"17 Operación acogida a alguno de los regímenes previstos en el Capítulo XI del Título IX (OSS e IOSS)"_s}
         << CodigoTexto{u"18"_s, u"18 Recargo de equivalencia."_s}
         << CodigoTexto{u"19"_s, u"19 Operaciones de actividades incluidas en el Régimen Especial de Agricultura, Ganadería y Pesca (REAGYP)"_s}
         << CodigoTexto{u"20"_s, u"20 Régimen simplificado"_s};
    return TablaCodigos(rows);
}

// The list for IGIC. The same code can mean something else than in L8A: 18 is the equivalence
// surcharge there and the small-business scheme here, and the simplified scheme is 20 there and 21
// here. A stored code therefore has to be looked up in the list of its own tax.
TablaCodigos TablaL8B()
{
    QList<CodigoTexto> rows = clavesComunes();
    rows << CodigoTexto{u"06"_s, u"06 Régimen especial grupo de entidades en IGIC (Nivel Avanzado)"_s} << clave07
         << CodigoTexto{u"08"_s, u"08 Operaciones sujetas al IPSI / IVA (Impuesto sobre la Producción, los Servicios y la Importación / Impuesto sobre el Valor Añadido)."_s}
         << clave09 << clave10 << clave11
         << CodigoTexto{u"14"_s, u"14 Factura con IGIC pendiente de devengo en certificaciones de obra cuyo destinatario sea una Administración Pública."_s}
         << CodigoTexto{u"15"_s, u"15 Factura con IGIC pendiente de devengo en operaciones de tracto sucesivo."_s}
         << CodigoTexto{u"17"_s, u"17 Régimen especial de comerciante minorista"_s}
         << CodigoTexto{u"18"_s, u"18 Régimen especial del pequeño empresario o profesional"_s}
         << CodigoTexto{u"19"_s, u"19 Operaciones interiores exentas por aplicación artículo 25 Ley 19/1994"_s}
         << CodigoTexto{u"20"_s, u"20 Operaciones sujetas al IPSI"_s}
         << CodigoTexto{u"21"_s, u"21 Régimen simplificado"_s};
    return TablaCodigos(rows);
}

// S codes are operations subject to the tax, N codes those that are not. Exempt operations have
// their own codes in TablaL10OperacionExenta.
TablaCodigos TablaL9CalificacionOperacion()
{
    return TablaCodigos({
        {u"S1"_s, u"S1 Operación Sujeta y No exenta - Sin inversión del sujeto pasivo."_s},
        {u"S2"_s, u"S2 Operación Sujeta y No exenta - Con Inversión del sujeto pasivo"_s},
        {u"N1"_s, u"N1 Operación No Sujeta artículo 7, 14, otros."_s},
        {u"N2"_s, u"N2 Operación No Sujeta por Reglas de localización."_s},
    });
}

TablaCodigos TablaL10OperacionExenta(bool igic)
{
    QList<CodigoTexto> rows{
        {u"E1"_s, u"E1 Exenta por el artículo 20"_s},
        {u"E2"_s, u"E2 Exenta por el artículo 21"_s},
        {u"E3"_s, u"E3 Exenta por el artículo 22"_s},
        {u"E4"_s, u"E4 Exenta por los artículos 23 y 24"_s},
        {u"E5"_s, u"E5 Exenta por el artículo 25"_s},
        {u"E6"_s, u"E6 Exenta por otros"_s},
    };
    // E7 and E8 exist only for IGIC; with IVA a lookup of either finds nothing.
    if (igic)
        rows << CodigoTexto{u"E7"_s, u"E7 Exenta"_s} << CodigoTexto{u"E8"_s, u"E8 Exenta"_s};
    return TablaCodigos(rows);
}

// F codes are ordinary invoices and R codes corrective ones. Simplified invoices have one of each,
// F2 and R5.
TablaCodigos TablaL2TipoFactura()
{
    return TablaCodigos({
        {u"F1"_s, u"F1 Factura (art. 6, 7.2 y 7.3 del RD 1619/2012)"_s},
        {u"F2"_s, u"F2 Factura Simplificada y Facturas sin identificación del destinatario art. 6.1.d) RD 1619/2012"_s},
        {u"F3"_s, u"F3 Factura emitida en sustitución de facturas simplificadas facturadas y declaradas"_s},
        {u"R1"_s, u"R1 Factura Rectificativa (Error fundado en derecho y Art. 80 Uno Dos y Seis LIVA)"_s},
        {u"R2"_s, u"R2 Factura Rectificativa (Art. 80.3)"_s},
        {u"R3"_s, u"R3 Factura Rectificativa (Art. 80.4)"_s},
        {u"R4"_s, u"R4 Factura Rectificativa (Resto)"_s},
        {u"R5"_s, u"R5 Factura Rectificativa en facturas simplificadas"_s},
    });
}

TablaCodigos TablaL3TipoRectificativa()
{
    // Unlike in the other tables, the texts here don't begin with the code.
    return TablaCodigos({{u"S"_s, u"Por sustitución"_s}, {u"I"_s, u"Por diferencias"_s}});
}

const QStringList &PaisesAEAT()
{
    // The order is part of the contract, because NombrePais takes a position in this list: 0 is
    // "AF", 2 is "DE". Inserting or sorting codes would change what an index means.
    static const QStringList codes{
    u"AF"_s, u"AL"_s, u"DE"_s, u"AD"_s, u"AO"_s, u"AI"_s, u"AQ"_s, u"AG"_s, u"SA"_s, u"DZ"_s, u"AR"_s, u"AM"_s, u"AW"_s, u"AU"_s, u"AT"_s, u"AZ"_s,
    u"BS"_s, u"BH"_s, u"BD"_s, u"BB"_s, u"BE"_s, u"BZ"_s, u"BJ"_s, u"BM"_s, u"BY"_s, u"BO"_s, u"BA"_s, u"BW"_s, u"BV"_s, u"BR"_s, u"BN"_s, u"BG"_s,
    u"BF"_s, u"BI"_s, u"BT"_s, u"CV"_s, u"KY"_s, u"KH"_s, u"CM"_s, u"CA"_s, u"CF"_s, u"CC"_s, u"CO"_s, u"KM"_s, u"CG"_s, u"CD"_s, u"CK"_s, u"KP"_s,
    u"KR"_s, u"CI"_s, u"CR"_s, u"HR"_s, u"CU"_s, u"TD"_s, u"CZ"_s, u"CL"_s, u"CN"_s, u"CY"_s, u"CW"_s, u"DK"_s, u"DM"_s, u"DO"_s, u"EC"_s, u"EG"_s,
    u"AE"_s, u"ER"_s, u"SK"_s, u"SI"_s, u"ES"_s, u"US"_s, u"EE"_s, u"ET"_s, u"FO"_s, u"PH"_s, u"FI"_s, u"FJ"_s, u"FR"_s, u"GA"_s, u"GM"_s, u"GE"_s,
    u"GS"_s, u"GH"_s, u"GI"_s, u"GD"_s, u"GR"_s, u"GL"_s, u"GU"_s, u"GT"_s, u"GG"_s, u"GN"_s, u"GQ"_s, u"GW"_s, u"GY"_s, u"HT"_s, u"HM"_s, u"HN"_s,
    u"HK"_s, u"HU"_s, u"IN"_s, u"ID"_s, u"IR"_s, u"IQ"_s, u"IE"_s, u"IM"_s, u"IS"_s, u"IL"_s, u"IT"_s, u"JM"_s, u"JP"_s, u"JE"_s, u"JO"_s, u"KZ"_s,
    u"KE"_s, u"KG"_s, u"KI"_s, u"KW"_s, u"LA"_s, u"LS"_s, u"LV"_s, u"LB"_s, u"LR"_s, u"LY"_s, u"LI"_s, u"LT"_s, u"LU"_s, u"XG"_s, u"MO"_s, u"MK"_s,
    u"MG"_s, u"MY"_s, u"MW"_s, u"MV"_s, u"ML"_s, u"MT"_s, u"FK"_s, u"MP"_s, u"MA"_s, u"MH"_s, u"MU"_s, u"MR"_s, u"YT"_s, u"UM"_s, u"MX"_s, u"FM"_s,
    u"MD"_s, u"MC"_s, u"MN"_s, u"ME"_s, u"MS"_s, u"MZ"_s, u"MM"_s, u"NA"_s, u"NR"_s, u"CX"_s, u"NP"_s, u"NI"_s, u"NE"_s, u"NG"_s, u"NU"_s, u"NF"_s,
    u"NO"_s, u"NC"_s, u"NZ"_s, u"IO"_s, u"OM"_s, u"NL"_s, u"BQ"_s, u"PK"_s, u"PW"_s, u"PA"_s, u"PG"_s, u"PY"_s, u"PE"_s, u"PN"_s, u"PF"_s, u"PL"_s,
    u"PT"_s, u"PR"_s, u"QA"_s, u"GB"_s, u"RW"_s, u"RO"_s, u"RU"_s, u"SB"_s, u"SV"_s, u"WS"_s, u"AS"_s, u"KN"_s, u"SM"_s, u"SX"_s, u"PM"_s, u"VC"_s,
    u"SH"_s, u"LC"_s, u"ST"_s, u"SN"_s, u"RS"_s, u"SC"_s, u"SL"_s, u"SG"_s, u"SY"_s, u"SO"_s, u"LK"_s, u"SZ"_s, u"ZA"_s, u"SD"_s, u"SS"_s, u"SE"_s,
    u"CH"_s, u"SR"_s, u"TH"_s, u"TW"_s, u"TZ"_s, u"TJ"_s, u"PS"_s, u"TF"_s, u"TL"_s, u"TG"_s, u"TK"_s, u"TO"_s, u"TT"_s, u"TN"_s, u"TC"_s, u"TM"_s,
    u"TR"_s, u"TV"_s, u"UA"_s, u"UG"_s, u"UY"_s, u"UZ"_s, u"VU"_s, u"VA"_s, u"VE"_s, u"VN"_s, u"VG"_s, u"VI"_s, u"WF"_s, u"YE"_s, u"DJ"_s, u"ZM"_s,
    u"ZW"_s, u"QU"_s, u"XB"_s, u"XU"_s, u"XN"_s,
    };
    return codes;
}

const QStringList &PaisesUE()
{
    // The 27 member states, Spain included. Greece is "GR" here, not the "EL" that its VAT numbers
    // start with.
    static const QStringList codes{u"DE"_s, u"AT"_s, u"BE"_s, u"BG"_s, u"CY"_s, u"HR"_s, u"DK"_s, u"SI"_s, u"ES"_s,
                                   u"EE"_s, u"FI"_s, u"FR"_s, u"GR"_s, u"HU"_s, u"IE"_s, u"IT"_s, u"LV"_s, u"LT"_s,
                                   u"LU"_s, u"MT"_s, u"NL"_s, u"PL"_s, u"PT"_s, u"CZ"_s, u"SK"_s, u"RO"_s, u"SE"_s};
    return codes;
}

bool PaisEnLista(const QString &pais)
{
    // Compares exactly, so "es" is not found, whereas EsPaisUE converts to upper case first.
    return PaisesAEAT().contains(pais);
}

QStringList ListaPaises(TipoListaPaises tipo)
{
    switch (tipo) {
    case TipoListaPaises::Todos:
        return PaisesAEAT();
    case TipoListaPaises::UE: {
        // Works on a copy, since the shared list must keep Spain for EsPaisUE and for the export
        // list below.
        QStringList codes = PaisesUE();
        codes.removeAll(u"ES"_s);
        return codes;
    }
    // All countries outside the EU, in the order of the full list. Spain drops out as well because
    // it is among the member states.
    case TipoListaPaises::Exportacion: {
        QStringList codes;
        for (const QString &code : PaisesAEAT())
            if (!PaisesUE().contains(code))
                codes << code;
        return codes;
    }
    }
    return {};
}

QString NombrePais(int index)
{
    // Returns the two-letter code at that position, not a country's name. The index refers to the
    // full list, not to a filtered one from ListaPaises; one out of range, such as -1 for no
    // selection, gives an empty text.
    return index >= 0 && index < PaisesAEAT().size() ? PaisesAEAT().at(index) : QString();
}

namespace {

QString sugerencia(int id)
{
    switch (id) {
    case 1110: case 1123:
        return u"Revisar nombre y NIF del cliente para emitir rectificativa"_s;
    // The neighbouring code 2004 is left out of this group on purpose of its own advice: it needs
    // no correction.
    case 2000: case 2001: case 2002: case 2003: case 2005: case 2006: case 2007: case 2008:
        return u"Requiere subsanar"_s;
    case 2004:
        return u"No requiere acción posterior ni subsanar"_s;
    case 3000: case 3001: case 3002: case 3003: case 3004:
        return u"No requiere realizar ninguna acción"_s;
    // No advice of its own; InformacionError then picks a general one by number range.
    default:
        return {};
    }
}

} // namespace

const QList<ErrorAEAT> &ErroresAEAT()
{
    static const QList<ErrorAEAT> table = [] {
        // Both ends of each range are included, so 3500 to 3503 makes four rows. Numbers between
        // the ranges, such as 1113, 1141 and 1204, are not known codes. The rows follow the order
        // of the ranges, not that of the numbers.
        const QList<QPair<int, int>> ranges{{4102, 4133}, {3500, 3503}, {4134, 4140}, {1100, 1112}, {1114, 1140},
                                            {1142, 1203}, {1205, 1279}, {3000, 3004}, {2000, 2008}};
        QList<ErrorAEAT> rows;
        for (const auto &[first, last] : ranges)
            for (int id = first; id <= last; ++id)
                rows << ErrorAEAT{id, QString(), sugerencia(id)};
        return rows;
    }();
    return table;
}

std::optional<ErrorAEAT> BuscarErrorAEAT(int id)
{
    // Returns a copy of the row, so the result does not depend on the table.
    for (const ErrorAEAT &row : ErroresAEAT())
        if (row.Id == id)
            return row;
    return std::nullopt;
}

QString InformacionError(const std::optional<int> &errorId, const QString &errorDetalle)
{
    const QString crlf = u"\r\n"_s;
    // The detail is joined on after arg has run, so a "%1" within the received text is left alone.
    QString text = qv::i18n::tr(u"Error recibido: %1"_s).arg(errorId ? QString::number(*errorId) : QString()) + crlf
                 + errorDetalle + crlf + crlf + qv::i18n::tr(u"Recomendaciones:"_s) + crlf;
    // Without a code, or with one that is not in the table, the text ends after the heading for
    // the recommendations.
    if (!errorId)
        return text;
    const std::optional<ErrorAEAT> row = BuscarErrorAEAT(*errorId);
    if (!row)
        return text;
    QString advice = qv::i18n::tr(row->Sugerir);
    if (advice.isEmpty()) {
        // Tested from the highest limit down, because a code like 4102 would pass all three tests.
        // So 3500 leads to support, and 1105 to a corrective invoice.
        if (*errorId >= 3000)
            advice = qv::i18n::tr(u"Contacte con soporte indicando el error detallado"_s);
        else if (*errorId >= 2000)
            advice = qv::i18n::tr(u"Requiere subsanar por parte del usuario"_s);
        else if (*errorId >= 1100)
            advice = qv::i18n::tr(u"Generalmente se requiere de emisión de factura rectificativa"_s);
    }
    if (!advice.isEmpty())
        text += advice + crlf;
    return text;
}

} // namespace verifactu
