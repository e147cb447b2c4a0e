/*
 * Manages the fields that users add to the program's tables: each is described by a row in CAMPOS
 * and stored in a real column of the table it names. Adding one validates the request, then
 * inserts the row and creates the column if it is missing, in one transaction. Deleting one always
 * removes an existing row, but drops the column only when ownsColumn finds that it belongs to that
 * row alone. Each completed change makes the connection's metadata cache forget what it held, so
 * that later readers see the new state.
 */
#include "forms/campos/camposservice.h"

#include "core/schema/schemacatalogue.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/metadatacache.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"

#include <QRegularExpression>

namespace qv::campos {

using qv::data::DatabaseError;
using qv::data::FieldType;

namespace {

struct TypeColumn
{
    QString tipo;
    FieldType type;
    int size;
};

// The one list behind both the types offered and the columns created, in the order offered. Texto,
// Imagen, Enlace and Código all become a string column of 255, so only the Tipo stored in CAMPOS
// tells them apart.
const QList<TypeColumn> &typeColumns()
{
    static const QList<TypeColumn> columns = {
        {QStringLiteral("Texto"), FieldType::String, 255},
        {QStringLiteral("Sí/No"), FieldType::Boolean, 0},
        {QStringLiteral("Fecha"), FieldType::DateTime, 0},
        {QStringLiteral("Número"), FieldType::Float, 0},
        {QStringLiteral("Imagen"), FieldType::String, 255},
        {QStringLiteral("Enlace"), FieldType::String, 255},
        {QStringLiteral("Memo"), FieldType::Memo, 0},
        {QStringLiteral("Firma"), FieldType::Blob, 0},
        {QStringLiteral("Código"), FieldType::String, 255},
    };
    return columns;
}

// The program's own catalogues, which no user field extends.
const QStringList &closedTables()
{
    static const QStringList tables = {
        QStringLiteral("CAMPOS"), QStringLiteral("PAISES"), QStringLiteral("PROVINCIAS"), QStringLiteral("TEMAS"),
        QStringLiteral("SCRIPTS"), QStringLiteral("INFORMES"), QStringLiteral("BANCOS")};
    return tables;
}

// Names are compared in upper case, so Nota and NOTA count as the same column. The row with the
// given id is left out, which lets a row ask about others than itself; check passes 0 when there
// is no row yet.
const QString kSameColumnRows = QStringLiteral(
    "SELECT COUNT(*) FROM CAMPOS WHERE UPPER(Tabla) = UPPER(:tabla) AND UPPER(Campo) = UPPER(:campo)"
    " AND ID_CAMPOS <> :id");

// Lets a CAMPOS table that lacks one of the optional columns still take the row; the value for
// that column is dropped.
void setIfPresent(qv::data::Query &q, const QString &name, const QVariant &value)
{
    if (auto *field = q.findField(name))
        field->setValue(value);
}

} // namespace

const QStringList &fieldTypes()
{
    static const QStringList types = [] {
        QStringList t;
        for (const TypeColumn &c : typeColumns())
            t << c.tipo;
        return t;
    }();
    return types;
}

// Matches tipo exactly, case and accents included, and throws for a type outside the list.
QString columnType(const qv::data::Dialect &dialect, const QString &tipo)
{
    for (const TypeColumn &c : typeColumns()) {
        if (c.tipo == tipo)
            return dialect.typeName(c.type, c.size);
    }
    throw DatabaseError(qv::i18n::tr("El tipo de campo %1 no existe.").arg(tipo));
}

// Gives an empty string for a usable name. Campo_1 passes; 1Campo, _campo and Año fail, because
// the first character must be an unaccented letter and the rest such letters, digits or
// underscores. The dialect's own identifier rule must hold too.
QString campoNameError(const QString &campo)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (plain.match(campo).hasMatch() && qv::data::Dialect::isValidIdentifier(campo))
        return {};
    return qv::i18n::tr("No se admiten espacios en blanco, comillas dobles o simples. Sólo letras tanto minúsculas como mayúsculas.");
}

QString existingFieldMessage(const QString &tabla, const QString &campo)
{
    return qv::i18n::tr("%1.%2 ya existe.").arg(tabla, campo);
}

CamposService::CamposService(qv::data::Connection &db)
    : m_db(db)
{
}

QStringList CamposService::tableChoices() const
{
    QStringList choices;
    for (QString name : m_db.dialect().tables(m_db)) {
        // Drops a schema in front of the name: dbo.CLIENTES becomes CLIENTES. Without a dot
        // indexOf gives -1, so the cut starts at 0 and the name stays whole.
        name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
        if (!closedTables().contains(name, Qt::CaseInsensitive))
            choices << name;
    }
    return choices;
}

// Throws on the first rule broken and returns nothing otherwise. The tests on the text come first,
// so a mistyped form is refused before the database is asked.
void CamposService::check(const CampoRow &row) const
{
    if (row.tabla.isEmpty() || row.campo.isEmpty() || row.tipo.isEmpty() || row.etiqueta.isEmpty())
        throw DatabaseError(qv::i18n::tr("Todos los campos son obligatorios."));
    const QString nameError = campoNameError(row.campo);
    if (!nameError.isEmpty())
        throw DatabaseError(nameError);
    // Called only for its exception: an unknown type is refused here, before addField starts its
    // transaction.
    columnType(m_db.dialect(), row.tipo);
    // The closed catalogues are refused here as well, since canonicalTable searches only the
    // tables on offer.
    if (canonicalTable(row.tabla).isEmpty())
        throw DatabaseError(qv::i18n::tr("La tabla %1 no existe.").arg(row.tabla));
    if (describedByAnotherRow(row.tabla, row.campo, 0))
        throw DatabaseError(existingFieldMessage(row.tabla, row.campo));
}

// Turns clientes into CLIENTES if that is how the list of tables spells it. An empty result means
// the table is unknown or closed to user fields.
QString CamposService::canonicalTable(const QString &tabla) const
{
    for (const QString &choice : tableChoices()) {
        if (choice.compare(tabla, Qt::CaseInsensitive) == 0)
            return choice;
    }
    return {};
}

AddedField CamposService::addField(const CampoRow &typed)
{
    check(typed);
    // Readers find a table's fields by its name as the program spells it.
    CampoRow row = typed;
    row.tabla = canonicalTable(typed.tabla);
    AddedField added;
    qv::data::Transaction t(m_db);
    added.id = insertRow(row);
    // A column that already exists is taken over as it is, whatever its type, and columnCreated
    // stays false to tell the caller so.
    if (!hasColumn(row.tabla, row.campo)) {
        m_db.execSQL(QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                         .arg(qv::data::Dialect::checkedIdentifier(row.tabla),
                              qv::data::Dialect::checkedIdentifier(row.campo), columnType(m_db.dialect(), row.tipo)));
        added.columnCreated = true;
    }
    t.commit();
    // Only after the commit, so that metadata read again from here on includes the new column.
    qv::data::MetadataCache::of(m_db).forget();
    m_db.addCanonicalNames({row.campo});
    return added;
}

// Table, field name and type are not written even if row differs in them, because the column
// already exists under those. Only the label is required, and an id without a row changes nothing.
void CamposService::updateField(qlonglong id, const CampoRow &row)
{
    if (row.etiqueta.isEmpty())
        throw DatabaseError(qv::i18n::tr("Todos los campos son obligatorios."));
    m_db.execSQL(QStringLiteral("UPDATE CAMPOS SET Etiqueta = :etiqueta, Clase = :clase, Componente = :componente,"
                                " Valores = :valores, Propiedades = :propiedades, Deshabilitado = :deshabilitado"
                                " WHERE ID_CAMPOS = :id"),
                 {{QStringLiteral("etiqueta"), row.etiqueta},
                  {QStringLiteral("clase"), row.clase},
                  {QStringLiteral("componente"), row.componente},
                  {QStringLiteral("valores"), row.valores},
                  {QStringLiteral("propiedades"), row.propiedades},
                  {QStringLiteral("deshabilitado"), row.deshabilitado},
                  {QStringLiteral("id"), id}});
    qv::data::MetadataCache::of(m_db).forget();
}

// An unknown id is silently ignored. The row goes in every other case, even when the column has to
// stay.
void CamposService::deleteField(qlonglong id)
{
    qv::data::Query q(&m_db);
    q.setSQL(QStringLiteral("SELECT Tabla, Campo FROM CAMPOS WHERE ID_CAMPOS = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.open();
    if (q.isEmpty())
        return;
    const QString tabla = q.fieldByName(QStringLiteral("Tabla")).asString();
    const QString campo = q.fieldByName(QStringLiteral("Campo")).asString();

    qv::data::Transaction t(m_db);
    if (ownsColumn(tabla, campo, id)) {
        m_db.execSQL(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                         .arg(qv::data::Dialect::checkedIdentifier(tabla), qv::data::Dialect::checkedIdentifier(campo)));
    }
    m_db.execSQL(QStringLiteral("DELETE FROM CAMPOS WHERE ID_CAMPOS = :id"), {{QStringLiteral("id"), id}});
    t.commit();
    qv::data::MetadataCache::of(m_db).forget();
}

// Decides whether dropping the column is allowed, and says no in any doubtful case, because the
// data in it would be lost. The id is that of the row being deleted, which must not count as
// another user of the column.
bool CamposService::ownsColumn(const QString &tabla, const QString &campo, qlonglong id) const
{
    // A column in the program's own schema stays, even if a CAMPOS row describes it, as happens
    // when addField takes over an existing one.
    if (const auto *table = qv::schema::SchemaCatalogue::instance().table(tabla); table && table->column(campo))
        return false;
    // Names read from CAMPOS go into the ALTER TABLE text, so an unusable one ends here: its row
    // can still be deleted without touching a column.
    if (!qv::data::Dialect::isValidIdentifier(tabla) || !qv::data::Dialect::isValidIdentifier(campo))
        return false;
    if (!m_db.dialect().hasTable(m_db, tabla))
        return false;
    bool exists = false;
    for (const qv::data::FieldDef &column : m_db.dialect().columns(m_db, tabla)) {
        if (column.name.compare(campo, Qt::CaseInsensitive) == 0) {
            if (column.primaryKey)
                return false;
            exists = true;
        }
    }
    return exists && !describedByAnotherRow(tabla, campo, id);
}

// Ignores case, so a field typed as nota does not lead to a second column beside NOTA.
bool CamposService::hasColumn(const QString &tabla, const QString &campo) const
{
    const auto columns = m_db.dialect().columns(m_db, tabla);
    return std::any_of(columns.begin(), columns.end(), [&](const qv::data::FieldDef &c) {
        return c.name.compare(campo, Qt::CaseInsensitive) == 0;
    });
}

bool CamposService::describedByAnotherRow(const QString &tabla, const QString &campo, qlonglong id) const
{
    const QVariant count = m_db.selectValue(
        kSameColumnRows, {{QStringLiteral("tabla"), tabla}, {QStringLiteral("campo"), campo}, {QStringLiteral("id"), id}});
    return count.toLongLong() > 0;
}

qlonglong CamposService::insertRow(const CampoRow &row)
{
    qv::data::Query q(&m_db);
    // The condition is never true, so the query brings the columns of CAMPOS without rows. That is
    // enough to append to, and lets setIfPresent see which optional columns exist.
    q.setSQL(QStringLiteral("SELECT * FROM CAMPOS WHERE 1 = 0"));
    q.open();
    q.append();
    q.fieldByName(QStringLiteral("Tabla")).setValue(row.tabla);
    q.fieldByName(QStringLiteral("Campo")).setValue(row.campo);
    q.fieldByName(QStringLiteral("Tipo")).setValue(row.tipo);
    q.fieldByName(QStringLiteral("Etiqueta")).setValue(row.etiqueta);
    setIfPresent(q, QStringLiteral("Clase"), row.clase);
    setIfPresent(q, QStringLiteral("Componente"), row.componente);
    setIfPresent(q, QStringLiteral("Valores"), row.valores);
    setIfPresent(q, QStringLiteral("Propiedades"), row.propiedades);
    setIfPresent(q, QStringLiteral("Deshabilitado"), row.deshabilitado);
    q.post();
    // Read after the post, since nothing here sets the id beforehand.
    return q.fieldByName(QStringLiteral("ID_CAMPOS")).value().toLongLong();
}

} // namespace qv::campos
