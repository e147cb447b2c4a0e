#include "platform/data/resolver.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"

#include <QSqlQuery>

#include <optional>

namespace qv::data {

namespace {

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

} // namespace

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

const Resolver::TableInfo &Resolver::info(const QString &table)
{
    const QString key = table.toLower();
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return *it;
    TableInfo t;
    for (const FieldDef &col : m_connection.dialect().columns(m_connection, Dialect::checkedIdentifier(table))) {
        const QString name = col.name.toLower();
        t.columns.insert(name);
        if (col.primaryKey)
            t.keyColumns << name;
        if (col.autoIncrement)
            t.identity.insert(name);
    }
    if (t.columns.isEmpty())
        throw DatabaseError(qv::i18n::tr("La tabla %1 no existe.").arg(table));
    return *m_tables.insert(key, t);
}

bool Resolver::isColumn(const TableInfo &t, const Field *f) const
{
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
        throw DatabaseError(qv::i18n::tr("La tabla %1 no tiene clave con la que localizar sus registros.").arg(target.table));
    return keys;
}

// Finds a row by the original values of `fields`; the values are appended to `values` as parameters.
QString Resolver::condition(const QList<const Field *> &fields, const QVariantList &original, QVariantList &values) const
{
    QStringList where;
    for (const Field *f : fields) {
        const QVariant &v = original.value(f->index());
        if (!v.isValid()) {
            where << Dialect::checkedIdentifier(f->fieldName()) + QStringLiteral(" IS NULL");
            continue;
        }
        where << QStringLiteral("%1 = :v%2").arg(Dialect::checkedIdentifier(f->fieldName())).arg(values.size());
        values << v;
    }
    return where.join(QLatin1String(" AND "));
}

QSqlQuery &Resolver::run(const QString &sql, const QVariantList &values)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.insert(sql, SqlStatement(sql));
    return m_connection.executePositional(*it, values);
}

void Resolver::insertRow(const UpdateTarget &target, Row &row)
{
    const TableInfo &t = info(target.table);
    QStringList columns, markers, identity, givenIdentity;
    QList<int> identityIndexes;
    QVariantList values;
    for (int i = 0; i < target.layout->fieldCount(); ++i) {
        const Field *f = target.layout->field(i);
        if (!isColumn(t, f))
            continue;
        const QVariant &v = row.values[i];
        // Identity columns are the database's, except for a real value given on purpose;
        // empty and provisional (negative) values are left out and read back.
        if (isIdentity(t, f) && (!v.isValid() || v.toLongLong() <= 0)) {
            identity << Dialect::checkedIdentifier(f->fieldName());
            identityIndexes << i;
            continue;
        }
        if (!v.isValid())
            continue;
        if (t.identity.contains(f->fieldName().toLower()))
            givenIdentity << f->fieldName();
        columns << Dialect::checkedIdentifier(f->fieldName());
        markers << QStringLiteral(":v%1").arg(values.size());
        values << v;
    }
    QString sql = QStringLiteral("INSERT INTO ") + Dialect::checkedIdentifier(target.table);
    sql += columns.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                             : QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(QLatin1String(", ")), markers.join(QLatin1String(", ")));
    if (!identity.isEmpty())
        sql += QStringLiteral(" RETURNING ") + identity.join(QLatin1String(", "));
    QSqlQuery &q = run(sql, values);
    if (!identity.isEmpty() && q.next()) {
        for (int k = 0; k < identityIndexes.size(); ++k) {
            const int i = identityIndexes[k];
            row.values[i] = m_connection.dialect().fromDatabase(q.value(k), target.layout->field(i)->dataType());
        }
    }
    q.finish();
    for (const QString &column : std::as_const(givenIdentity)) {
        const Field *f = target.layout->findField(column);
        m_connection.dialect().identityValueGiven(m_connection, target.table, column, row.values[f->index()].toLongLong());
    }
}

void Resolver::updateRow(const UpdateTarget &target, const QVariantList &original, Row &row)
{
    const TableInfo &t = info(target.table);
    QStringList sets;
    QVariantList values;
    QList<const Field *> changed;
    for (int i = 0; i < target.layout->fieldCount(); ++i) {
        const Field *f = target.layout->field(i);
        if (!isColumn(t, f) || sameStored(row.values[i], original.value(i)))
            continue;
        sets << QStringLiteral("%1 = :v%2").arg(Dialect::checkedIdentifier(f->fieldName())).arg(values.size());
        values << row.values[i];
        changed << f;
    }
    if (sets.isEmpty())
        return;
    // A table without a key holds a single row (the configuration): that row is found by the
    // changed columns still holding their original values, so a change made meanwhile by
    // another user is not overwritten; a statement that reaches more rows is undone.
    const QList<const Field *> keys = keyFields(target, t);
    std::optional<Transaction> singleRow;
    if (keys.isEmpty())
        singleRow.emplace(m_connection);
    const QString where = condition(keys.isEmpty() ? changed : keys, original, values);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(Dialect::checkedIdentifier(target.table), sets.join(QLatin1String(", ")),
                                 where);
    QSqlQuery &q = run(sql, values);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected != 1)
        throw DatabaseError(notFound(target.table));
    if (singleRow)
        singleRow->commit();
}

void Resolver::deleteRow(const UpdateTarget &target, const QVariantList &original)
{
    const TableInfo &t = info(target.table);
    const QList<const Field *> keys = keyFields(target, t);
    if (keys.isEmpty())
        throw DatabaseError(qv::i18n::tr("La tabla %1 no tiene clave con la que localizar sus registros.").arg(target.table));
    QVariantList values;
    const QString where = condition(keys, original, values);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                            .arg(Dialect::checkedIdentifier(target.table), where);
    QSqlQuery &q = run(sql, values);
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
        Transaction transaction(m_connection);
        applySet(target, rows);
        transaction.commit();
    } catch (...) {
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
    mergeRows(rows);
}

void Resolver::applySet(const UpdateTarget &target, RowSet &rows)
{
    for (const auto &row : rows.deleted)
        deleteWithDetails(target, *row);
    for (const auto &row : rows.rows) {
        if (row->status == RowStatus::Inserted) {
            touch(row);
            insertRow(target, *row);
        } else if (row->status == RowStatus::Modified) {
            updateRow(target, row->original, *row);
        }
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
            if (d->status != RowStatus::Inserted)
                deleteWithDetails(target.details[k], *d);
        }
    }
    deleteRow(target, row.status == RowStatus::Modified ? row.original : row.values);
}

void Resolver::propagateLinks(const UpdateTarget &detail, const Row &master, RowSet &rows)
{
    if (detail.links.isEmpty())
        return;
    for (const auto &row : rows.rows) {
        for (const auto &[detailIndex, masterIndex] : detail.links) {
            const QVariant v = normalizedValue(detail.layout->field(detailIndex)->dataType(), master.values.value(masterIndex));
            if (!sameStored(row->values[detailIndex], v))
                setValue(row, detailIndex, v);
        }
    }
}

void Resolver::touch(const std::shared_ptr<Row> &row)
{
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
    if (row->status == RowStatus::Unmodified) {
        row->original = row->values;
        row->status = RowStatus::Modified;
    }
    row->values[index] = value;
}

} // namespace qv::data
