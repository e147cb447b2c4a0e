#pragma once

#include <QString>
#include <QStringList>

namespace qv::data {
class Connection;
class Dialect;
}

namespace qv::campos {

// The field types the editor offers, in the order it offers them.
const QStringList &fieldTypes();

// The column type a field type creates on the dialect's backend; throws DatabaseError for a type
// the editor does not offer.
QString columnType(const qv::data::Dialect &dialect, const QString &tipo);

// Empty when the name can be a column of its own, else the message for the user. Only plain
// ASCII names pass: they reach DDL as they are.
QString campoNameError(const QString &campo);

// "CLIENTES.Web ya existe.": the column (or a row describing it) exists already.
QString existingFieldMessage(const QString &tabla, const QString &campo);

// One row of CAMPOS as the editor writes it.
struct CampoRow
{
    QString tabla;
    QString campo;
    QString tipo;
    QString etiqueta;
    QString clase;
    QString componente;
    QString valores;
    QString propiedades;
    bool deshabilitado = false;
};

struct AddedField
{
    qlonglong id = 0;
    bool columnCreated = false; // false: the table had the column already and keeps it as it was
};

// The user-defined fields of the account: each CAMPOS row and the column it describes are written
// and removed together, so the rows never describe a column that is missing, nor a delete loses
// data the row did not bring.
class CamposService
{
public:
    explicit CamposService(qv::data::Connection &db);

    qv::data::Connection &connection() const { return m_db; }

    // The tables a field can extend: the account's tables and views less the program's own
    // catalogues.
    QStringList tableChoices() const;

    // Throws DatabaseError with the user's message when the row cannot be written: a value
    // missing, a bad name, an unknown type or table, or a row for the same column already there.
    void check(const CampoRow &row) const;

    // Writes the row and adds its column when the table has none by that name: both or neither.
    AddedField addField(const CampoRow &row);

    // Writes what an existing row may change: label, class, component, values, properties and the
    // disabled flag. Table, name and type stay: changing them means a new field.
    void updateField(qlonglong id, const CampoRow &row);

    // Drops the column the row created, then deletes the row: both or neither. A built-in column,
    // a table's key or a column another row describes too is kept. An id without a row does nothing.
    void deleteField(qlonglong id);

    // Whether deleting the row of table.campo (id) drops the column.
    bool ownsColumn(const QString &tabla, const QString &campo, qlonglong id) const;

private:
    QString canonicalTable(const QString &tabla) const;
    bool hasColumn(const QString &tabla, const QString &campo) const;
    bool describedByAnotherRow(const QString &tabla, const QString &campo, qlonglong id) const;
    qlonglong insertRow(const CampoRow &row);

    qv::data::Connection &m_db;
};

} // namespace qv::campos
