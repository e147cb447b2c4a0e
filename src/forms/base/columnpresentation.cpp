/*
 * Turns a column's name, type and value into what grids and editors show. A static table keyed by
 * lower-cased field name holds Spanish captions and number kinds. Captions drawn from it pass
 * through translated, while cellText uses the number kind to build an EditorItem for formatValue,
 * and cellData answers a model's roles on top of both. Apart from that table nothing is kept
 * between calls, so a caption follows the language and labels set at the moment it is asked for.
 */
#include "forms/base/columnpresentation.h"

#include "core/datamodulemain.h"
#include "core/expenseconcepts.h"
#include "forms/base/editoritems.h"
#include "platform/data/field.h"

#include <QHash>

namespace qv::forms {

namespace {

using qv::data::FieldType;

// The number kinds of the columns that show a fixed number of decimals.
enum class NumberKind { Plain, Money, Total, Rate, Quantity, Whole };

// One entry of the catalogue. The caption points at a string literal and is decoded as UTF-8 by
// columnCaption, because it holds accents; a row that names no kind is Plain.
struct ColumnInfo
{
    const char *caption;
    NumberKind kind = NumberKind::Plain;
};

// Captions in Spanish, the language the translation table translates from.
const QHash<QString, ColumnInfo> &catalogue()
{
    // Built once, on the first call, and left unchanged afterwards, which is what lets infoOf hand
    // out pointers into it.
    static const QHash<QString, ColumnInfo> columns = [] {
        const std::initializer_list<std::pair<const char *, ColumnInfo>> rows = {
            {"ID_CLIENTES", {"Cód. cliente"}},
            {"ID_PROVEEDORES", {"Cód. proveedor"}},
            {"ID_PRODUCTOS", {"Código"}},
            {"ID_FORMAS_PAGO", {"Forma de pago"}},
            {"ID_PAISES", {"País"}},
            {"ID_PROVINCIAS", {"Provincia"}},
            {"ID_COMERCIALES", {"Comercial"}},
            {"ID_PRESUPUESTOS", {"Presupuesto"}},
            {"ID_INGRESOSRectificacion", {"Factura rectificada"}},
            {"ID_GRUPOS", {"Grupo"}},
            {"ID_USUARIOS", {"Usuario"}},
            {"ID_TABLA", {"Tabla"}},
            {"ID_CLAVE", {"Clave"}},
            {"ID_IDIOMAS", {"Idioma"}},
            {"Codigo", {"Código"}},
            {"Nombre", {"Nombre"}},
            {"NombreComercial", {"Nombre comercial"}},
            {"NombreFormaPago", {"Forma de pago"}},
            {"NIF", {"NIF"}},
            {"Direccion", {"Dirección"}},
            {"CodigoPostal", {"Código postal"}},
            {"Ciudad", {"Ciudad"}},
            {"Provincia", {"Provincia"}},
            {"Pais", {"País"}},
            {"Telefono", {"Teléfono"}},
            {"Movil", {"Móvil"}},
            {"Fax", {"Fax"}},
            {"Email", {"Email"}},
            {"Web", {"Web"}},
            {"Contacto", {"Contacto"}},
            {"NumeroCuenta", {"IBAN"}},
            {"Entidad", {"Banco"}},
            {"BIC", {"BIC"}},
            {"SinIVA", {"Sin IVA"}},
            {"ConRE", {"Con RE"}},
            {"ConIRPF", {"Con IRPF"}},
            {"Observaciones", {"Observaciones"}},
            {"SEPAMndId", {"Mandato"}},
            {"SEPAMndDate", {"Fecha de firma"}},
            {"OrganoGestor", {"Órgano gestor"}},
            {"UnidadTramitadora", {"Unidad tramitadora"}},
            {"OficinaContable", {"Oficina contable"}},
            {"OrganoProponente", {"Órgano proponente"}},
            {"IdUsuario", {"Usuario"}},
            {"ClaveRegimen", {"Clave de régimen"}},
            {"CalificacionOperacion", {"Calificación"}},
            {"OperacionExenta", {"Exención"}},
            {"TipoFactura", {"Tipo de factura"}},
            {"TipoRectificativa", {"Tipo de rectificativa"}},
            {"Fecha", {"Fecha"}},
            {"FechaOperacion", {"Fecha de operación"}},
            {"FechaRectificacion", {"Fecha de rectificación"}},
            {"MotivoRectificacion", {"Motivo de la rectificación"}},
            {"Rectificativa", {"Rectificativa"}},
            {"Pagado", {"Pagado"}},
            {"Traspasado", {"Traspasado"}},
            {"Estado", {"Estado"}},
            {"Clase", {"Clase"}},
            {"Lote", {"Lote"}},
            {"Posicion", {"Posición", NumberKind::Whole}},
            {"Descripcion", {"Descripción"}},
            {"DescripcionRTF", {"Descripción"}},
            {"Concepto", {"Concepto"}},
            {"Cantidad", {"Cantidad", NumberKind::Quantity}},
            {"Precio", {"Precio", NumberKind::Money}},
            {"Importe", {"Importe", NumberKind::Money}},
            {"Descuento", {"Descuento", NumberKind::Rate}},
            {"IVA", {"IVA", NumberKind::Rate}},
            {"RE", {"RE", NumberKind::Rate}},
            {"IRPF", {"IRPF", NumberKind::Rate}},
            {"Comision", {"Comisión", NumberKind::Rate}},
            {"IVA1", {"% IVA 1", NumberKind::Rate}},
            {"IVA2", {"% IVA 2", NumberKind::Rate}},
            {"IVA3", {"% IVA 3", NumberKind::Rate}},
            {"RE1", {"% RE 1", NumberKind::Rate}},
            {"RE2", {"% RE 2", NumberKind::Rate}},
            {"RE3", {"% RE 3", NumberKind::Rate}},
            {"BaseImponible1", {"Base imponible 1", NumberKind::Total}},
            {"BaseImponible2", {"Base imponible 2", NumberKind::Total}},
            {"BaseImponible3", {"Base imponible 3", NumberKind::Total}},
            {"TotalIVA1", {"Cuota IVA 1", NumberKind::Total}},
            {"TotalIVA2", {"Cuota IVA 2", NumberKind::Total}},
            {"TotalIVA3", {"Cuota IVA 3", NumberKind::Total}},
            {"TotalRE1", {"Cuota RE 1", NumberKind::Total}},
            {"TotalRE2", {"Cuota RE 2", NumberKind::Total}},
            {"TotalRE3", {"Cuota RE 3", NumberKind::Total}},
            {"TotalIRPF", {"Retención IRPF", NumberKind::Total}},
            {"TotalDescuento", {"Total descuento", NumberKind::Total}},
            {"OtrasCantidades", {"Otras cantidades", NumberKind::Total}},
            {"TOTAL", {"Total", NumberKind::Total}},
            {"TOTALPendiente", {"Pendiente", NumberKind::Total}},
        };
        QHash<QString, ColumnInfo> out;
        // Keys are lower-cased so that lookups ignore case. Two rows whose names differ just in
        // case would share a key, and the later one would replace the earlier.
        for (const auto &[name, info] : rows)
            out.insert(QString::fromLatin1(name).toLower(), info);
        return out;
    }();
    return columns;
}

// Looks a field up by name alone, whatever its table, so a column called "Precio" has the same
// caption and decimals wherever it appears. Null means the catalogue does not know the field.
const ColumnInfo *infoOf(const QString &field)
{
    const auto &c = catalogue();
    const auto it = c.constFind(field.toLower());
    return it == c.constEnd() ? nullptr : &*it;
}

QString translated(const QString &text)
{
    // Translation comes first and the configured labels are applied to its result. With no data
    // module the Spanish text is returned as it stands.
    const TDataModuleMain *dm = TDataModuleMain::instance();
    return dm ? dm->ConfigLabels().apply(dm->qLocalize(text)) : text;
}

// Builds the display format for a number kind as a nameless Currency item, which cellText hands to
// formatValue.
EditorItem numberItem(NumberKind kind)
{
    EditorItem item{QString(), EditorKind::Currency};
    switch (kind) {
    case NumberKind::Money:
    case NumberKind::Total: {
        // Money takes its decimals from the shared editor items, so grids and editors agree. A
        // missing item, or one whose decimals are negative, falls back to 2.
        const EditorItem *money = findEditorItem(kind == NumberKind::Money ? QStringLiteral("qMoney") : QStringLiteral("qMoneyTotal"));
        item.decimals = money && money->decimals >= 0 ? money->decimals : 2;
        break;
    }
    // Two decimals at most: a rate of 21 reads "21", without trailing zeros.
    case NumberKind::Rate:
        item.decimals = 2;
        item.upToDecimals = true;
        break;
    case NumberKind::Whole:
        item.decimals = 0;
        break;
    // Quantities and numbers of no known kind keep up to six decimals, so a small fraction such as
    // 0.125 is not rounded away to two.
    case NumberKind::Quantity:
    case NumberKind::Plain:
        item.decimals = 6;
        item.upToDecimals = true;
        break;
    }
    // Whole numbers go ungrouped: position 1200 reads "1200", with no thousands separator.
    item.grouped = kind != NumberKind::Whole;
    return item;
}

} // namespace

QString columnCaption(const QString &table, const QString &field)
{
    // Tested before the catalogue, which has its own caption for the same name: ID_CLIENTES is
    // "Código" within CLIENTES but "Cód. cliente" in a table that refers to it. An empty table
    // name skips this test.
    if (!table.isEmpty() && field.compare(QStringLiteral("ID_") + table, Qt::CaseInsensitive) == 0)
        return translated(QStringLiteral("Código"));
    if (const ColumnInfo *info = infoOf(field))
        return translated(QString::fromUtf8(info->caption));
    // A field the catalogue lacks is shown by its own name, still passed through translation so
    // that an entry for it can take effect.
    return translated(field);
}

QString headerCaption(const QString &table, const QString &field, const QString &given)
{
    return given.isEmpty() ? columnCaption(table, field) : translated(given);
}

QString keyTable(const QString &firstField)
{
    // Drops the three characters of the prefix and keeps the rest as written. A first field
    // without the prefix gives an empty table, with which columnCaption skips its own-key test.
    return firstField.startsWith(QStringLiteral("ID_"), Qt::CaseInsensitive) ? firstField.mid(3) : QString();
}

bool hasCaption(const QString &field)
{
    return infoOf(field) != nullptr;
}

// Compares names without regard to case. The header's key is worked out from the name of the lines
// table, so this depends on that naming pattern being kept.
bool isHiddenLineColumn(const QString &linesTable, const QString &field)
{
    if (field.compare(QStringLiteral("ID_") + linesTable, Qt::CaseInsensitive) == 0
        || field.compare(QStringLiteral("Posicion"), Qt::CaseInsensitive) == 0
        || field.compare(QStringLiteral("DescripcionRTF"), Qt::CaseInsensitive) == 0)
        return true;
    // The header's key: the lines table is the header's name with "_DATOS".
    const qsizetype cut = linesTable.lastIndexOf(QLatin1Char('_'));
    // For PRESUPUESTOS_DATOS the text before the last underscore is PRESUPUESTOS, so
    // ID_PRESUPUESTOS is hidden. A table name with no underscore, or with its last one in first
    // place, has no header key to hide.
    return cut > 0 && field.compare(QStringLiteral("ID_") + linesTable.left(cut), Qt::CaseInsensitive) == 0;
}

bool isNumberType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Decimal || type == FieldType::Integer
           || type == FieldType::LargeInt;
}

namespace {

// Columns holding the code of a fixed list show the entry's name: the expense concept's "G01
// Compra de existencias" rather than "G01". A code the list lacks shows as stored.
QString nameOfCode(const QString &field, const QString &code)
{
    // An empty result tells cellText that there is no name to show, so it goes on to the ordinary
    // display text.
    if (field.compare(QLatin1String("ConceptoGasto"), Qt::CaseInsensitive) != 0 || code.isEmpty())
        return {};
    // The code is the first three characters of each entry's text and is matched exactly, case
    // included: "G01" finds "G01 Compra de existencias".
    for (const QString &texto : qv::core::expenseConceptTexts())
        if (texto.left(3) == code)
            return texto;
    return {};
}

} // namespace

QString cellText(const QString &field, FieldType type, const QVariant &value)
{
    // Booleans get no text here because cellData gives their state under CheckStateRole; a text as
    // well would show beside the check mark.
    if (!value.isValid() || value.isNull() || type == FieldType::Boolean)
        return {};
    // Number types are settled here and return, so the look-up of code names below applies just to
    // the other types.
    if (isNumberType(type)) {
        const ColumnInfo *info = infoOf(field);
        return formatValue(numberItem(info ? info->kind : NumberKind::Plain), value);
    }
    if (const QString name = nameOfCode(field, value.toString()); !name.isEmpty())
        return name;
    return qv::data::displayText(type, value);
}

QVariant cellData(const QString &field, FieldType type, const QVariant &value, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        return cellText(field, type, value);
    case Qt::CheckStateRole:
        // A NULL Boolean converts to false, so it shows as an unchecked box and looks the same as
        // a stored false.
        if (type == FieldType::Boolean)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (isNumberType(type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    // Given as a plain int, so a reader has to convert it back to FieldType.
    case FieldTypeRole:
        return int(type);
    default:
        return {};
    }
}

} // namespace qv::forms
