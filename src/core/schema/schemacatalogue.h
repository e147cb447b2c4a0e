#pragma once

#include "core/schema/schematypes.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qv::schema {

// The version every database starts from: a new database is created at it and brought to the
// last version by the upgrade table, like any older one.
inline constexpr int kBaselineVersion = 13;

struct ColumnDef
{
    QString name;             // canonical spelling
    QString type;             // type at the last version (text(n), text, int, float, bool, datetime, blob, identity)
    QString baselineType;     // type at the table's creation, when an upgrade widened it later; else empty
    int since = 0;            // upgrade that adds the column; 0 for the baseline
    bool key = false;
    bool notNull = false;
    bool isProtected = false; // a secret kept in protected form (configuration row)
    bool optional = false;    // read when present, never created
    QVariant defaultValue;    // value of a new database at the last version; null when none

    // The Qt type its values are read and written as.
    QMetaType::Type valueType() const;
};

struct TableDef
{
    QString name;             // canonical spelling
    int since = 0;            // upgrade that creates the table; 0 for the baseline
    QStringList keyColumns;   // a composite key; single keys are marked on the column
    QList<ColumnDef> columns;

    // Case-insensitive, as the database compares names.
    const ColumnDef *column(QStringView name) const;
    bool inBaseline() const { return since == 0; }
};

// Every table and column of the last schema version with its canonical spelling, read from the
// embedded table description. PostgreSQL folds unquoted names to lower case; the data layer
// gives each field its canonical spelling from here.
class SchemaCatalogue
{
public:
    static const SchemaCatalogue &instance();

    // Reads a table description; on a malformed line returns an empty catalogue and sets *error.
    static SchemaCatalogue parse(const QString &text, QString *error);

    const QList<TableDef> &tables() const { return m_tables; }
    const TableDef *table(QStringView name) const;

    // The canonical spelling of a table or column name in any case; empty when unknown.
    QString canonicalTableName(QStringView name) const;
    QString canonicalColumnName(QStringView table, QStringView column) const;

    // Tables and the columns the schema creates (optional columns left out), canonical spellings.
    QMap<QString, QStringList> tableColumns() const;

    // The CREATE TABLE statement of a table at its creation (baseline columns, or the columns an
    // upgrade creates it with). PostgreSQL gets the widths of that time, which later upgrades
    // widen; SQLite, which keeps no widths, the last ones.
    QString createStatement(const TableDef &table, Backend backend) const;

private:
    QList<TableDef> m_tables;
};

// The catalogue's tables → columns, for callers that need only names.
QMap<QString, QStringList> schemaTables();

} // namespace qv::schema
