/*
 * Writes the pending inserts, updates and deletes of a nested row set to the database. Inside one
 * transaction, apply walks the rows through applySet, which deletes first, then writes a master
 * row, hands its link values to its nested rows and goes down into them. Rows are described by a
 * shape string, and those of the same shape share one cached statement in the plan of their
 * dataset and table. Table facts and plans stay cached as long as the resolver lives, while the
 * journal serves a single apply and puts the rows back when it fails.
 */
#include "platform/data/resolver.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"

#include <QSqlQuery>

#include <optional>

namespace qv::data {

namespace {

// An invalid variant stands for NULL: two NULLs are equal, and NULL differs from a valid value
// such as 0, so clearing a field counts as a change.
bool sameStored(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

QString notFound(const QString &table)
{
    return qv::i18n::tr("No se encuentra el registro de %1: otro usuario lo ha modificado o eliminado.").arg(table);
}

QString noKey(const QString &table)
{
    return qv::i18n::tr("La tabla %1 no tiene clave con la que localizar sus registros.").arg(table);
}

} // namespace

// Recurses into the nested sets, so one call on the outermost set is enough. Once the originals
// are cleared a row can no longer be put back, so this must follow a successful commit.
void mergeRows(RowSet &rows)
{
    rows.deleted.clear();
    for (const auto &row : rows.rows) {
        row->status = RowStatus::Unmodified;
        row->original.clear();
        for (const auto &detail : row->details)
            mergeRows(*detail);
    }
}

Resolver::Resolver(Connection &connection)
    : m_connection(connection)
{
}

// Reads a table's columns from the database on first use and answers from memory afterwards. Plans
// keep a pointer to the result, which stays good because std::map does not move its elements when
// others are added.
const Resolver::TableInfo &Resolver::info(const QString &table)
{
    // Spellings that differ only in case share one entry.
    const QString key = table.toLower();
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return it->second;
    TableInfo t;
    const QString checked = Dialect::checkedIdentifier(table);
    for (const FieldDef &col : m_connection.dialect().columns(m_connection, checked)) {
        const QString name = col.name.toLower();
        t.columns.insert(name);
        if (col.primaryKey)
            t.keyColumns << name;
        if (col.autoIncrement)
            t.identity.insert(name);
    }
    // Thrown before anything is stored, so a failed lookup is not remembered and the next call
    // asks the database again.
    if (t.columns.isEmpty())
        throw DatabaseError(qv::i18n::tr("La tabla %1 no existe.").arg(table));
    // A last row id is a single value, so this shortcut is considered only for a table with
    // exactly one identity column.
    if (t.identity.size() == 1 && m_connection.dialect().identityIsRowId(m_connection, checked, *t.identity.begin()))
        t.rowIdColumn = *t.identity.begin();
    return m_tables.emplace(key, t).first->second;
}

Resolver::Plan &Resolver::plan(const UpdateTarget &target)
{
    // The rows of a dataset come one after another: the plan of the last one is looked at first.
    if (m_lastPlan && m_lastPlan->layout == target.layout && m_lastPlan->tableName == target.table)
        return *m_lastPlan;
    // The layout's address is part of the key because columns, identity flags and statements are
    // held by field index, and another dataset on the same table may order its fields differently.
    const auto key = std::make_pair(target.layout, target.table.toLower());
    auto it = m_plans.find(key);
    if (it == m_plans.end())
        it = m_plans.emplace(key, newPlan(target)).first;
    m_lastPlan = &it->second;
    return it->second;
}

Resolver::Plan Resolver::newPlan(const UpdateTarget &target)
{
    Plan p;
    p.layout = target.layout;
    p.tableName = target.table;
    p.info = &info(target.table);
    p.table = Dialect::checkedIdentifier(target.table);
    // One entry is added for every field, column or not, so that field indexes, plan indexes and
    // shape positions stay the same number.
    for (int i = 0; i < target.layout->fieldCount(); ++i) {
        const Field *f = target.layout->field(i);
        const bool column = isColumn(*p.info, f);
        p.columns << (column ? Dialect::checkedIdentifier(f->fieldName()) : QString());
        p.identity << (column && isIdentity(*p.info, f));
    }
    return p;
}

bool Resolver::isColumn(const TableInfo &t, const Field *f) const
{
    // Nested datasets and fields the table does not have get no column name in the plan, and so
    // are left out of the statements.
    return f->dataType() != FieldType::DataSet && t.columns.contains(f->fieldName().toLower());
}

bool Resolver::isIdentity(const TableInfo &t, const Field *f) const
{
    return f->autoIncrement || t.identity.contains(f->fieldName().toLower());
}

QList<const Field *> Resolver::keyFields(const UpdateTarget &target, const TableInfo &t) const
{
    QList<const Field *> keys;
    for (int i = 0; i < target.layout->fieldCount(); ++i) {
        const Field *f = target.layout->field(i);
        // Fields marked as key in the dataset take precedence; the table's own primary key is
        // looked at only when none of them is a column.
        if (f->inKey && isColumn(t, f))
            keys << f;
    }
    if (keys.isEmpty()) {
        for (const QString &k : t.keyColumns) {
            if (const Field *f = target.layout->findField(k))
                keys << f;
        }
    }
    if (keys.isEmpty() && !t.keyColumns.isEmpty())
        throw DatabaseError(noKey(target.table));
    return keys;
}

const QList<const Field *> &Resolver::keys(const UpdateTarget &target, Plan &p) const
{
    // For a table without a key the list stays empty and is worked out again at each call, with
    // the same empty result.
    if (p.keys.isEmpty())
        p.keys = keyFields(target, *p.info);
    return p.keys;
}

void Resolver::addKeyShape(const QList<const Field *> &keys, const QVariantList &original, QByteArray &shape) const
{
    // A NULL key value changes the SQL text itself, since IS NULL takes no marker, so it must show
    // in the shape. Two keys of which the second is NULL add "kn".
    for (const Field *f : keys)
        shape += original.value(f->index()).isValid() ? 'k' : 'n';
}

// Finds a row by its original key values, a NULL one with IS NULL; the keys bound are added to
// `bound` as original values (negative: -1 - field index).
QString Resolver::keyCondition(const QList<const Field *> &keys, const QVariantList &original, QList<int> &bound) const
{
    QStringList where;
    for (const Field *f : keys) {
        const QString column = Dialect::checkedIdentifier(f->fieldName());
        if (!original.value(f->index()).isValid()) {
            where << column + QStringLiteral(" IS NULL");
            continue;
        }
        where << QStringLiteral("%1 = :v%2").arg(column).arg(bound.size());
        // The field index is shifted by one so that field 0 can be told from a row value: field 0
        // becomes -1 and field 2 becomes -3. Markers continue the numbering of those already in
        // the list, such as the SET part of an UPDATE.
        bound << -1 - f->index();
    }
    return where.join(QLatin1String(" AND "));
}

QSqlQuery &Resolver::run(const Statement &statement, const QVariantList &rowValues, const QVariantList &original)
{
    QVariantList values;
    values.reserve(statement.bound.size());
    // Undoes the shift of keyCondition: -3 gives -1 - (-3) = 2, the original value of field 2. The
    // order of the list must match the markers in the SQL text.
    for (int i : statement.bound)
        values << (i >= 0 ? rowValues.at(i) : original.value(-1 - i));
    return m_connection.executePositional(statement.sql, values);
}

// Builds the text from the shape alone, without looking at values, so that it fits later rows of
// the same shape. For fields Id, Nombre and Nota with shape "iv-I" it gives INSERT INTO t (Nombre)
// VALUES (:v0), bound to field 1, with Id read back.
Resolver::Statement Resolver::insertStatement(const Plan &p, const QByteArray &shape)
{
    Statement s;
    QStringList columns, markers, identity;
    for (int i = 0; i < p.columns.size(); ++i) {
        if (shape[i] == 'i') {
            identity << p.columns[i];
            s.identity << i;
        } else if (shape[i] == 'v') {
            // Looks at the table's own identity columns, not at the field's flag, so a field
            // merely flagged as automatic is not reported to the dialect.
            if (p.info->identity.contains(p.columns[i].toLower()))
                s.givenIdentity << i;
            columns << p.columns[i];
            markers << QStringLiteral(":v%1").arg(s.bound.size());
            s.bound << i;
        }
    }
    QString sql = QStringLiteral("INSERT INTO ") + p.table;
    sql += columns.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                             : QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(QLatin1String(", ")), markers.join(QLatin1String(", ")));
    // SQLite's last row id is the value of its row-id column, without the temporary table a
    // RETURNING clause costs there.
    s.lastRowId = s.identity.size() == 1 && !p.info->rowIdColumn.isEmpty()
                  && identity.first().compare(p.info->rowIdColumn, Qt::CaseInsensitive) == 0;
    if (!identity.isEmpty() && !s.lastRowId)
        sql += QStringLiteral(" RETURNING ") + identity.join(QLatin1String(", "));
    s.sql = SqlStatement(sql);
    return s;
}

void Resolver::insertRow(const UpdateTarget &target, Row &row)
{
    Plan &p = plan(target);
    // Identity columns are the database's, except for a real value given on purpose; empty and
    // provisional (negative) values are left out and read back.
    m_shape.resize(p.columns.size());
    // An Id of -1, a name and an empty note give "iv-". A NULL in an ordinary column is left out
    // of the INSERT, so the column's default applies.
    for (int i = 0; i < p.columns.size(); ++i) {
        const QVariant &v = row.values[i];
        if (p.columns[i].isEmpty())
            m_shape[i] = '-';
        else if (p.identity[i] && (!v.isValid() || v.toLongLong() <= 0))
            m_shape[i] = 'i';
        else
            m_shape[i] = v.isValid() ? 'v' : '-';
    }
    // The closing letter keeps INSERT, UPDATE and DELETE shapes apart, as they share one table of
    // statements.
    m_shape += 'I';
    auto it = p.statements.find(m_shape);
    if (it == p.statements.end())
        it = p.statements.insert(m_shape, insertStatement(p, m_shape));
    const Statement &s = *it;
    const Dialect &dialect = m_connection.dialect();
    QSqlQuery &q = run(s, row.values);
    if (s.lastRowId) {
        const int i = s.identity.first();
        QVariant id = q.lastInsertId();
        q.finish();
        // The driver gives nothing for a row id of 0: the database itself tells.
        if (!id.isValid())
            id = m_connection.selectValue(QStringLiteral("SELECT last_insert_rowid()"));
        row.values[i] = dialect.fromDatabase(id, target.layout->field(i)->dataType());
    } else {
        if (!s.identity.isEmpty() && q.next()) {
            // RETURNING lists the columns in the order of s.identity, so result column k belongs
            // to field s.identity[k].
            for (int k = 0; k < s.identity.size(); ++k) {
                const int i = s.identity[k];
                row.values[i] = dialect.fromDatabase(q.value(k), target.layout->field(i)->dataType());
            }
        }
        q.finish();
    }
    for (int i : s.givenIdentity)
        dialect.identityValueGiven(m_connection, target.table, target.layout->field(i)->fieldName(), row.values[i].toLongLong());
}

// Writes only the columns that differ from their original values, so a change another user made to
// a different column survives. With fields Id, Nombre and Precio, key Id and a new Precio, the
// shape is "--skU" and the text UPDATE t SET Precio = :v0 WHERE Id = :v1, bound to 2 and -1.
void Resolver::updateRow(const UpdateTarget &target, const QVariantList &original, Row &row)
{
    Plan &p = plan(target);
    // Cuts off the key marks and closing letter of the statement before; the loop then sets every
    // remaining position.
    m_shape.resize(p.columns.size());
    bool changed = false;
    for (int i = 0; i < p.columns.size(); ++i) {
        const bool set = !p.columns[i].isEmpty() && !sameStored(row.values[i], original.value(i));
        m_shape[i] = set ? 's' : '-';
        changed = changed || set;
    }
    if (!changed)
        return;
    // A table without a key holds a single row (the configuration): that row is found by the
    // changed columns still holding their original values, so a change made meanwhile by
    // another user is not overwritten; a statement that reaches more rows is undone.
    QList<const Field *> keyList = keys(target, p);
    std::optional<Transaction> singleRow;
    // The list is a copy of the plan's, so the changed columns added here serve this row only and
    // the plan still knows the table has no key.
    if (keyList.isEmpty()) {
        for (int i = 0; i < p.columns.size(); ++i) {
            if (m_shape[i] == 's')
                keyList << target.layout->field(i);
        }
        singleRow.emplace(m_connection);
    }
    addKeyShape(keyList, original, m_shape);
    m_shape += 'U';
    auto it = p.statements.find(m_shape);
    if (it == p.statements.end()) {
        Statement s;
        QStringList sets;
        for (int i = 0; i < p.columns.size(); ++i) {
            if (m_shape[i] != 's')
                continue;
            sets << QStringLiteral("%1 = :v%2").arg(p.columns[i]).arg(s.bound.size());
            s.bound << i;
        }
        const QString where = keyCondition(keyList, original, s.bound);
        s.sql = SqlStatement(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(p.table, sets.join(QLatin1String(", ")), where));
        it = p.statements.insert(m_shape, s);
    }
    QSqlQuery &q = run(*it, row.values, original);
    const int affected = q.numRowsAffected();
    q.finish();
    // Zero means the key, or the original values standing in for it, no longer match a row. For a
    // table without a key the exception leaves singleRow uncommitted.
    if (affected != 1)
        throw DatabaseError(notFound(target.table));
    if (singleRow)
        singleRow->commit();
}

void Resolver::deleteRow(const UpdateTarget &target, const QVariantList &original)
{
    Plan &p = plan(target);
    const QList<const Field *> &keyList = keys(target, p);
    // Unlike an update, a delete has no changed columns to find the row by, so a table without a
    // key is refused.
    if (keyList.isEmpty())
        throw DatabaseError(noKey(target.table));
    m_shape.clear();
    addKeyShape(keyList, original, m_shape);
    m_shape += 'D';
    auto it = p.statements.find(m_shape);
    if (it == p.statements.end()) {
        Statement s;
        const QString where = keyCondition(keyList, original, s.bound);
        s.sql = SqlStatement(QStringLiteral("DELETE FROM %1 WHERE %2").arg(p.table, where));
        it = p.statements.insert(m_shape, s);
    }
    QSqlQuery &q = run(*it, original, original);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected != 1)
        throw DatabaseError(notFound(target.table));
}

void Resolver::apply(const UpdateTarget &target, RowSet &rows)
{
    m_journal.clear();
    m_touched.clear();
    try {
        // Declared inside the try block so that it is destroyed before the handler runs: the
        // database work has ended by the time the rows are put back.
        Transaction transaction(m_connection);
        applySet(target, rows);
        transaction.commit();
    } catch (...) {
        // Each row is in the journal once, with its state from before its first change, so the
        // order of restoring does not matter.
        for (auto &[row, saved] : m_journal) {
            row->values = saved.values;
            row->original = saved.original;
            row->status = saved.status;
        }
        m_journal.clear();
        m_touched.clear();
        throw;
    }
    m_journal.clear();
    m_touched.clear();
    // Comes after the commit, so that a commit that fails still finds the change log in place.
    mergeRows(rows);
}

void Resolver::applySet(const UpdateTarget &target, RowSet &rows)
{
    // Deletes go first so that a key they free can be used again by an inserted or modified row of
    // the same set.
    for (const auto &row : rows.deleted)
        deleteWithDetails(target, *row);
    for (const auto &row : rows.rows) {
        if (row->status == RowStatus::Inserted) {
            // insertRow writes identity values into the row, so its state must be saved before.
            // updateRow leaves the row as it is and needs no such step.
            touch(row);
            insertRow(target, *row);
        } else if (row->status == RowStatus::Modified) {
            updateRow(target, row->original, *row);
        }
        // Runs for unmodified masters too, since their nested rows may have changes of their own.
        // It must follow the insert: a master with a provisional Id of -1 that the database
        // numbers 57 then passes 57 on to its nested rows.
        for (size_t k = 0; k < target.details.size() && k < row->details.size(); ++k) {
            propagateLinks(target.details[k], *row, *row->details[k]);
            applySet(target.details[k], *row->details[k]);
        }
    }
}

void Resolver::deleteWithDetails(const UpdateTarget &target, Row &row)
{
    for (size_t k = 0; k < target.details.size() && k < row.details.size(); ++k) {
        RowSet &detail = *row.details[k];
        for (const auto &d : detail.deleted)
            deleteWithDetails(target.details[k], *d);
        for (const auto &d : detail.rows) {
            // Rows still marked as inserted are not in the database yet, and deleting them would
            // fail for lack of an affected row.
            if (d->status != RowStatus::Inserted)
                deleteWithDetails(target.details[k], *d);
        }
    }
    // A modified row may hold a new key, so it is found by its original values; otherwise the
    // current values are used.
    deleteRow(target, row.status == RowStatus::Modified ? row.original : row.values);
}

void Resolver::propagateLinks(const UpdateTarget &detail, const Row &master, RowSet &rows)
{
    if (detail.links.isEmpty())
        return;
    for (const auto &row : rows.rows) {
        for (const auto &[detailIndex, masterIndex] : detail.links) {
            // Converted to the detail field's type first, so that a mere difference of type
            // between the two fields does not make the row look changed.
            const QVariant v = normalizedValue(detail.layout->field(detailIndex)->dataType(), master.values.value(masterIndex));
            if (!sameStored(row->values[detailIndex], v))
                setValue(row, detailIndex, v);
        }
    }
}

void Resolver::touch(const std::shared_ptr<Row> &row)
{
    // A second save would record values already altered by this apply.
    if (m_touched.contains(row.get()))
        return;
    m_touched.insert(row.get());
    Row saved;
    saved.values = row->values;
    saved.original = row->original;
    saved.status = row->status;
    m_journal.emplace_back(row, std::move(saved));
}

void Resolver::setValue(const std::shared_ptr<Row> &row, int index, const QVariant &value)
{
    touch(row);
    // An unmodified row becomes modified, with its old values as originals, so that the applySet
    // that follows writes the new link and finds the row by its old key. An inserted row only
    // takes the value, as its INSERT is still to come.
    if (row->status == RowStatus::Unmodified) {
        row->original = row->values;
        row->status = RowStatus::Modified;
    }
    row->values[index] = value;
}

} // namespace qv::data
