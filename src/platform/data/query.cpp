/*
 * Runs SQL statements on a connection and presents the rows of a SELECT as an editable data set.
 * Setting the SQL rebuilds the parameter list; opening merges those values with the master
 * record's, runs the statement or the installed reader, and hands the converted rows to the base
 * class. A signal from the master source leads back to the same read through refresh(). Edits go
 * through a Resolver, either at each post and delete or together in applyUpdates(). All instances
 * share one mutex-guarded list, which is how a master finds its details.
 */
#include "platform/data/query.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/i18n/translate.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::data {

namespace {

// Every query, so a master can find the detail queries that follow it.
struct Registry
{
    QMutex mutex;
    QList<Query *> queries;
};

// A function-local static is built on first use, so a query constructed during static
// initialisation still finds the list ready.
Registry &registry()
{
    static Registry r;
    return r;
}

// Compares position by position, name (case-sensitive) and type only; the same columns in another
// order count as different.
bool sameFields(const DataSet &set, const QList<FieldDef> &defs)
{
    if (set.fieldCount() != defs.size())
        return false;
    for (int i = 0; i < defs.size(); ++i) {
        const Field *f = set.field(i);
        if (f->fieldName() != defs[i].name || f->dataType() != defs[i].type)
            return false;
    }
    return true;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The table named by the statement's own FROM: the first FROM outside parentheses (subqueries,
// EXTRACT(... FROM ...)), quotes and comments, so a subquery among the columns never becomes the
// table that edits are written to.
QString outerFromTable(const QString &sql)
{
    // In "SELECT (SELECT MAX(x) FROM b) FROM a" the first FROM is met at depth 1 and passed over;
    // the second is at depth 0, so the result is "a".
    int depth = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            if (end < 0)
                return {};
            // Lands on the closing quote, which the loop's ++i then steps over. A doubled quote,
            // as in 'it''s', simply reads as two texts side by side.
            i = end;
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                return {};
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (i == 0 || !isWordChar(sql.at(i - 1)))
                   && sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0
                   && (i + 4 == sql.size() || !isWordChar(sql.at(i + 4)))) {
            // Both neighbours of the word were checked, so VALID_FROM or FROM_DATE never gets
            // here. If a parenthesis or quote follows, no word character is taken and the name
            // comes back empty.
            int start = i + 4;
            while (start < sql.size() && sql.at(start).isSpace())
                ++start;
            int end = start;
            while (end < sql.size() && isWordChar(sql.at(end)))
                ++end;
            return sql.mid(start, end - start);
        }
    }
    return {};
}

} // namespace

Query::Query(QObject *parent)
    : Query(nullptr, parent)
{
}

Query::Query(Connection *connection, QObject *parent)
    : DataSet(parent)
    , m_connection(connection)
{
    QMutexLocker lock(&registry().mutex);
    registry().queries << this;
}

Query::~Query()
{
    // Leaving the list before the members are destroyed keeps detailQueries(), which reads them
    // under the same mutex, from meeting a half-destroyed query.
    QMutexLocker lock(&registry().mutex);
    registry().queries.removeAll(this);
}

void Query::setConnection(Connection *connection)
{
    close();
    m_connection = connection;
}

void Query::setSQL(const QString &sql)
{
    close();
    m_statement = SqlStatement(sql);
    // Built aside because param() still searches the old m_params. With :id at 5, new SQL naming
    // :id and :year starts with 5 and an invalid QVariant.
    QList<QPair<QString, QVariant>> params;
    for (const QString &name : m_statement.paramNames())
        params.append({name, param(name)});
    m_params = params;
}

QStringList Query::paramNames() const
{
    return m_statement.paramNames();
}

void Query::setParam(const QString &name, const QVariant &value)
{
    for (auto &p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    // Setting an unknown name raises, whereas param() answers an invalid QVariant for one.
    throw DatabaseError(qv::i18n::tr("%1: no se encuentra el parámetro '%2'.").arg(objectName(), name));
}

QVariant Query::param(const QString &name) const
{
    for (const auto &p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return {};
}

void Query::clearParams()
{
    for (auto &p : m_params)
        p.second = QVariant();
}

void Query::setMasterSource(DataSource *source)
{
    // Without this the former source would go on triggering refreshes. Linking reads nothing by
    // itself; the new master's values are used at the next open or signal.
    if (m_masterLink)
        disconnect(m_masterLink);
    m_masterSource = source;
    if (source)
        m_masterLink = connect(source, &DataSource::dataChange, this, &Query::masterChanged);
}

QList<Query *> Query::detailQueries() const
{
    QList<Query *> details;
    QMutexLocker lock(&registry().mutex);
    for (Query *q : std::as_const(registry().queries)) {
        if (q->m_masterSource && q->m_masterSource->dataSet() == this)
            details << q;
    }
    return details;
}

void Query::masterChanged(Field *field)
{
    if (field || !isActive() || !m_masterSource || !m_masterSource->dataSet())
        return;
    const DataSet *master = m_masterSource->dataSet();
    // After this close the isActive() test above ignores further signals, so the detail stays
    // closed until something opens it again.
    if (!master->isActive()) {
        close();
        return;
    }
    // Only a move to another record (or new rows) changes what the detail shows.
    if (master->state() == DataSetState::Edit || master->state() == DataSetState::Insert)
        return;
    refresh();
}

// The query's own values go in first and an active master's overwrite them: with :id set to 5 and
// a master record whose id is 8, 8 is bound. Parameters without a matching master field keep their
// own value.
QVariantMap Query::boundValues() const
{
    QVariantMap values;
    for (const auto &p : m_params)
        values.insert(p.first, p.second);
    const DataSet *master = m_masterSource ? m_masterSource->dataSet() : nullptr;
    if (master && master->isActive()) {
        for (const auto &p : m_params) {
            if (const Field *f = master->findField(p.first))
                values.insert(p.first, f->value());
        }
    }
    return values;
}

ReadRows readRows(Connection &connection, QSqlQuery &query)
{
    const Dialect &dialect = connection.dialect();
    ReadRows read;
    read.fields = connection.fields(query);
    const int columns = int(read.fields.size());
    while (query.next()) {
        auto row = std::make_shared<Row>();
        row->values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row->values << dialect.fromDatabase(query.value(i), read.fields[i].type);
        read.rows->rows.push_back(std::move(row));
    }
    // next() answers false alike at the end and at a step that failed (SQLite's interrupt).
    const QSqlError error = query.lastError();
    // finish() resets the query's last error, so the error is copied first. Finishing before the
    // throw releases the statement on failure too.
    query.finish();
    if (error.isValid())
        throw DatabaseError(error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText(),
                            error.nativeErrorCode());
    return read;
}

void Query::doOpen()
{
    if (!m_connection)
        throw DatabaseError(qv::i18n::tr("%1: la consulta no tiene conexión.").arg(objectName()));
    if (m_statement.sql().trimmed().isEmpty())
        throw DatabaseError(qv::i18n::tr("%1: la consulta no tiene SQL.").arg(objectName()));
    ReadRows read;
    if (m_reader) {
        read = m_reader(*m_connection, m_statement, boundValues());
    } else {
        QSqlQuery &q = m_connection->execute(m_statement, boundValues());
        if (!q.isSelect()) {
            q.finish();
            throw DatabaseError(qv::i18n::tr("%1: la instrucción no devuelve filas.").arg(objectName()));
        }
        read = readRows(*m_connection, q);
    }
    // Reached only after the whole read succeeded, so a failed one leaves the fields alone. Fields
    // must match before setRows(), since row values are stored in field order.
    if (!sameFields(*this, read.fields)) {
        clearFields();
        for (const FieldDef &def : read.fields)
            addField(def);
    }
    setRows(std::move(read.rows));
}

void Query::doClose()
{
    // The fields stay, so reopening with the same columns reuses them.
    setRows(nullptr);
}

void Query::execSQL()
{
    if (!m_connection)
        throw DatabaseError(qv::i18n::tr("%1: la consulta no tiene conexión.").arg(objectName()));
    QSqlQuery &q = m_connection->execute(m_statement, boundValues());
    // Must be read before finish(): an inactive query answers -1.
    m_rowsAffected = q.numRowsAffected();
    q.finish();
}

QString Query::updateTableName() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return outerFromTable(m_statement.sql());
}

} // namespace qv::data

namespace qv::data {

UpdateTarget Query::target() const
{
    UpdateTarget t;
    t.table = updateTableName();
    t.layout = this;
    // Happens for SQL such as "SELECT * FROM (...) t", where no name follows FROM;
    // setUpdateTableName() supplies one.
    if (t.table.isEmpty())
        throw DatabaseError(qv::i18n::tr("%1: no se sabe en qué tabla guardar los cambios.").arg(objectName()));
    return t;
}

void Query::doPost(Row &row, bool inserted)
{
    // Nothing is written now; logsChanges() answers true in this mode, and the change waits for
    // applyUpdates().
    if (m_cachedUpdates)
        return;
    Resolver resolver(*m_connection);
    if (inserted)
        resolver.insertRow(target(), row);
    else
        resolver.updateRow(target(), storedRow()->values, row);
}

void Query::doDelete(Row &row)
{
    if (!m_cachedUpdates)
        Resolver(*m_connection).deleteRow(target(), row.values);
}

void Query::applyUpdates()
{
    checkBrowseMode();
    // target() is evaluated before apply() starts, so an unknown table raises before anything is
    // written. An exception also skips the notification below.
    Resolver(*m_connection).apply(target(), rows());
    notifyDataSetChanged();
}

} // namespace qv::data
