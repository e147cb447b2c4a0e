#pragma once

#include "platform/data/fieldtype.h"

#include <QString>
#include <QVariant>

namespace qv::forms {

// How a column of the database is shown in grids and editors: the caption a user reads instead
// of the column's name, and its values with the decimals of their kind in the interface
// language's notation (Spanish: money "544,50", rates "21"; dates "31/12/2026", Booleans as
// check marks). Every grid model and bound editor asks here, so a column looks the same in
// lists, line grids and editors.

// The caption of `field` of `table` (table may be empty), translated into the interface
// language, the configured tax labels in place of "IVA", "NIF", "IRPF" and "Lote". The table's
// own key ("ID_" + table) is its "Código".
QString columnCaption(const QString &table, const QString &field);
// A column's header: the Spanish caption the window gave it presented as columnCaption presents
// its own, else columnCaption. Grid models answer their headers with it, so a header is never
// stored translated and reads right in whatever language and labels are set now.
QString headerCaption(const QString &table, const QString &field, const QString &given);
// The table whose own key is `firstField` ("ID_CLIENTES" gives CLIENTES): datasets name their
// key first. Empty when the field is no "ID_" key.
QString keyTable(const QString &firstField);
// Whether the catalogue knows a caption for the field (the test of raw names shown uses it).
bool hasCaption(const QString &field);

// Columns a lines grid never shows: the line's own key, the header's key, the position that
// orders the lines and the rich-text twin of the description.
bool isHiddenLineColumn(const QString &linesTable, const QString &field);

// The text a grid cell or an editor box shows for a value of that field (money and rates with
// their decimals, thousands grouped; dates dd/MM/yyyy; the code of a fixed list, the expense
// concept, by its name); an empty text for NULL and for Booleans,
// which show as check marks (cellCheckState). An editor reads a number back typed with or
// without the grouping.
QString cellText(const QString &field, qv::data::FieldType type, const QVariant &value);
// The role under which a grid cell gives its field's qv::data::FieldType (as an int), so the
// cell's editor can tell a number from a text through any proxy.
constexpr int FieldTypeRole = Qt::UserRole + 0x51;
// Whether values of that type are numbers.
bool isNumberType(qv::data::FieldType type);

// The role data of a read-only cell: DisplayRole text, CheckStateRole for Booleans,
// TextAlignmentRole right for numbers, FieldTypeRole; an invalid QVariant for other roles.
QVariant cellData(const QString &field, qv::data::FieldType type, const QVariant &value, int role);

} // namespace qv::forms
