/*
 * Serves the rows of an SQL query to item views page by page, so that a long list need not be held
 * as a whole. A read of the list, on the connection or its second session, ends in show(), which
 * swaps in columns, pages and row count; page() then fetches further pages as cells are asked for
 * and keeps a limited number. Until the total is known the list grows through fetchMore();
 * showCount() then gives it its full height. m_shownReads tells a late count that its rows are
 * gone.
 */
#include "platform/data/pagedtablemodel.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"
#include "platform/data/sqlstatement.h"
#include "platform/i18n/translate.h"

#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace qv::data {

namespace {

// Makes the text match literally, anywhere in the value: "50%" becomes "%50\%%". The backslash is
// doubled first; done last, it would double the ones put before % and _.
QString likeEscaped(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

} // namespace

// Must run before m_pages changes: inserting or removing can move the pages and leave the pointer
// dangling.
void PagedTableModel::forgetLastPage() const
{
    m_lastPage = -1;
    m_lastPagePointer = nullptr;
}

// Needs at least one row. Values lie row after row in one vector: 3 rows of 4 columns are 12
// values, cut here to 8.
void PagedTableModel::dropLastRow(Page &page)
{
    // The page may have been read with columns the model does not show yet.
    page.values.resize(page.values.size() - page.values.size() / size_t(page.rows));
    --page.rows;
}

PagedTableModel::PagedTableModel(Connection *connection, QObject *parent)
    : QAbstractTableModel(parent)
    , m_connection(connection)
{
}

// Reads nothing by itself. To change the statement of an open list use reopen(), which puts the
// old one back when the read fails.
void PagedTableModel::setSQL(const QString &sql, const QVariantMap &values)
{
    m_sql = sql;
    m_values = values;
}

void PagedTableModel::setKeyFields(const QStringList &fields)
{
    // The names go unquoted into ORDER BY and into the statement of locateKey(), so each is
    // checked before the list is taken over.
    for (const QString &f : fields)
        Dialect::checkedIdentifier(f);
    m_keyFields = fields;
}

void PagedTableModel::setPageSize(int rows)
{
    // At least 1, since row numbers are divided by the page size.
    m_pageSize = qMax(1, rows);
}

void PagedTableModel::setFilter(const QString &condition, const QVariantMap &values)
{
    m_filter = condition.trimmed();
    m_filterValues = values;
    if (m_open)
        reload();
}

void PagedTableModel::setSearchText(const QString &text, const QStringList &fields)
{
    // Without text or fields there is nothing to search for: the filter goes and the whole list
    // comes back.
    if (text.isEmpty() || fields.isEmpty()) {
        setFilter({});
        return;
    }
    if (!m_connection)
        throw DatabaseError(qv::i18n::tr("La rejilla no tiene conexión."));
    const QString like = m_connection->dialect().likeOperator();
    QStringList terms;
    // The cast lets numbers and dates be searched as text too. All the terms share the one value
    // :qv_search.
    for (const QString &f : fields)
        terms << QStringLiteral("CAST(%1 AS TEXT) %2 :qv_search ESCAPE '\\'").arg(Dialect::checkedIdentifier(f), like);
    setFilter(terms.join(QLatin1String(" OR ")), {{QStringLiteral("qv_search"), likeEscaped(text)}});
}

// The statement becomes a subquery, so the filter can name any column of its result, computed ones
// included. The parentheses keep an OR inside the filter together.
QString PagedTableModel::fromClause(const QString &sql) const
{
    QString from = QStringLiteral(" FROM (") + sql + QStringLiteral(") qv_rows");
    if (!m_filter.isEmpty())
        from += QStringLiteral(" WHERE (") + m_filter + QLatin1Char(')');
    return from;
}

// On equal names the filter's value wins over the statement's.
QVariantMap PagedTableModel::boundValues(const QVariantMap &sqlValues) const
{
    QVariantMap values = sqlValues;
    for (auto it = m_filterValues.begin(); it != m_filterValues.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// The chosen column comes first and the key fields break ties: sorting by Nombre downwards with
// key Id gives " ORDER BY Nombre DESC, Id". Each page is a separate query, so without a settled
// order among equal rows one could show up on two pages and another on none.
QString PagedTableModel::orderBy() const
{
    QStringList terms;
    QStringList used;
    if (m_sortColumn >= 0 && m_sortColumn < m_fields.size()) {
        QString name = m_fields[m_sortColumn].name;
        // A column of an expression without alias has a name that is no identifier ("?column?",
        // "Nombre || ' '"): quoted, it still names the column and cannot change the statement.
        if (!Dialect::isValidIdentifier(name))
            name = QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        terms << name + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        used << name.toLower();
    }
    for (const QString &k : m_keyFields) {
        // The sort column may itself be a key field; it is not listed twice.
        if (!used.contains(k.toLower()))
            terms << k;
    }
    // With neither sort column nor key, order by the first column of the result.
    if (terms.isEmpty())
        terms << QStringLiteral("1");
    return QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
}

// Uses only its arguments, no member of the model, so it serves the second session as well. With
// `describe` the columns are taken from the result into `fields`; otherwise `fields` must already
// match the statement, as it gives the number and types of the values read.
PagedTableModel::Page PagedTableModel::readRows(Connection &connection, const QString &sql, const QVariantMap &values,
                                                QList<FieldDef> &fields, bool describe, int expectedRows)
{
    QSqlQuery &q = connection.execute(sql, values);
    if (describe)
        fields = connection.fields(q);
    const Dialect &dialect = connection.dialect();
    Page rows;
    const int columns = int(fields.size());
    rows.values.reserve(size_t(expectedRows) * columns);
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            rows.values.push_back(dialect.fromDatabase(q.value(i), fields[i].type));
        ++rows.rows;
    }
    // The query object belongs to the connection; finishing it lets go of the result before the
    // next statement.
    q.finish();
    return rows;
}

// Cuts one long read into the pages the cache works with: 250 rows at a page size of 100 give
// pages of 100, 100 and 50.
std::vector<PagedTableModel::Page> PagedTableModel::split(Page &&rows, int pageSize)
{
    std::vector<Page> pages;
    // An empty result leaves here too, as one page of no rows, so the division below never meets
    // zero rows.
    if (rows.rows <= pageSize) {
        pages.push_back(std::move(rows));
        return pages;
    }
    const size_t columns = rows.values.size() / size_t(rows.rows);
    for (int first = 0; first < rows.rows; first += pageSize) {
        Page page;
        page.rows = qMin(pageSize, rows.rows - first);
        const auto begin = rows.values.begin() + ptrdiff_t(size_t(first) * columns);
        page.values.assign(std::make_move_iterator(begin), std::make_move_iterator(begin + ptrdiff_t(size_t(page.rows) * columns)));
        pages.push_back(std::move(page));
    }
    return pages;
}

// `extraRows` asks for rows beyond the page, to learn whether more follow. Page 3 at 100 rows with
// one extra asks for 101 rows from offset 300; the offset is computed in 64 bits because the
// product can outgrow an int.
PagedTableModel::Page PagedTableModel::fetchPage(int page, int extraRows, QList<FieldDef> *described) const
{
    if (!m_connection)
        throw DatabaseError(qv::i18n::tr("La rejilla no tiene conexión."));
    // Limits are our own integers: written into the text, the statement needs no preparation.
    const QString sql = QStringLiteral("SELECT *") + fromClause() + orderBy()
                        + m_connection->dialect().limitClause(m_pageSize + extraRows, qint64(page) * m_pageSize);
    // With `described` the columns go to the caller's list, so a read that fails leaves those on
    // show untouched.
    QList<FieldDef> &fields = described ? *described : m_fields;
    return readRows(*m_connection, sql, boundValues(), fields, described || m_fields.isEmpty(), m_pageSize + extraRows);
}

// May query the database in the middle of painting. A failure is signalled and gives null, which
// the callers show as empty cells. The pointer holds only until the cache changes.
const PagedTableModel::Page *PagedTableModel::page(int index) const
{
    // A view asks for the cells of one page after another: remember the last one found.
    if (index == m_lastPage)
        return m_lastPagePointer;
    auto it = m_pages.find(index);
    if (it == m_pages.end()) {
        Page rows;
        try {
            rows = fetchPage(index, 0);
        } catch (const DatabaseError &e) {
            emit fetchFailed(e.message());
            return nullptr;
        }
        keepPage(index, std::move(rows));
        // Looked up again, as the insertion in keepPage() makes the earlier iterator useless.
        it = m_pages.find(index);
    } else {
        // Read again: the last to go.
        for (auto r = m_recent.begin(); r != m_recent.end(); ++r)
            if (*r == index) {
                // Splicing relinks the entry at the front without copying or allocating.
                m_recent.splice(m_recent.begin(), m_recent, r);
                break;
            }
    }
    // Set last, because keepPage() has just cleared both.
    m_lastPage = index;
    m_lastPagePointer = &*it;
    return m_lastPagePointer;
}

// m_recent runs from the page used last to the one unused longest; pages go from its back until
// there is room for one more.
void PagedTableModel::keepPage(int index, Page &&rows) const
{
    forgetLastPage();
    while (m_recent.size() >= size_t(CachedPages)) {
        m_pages.remove(m_recent.back());
        m_recent.pop_back();
    }
    m_pages.emplace(index, std::move(rows));
    m_recent.push_front(index);
}

void PagedTableModel::countWhenIdle()
{
    // Counting a long list costs a pass over it: the first page is shown first, the scroll bar
    // covers the whole list once the rows are counted, on the connection's second session when it
    // sees what the connection sees, so the window goes on answering meanwhile.
    if (!countInBackground())
        countHereWhenIdle();
}

// Once control is back in the event loop, on the connection itself.
void PagedTableModel::countHereWhenIdle()
{
    // One waiting count is enough, however many reads ask for it.
    if (m_countQueued)
        return;
    m_countQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_countQueued = false;
        // Before the timer fires the list may have been closed or counted already, or the
        // connection closed.
        if (!m_open || m_total >= 0 || !m_connection || !m_connection->isOpen())
            return;
        try {
            recordCount();
        } catch (const DatabaseError &e) {
            emit fetchFailed(e.message());
        }
    });
}

// A count of rows read before is of no use any more, nor worth the wait of the reads behind it.
void PagedTableModel::dropCount()
{
    if (m_countRead != 0 && m_connection)
        BackgroundReader::of(*m_connection).cancel(m_countRead);
    m_countRead = 0;
}

// False when the count cannot run on the second session, and the caller must then count another
// way.
bool PagedTableModel::countInBackground()
{
    if (!m_connection)
        return false;
    BackgroundReader &reader = BackgroundReader::of(*m_connection);
    if (!reader.usable())
        return false;
    dropCount();
    const QString sql = countSql();
    const QVariantMap values = boundValues();
    // Shared by the work, which writes it, and the callback, which reads it: both outlive this
    // call.
    auto total = std::make_shared<int>(-1);
    const auto work = [sql, values, total](Connection &session, const std::atomic_bool &) {
        *total = session.selectValue(sql, values).toInt();
    };
    const quint64 shownRead = m_shownReads;
    m_countRead = reader.read(work, this, [this, shownRead, total](const BackgroundReader::Outcome &outcome) {
        // A count of rows no longer shown is ignored, and m_countRead left alone, since it may by
        // now belong to a newer count.
        if (shownRead != m_shownReads || outcome.cancelled)
            return;
        m_countRead = 0;
        // The second session could not be had after all: count on the connection itself.
        if (outcome.noSession)
            countHereWhenIdle();
        else if (!outcome.error.isEmpty())
            emit fetchFailed(outcome.error);
        else if (m_open && m_total < 0)
            showCount(*total);
    });
    return true;
}

void PagedTableModel::open()
{
    if (m_open)
        return;
    reload();
}

void PagedTableModel::close()
{
    // Makes a count still under way recognise itself as outdated. The columns stay known after
    // closing; only rows and counts go.
    ++m_shownReads;
    dropCount();
    beginResetModel();
    m_open = false;
    m_pages.clear();
    forgetLastPage();
    m_recent.clear();
    m_rows = 0;
    m_total = -1;
    m_more = false;
    endResetModel();
}

void PagedTableModel::refresh()
{
    reload();
}

void PagedTableModel::reopen(const QString &sql, const QVariantMap &values)
{
    if (!m_open) {
        setSQL(sql, values);
        open();
        return;
    }
    // reload() builds its query from the members, so the new statement goes in first. A failed
    // read throws before show() touches the rows, and putting both members back restores the
    // former state whole.
    QString previousSql = std::exchange(m_sql, sql);
    QVariantMap previousValues = std::exchange(m_values, values);
    try {
        reload();
    } catch (const DatabaseError &) {
        m_sql = std::move(previousSql);
        m_values = std::move(previousValues);
        throw;
    }
}

// Returns 0 when no background read is possible; `done` is then not called and the caller must
// reopen some other way. Until the read succeeds the list goes on with its old statement and rows.
quint64 PagedTableModel::reopenInBackground(const QString &sql, const QVariantMap &values, BackgroundReader::Done done)
{
    if (!m_connection)
        return 0;
    BackgroundReader &reader = BackgroundReader::of(*m_connection);
    if (!reader.usable())
        return 0;
    // The count of the present rows would only hold up this read; if the read fails, the callback
    // asks for it again.
    dropCount();
    const int wanted = BackgroundPages * m_pageSize;
    const QVariantMap bound = boundValues(values);
    const QString from = fromClause(sql);
    const QString select = QStringLiteral("SELECT *") + from + orderBy() + m_connection->dialect().limitClause(wanted + 1);
    const QString count = QStringLiteral("SELECT COUNT(*)") + from;
    const int pageSize = m_pageSize;
    auto read = std::make_shared<Read>();
    // Works on copies and on the shared `read`, so the model can go on being used meanwhile. The
    // total is counted only when rows are left over and nobody has asked to stop; otherwise show()
    // has it counted later.
    const auto work = [=](Connection &session, const std::atomic_bool &stop) {
        take(*read, readRows(session, select, bound, read->fields, true, wanted + 1), wanted, pageSize);
        if (read->more && !stop)
            read->total = session.selectValue(count, bound).toInt();
    };
    const auto shown = [this, sql, values, read, done = std::move(done)](const BackgroundReader::Outcome &outcome) {
        if (outcome.succeeded()) {
            // The second session knows no canonical spelling of the names.
            for (FieldDef &f : read->fields)
                f.name = m_connection ? m_connection->canonicalName(f.name) : f.name;
            m_sql = sql;
            m_values = values;
            show(std::move(*read));
        } else if (m_open && m_total < 0) {
            // The rows stay as they were: so does the count their read left to do.
            countWhenIdle();
        }
        done(outcome);
    };
    return reader.read(work, this, shown);
}

// Fetches the first page and one row more. Everything is gathered in `read`, and only show()
// changes the model, so an exception from the query leaves the list as it was.
void PagedTableModel::reload()
{
    Read read;
    Page first = fetchPage(0, 1, &read.fields);
    take(read, std::move(first), m_pageSize, m_pageSize);
    show(std::move(read));
}

// With 200 wanted, 201 rows mean there are more: the last is dropped and the total stays open. 150
// rows are the whole list, and the total is 150.
void PagedTableModel::take(Read &read, Page &&rows, int wanted, int pageSize)
{
    // One row beyond those wanted tells that there are more.
    read.more = rows.rows > wanted;
    if (read.more)
        dropLastRow(rows);
    else
        read.total = rows.rows;
    read.pages = split(std::move(rows), pageSize);
}

// Swaps a finished read in. The comparison of columns has to come before m_fields is overwritten,
// and the views are told in one of two ways: a reset, or changed data under an unchanged row
// count.
void PagedTableModel::show(Read &&read)
{
    int loaded = 0;
    for (const Page &p : read.pages)
        loaded += p.rows;
    const auto sameColumns = [&read, this] {
        return std::equal(read.fields.cbegin(), read.fields.cend(), m_fields.cbegin(), m_fields.cend(),
                          [](const FieldDef &a, const FieldDef &b) { return a.name == b.name && a.type == b.type; });
    };
    // A long list read again with the same columns keeps its rows for the view until the count
    // says otherwise: a reset would make the view rebuild a header section per row twice.
    const bool inPlace = m_open && read.more && m_rows > loaded && sameColumns();
    ++m_shownReads;
    dropCount();
    if (!inPlace)
        beginResetModel();
    m_fields = std::move(read.fields);
    m_pages.clear();
    forgetLastPage();
    m_recent.clear();
    for (size_t i = 0; i < read.pages.size(); ++i) {
        m_pages.emplace(int(i), std::move(read.pages[i]));
        // Appended in order, so the first page counts as the one used last and the furthest goes
        // first.
        m_recent.push_back(int(i));
    }
    if (inPlace) {
        // Say 5000 rows were shown and 100 are loaded: the view keeps its 5000, the other pages
        // are read when asked for, and the count then adds or removes the difference. Nothing is
        // left for fetchMore() to append.
        m_total = -1;
        m_more = false;
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    } else {
        m_more = read.more;
        m_rows = loaded;
        m_total = read.more ? -1 : m_rows;
        m_open = true;
        endResetModel();
    }
    // A background read may bring its total along; a plain reload() does not, so the rows are
    // counted afterwards.
    if (read.more && read.total >= 0)
        showCount(read.total);
    else if (read.more)
        countWhenIdle();
}

// Counts at once on the connection when the total is not known yet, making the caller wait, and
// gives the list its full height on the way. Throws when the query fails.
int PagedTableModel::recordCount()
{
    if (!m_open)
        return 0;
    if (m_total >= 0)
        return m_total;
    showCount(m_connection->selectValue(countSql(), boundValues()).toInt());
    return m_total;
}

// Fits the number of rows to the total without loading any: from 100 rows to a total of 250, rows
// 100 to 249 are announced and page() reads them when a view shows them. fetchMore() has no more
// to do from here on.
void PagedTableModel::showCount(int total)
{
    m_more = false;
    if (total > m_rows) {
        beginInsertRows({}, m_rows, total - 1);
        m_rows = total;
        m_total = total;
        endInsertRows();
    } else if (total < m_rows) {
        // Rows deleted since they were shown, or fewer than the list held before a refresh.
        beginRemoveRows({}, total, m_rows - 1);
        m_rows = total;
        m_total = total;
        endRemoveRows();
    } else {
        m_total = total;
    }
}

// Finds the row of a key in the present order and filter, without loading the pages before it: the
// database numbers the rows and gives back the number for that key. Needs one value per key field,
// in their order; gives -1 when the key is not in the list.
int PagedTableModel::locateKey(const QVariantList &keyValues)
{
    if (!m_open || m_keyFields.isEmpty() || keyValues.size() != m_keyFields.size())
        return -1;
    QStringList where;
    QVariantMap values = boundValues();
    for (int i = 0; i < m_keyFields.size(); ++i) {
        where << QStringLiteral("%1 = :qv_key%2").arg(m_keyFields[i]).arg(i);
        values.insert(QStringLiteral("qv_key%1").arg(i), keyValues[i]);
    }
    // One arg() call replaces all four places in a single pass, so a "%1" inside the filter or the
    // statement is not taken for a place of its own.
    const QString sql = QStringLiteral("SELECT qv_n FROM (SELECT %1, ROW_NUMBER() OVER (%2) AS qv_n%3) qv_numbered WHERE %4")
                            .arg(m_keyFields.join(QLatin1String(", ")), orderBy().trimmed(), fromClause(),
                                 where.join(QLatin1String(" AND ")));
    const QVariant n = m_connection->selectValue(sql, values);
    if (!n.isValid())
        return -1;
    // ROW_NUMBER() starts at 1 and the model's rows at 0: 251 is row 250.
    const int row = n.toInt() - 1;
    // The row may lie beyond those loaded so far; counting stretches the list to reach it.
    if (row >= m_rows)
        recordCount();
    return row < m_rows ? row : -1;
}

QStringList PagedTableModel::fieldNames() const
{
    QStringList names;
    for (const FieldDef &f : std::as_const(m_fields))
        names << f.name;
    return names;
}

FieldType PagedTableModel::fieldType(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column].type : FieldType::String;
}

int PagedTableModel::columnOf(const QString &fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PagedTableModel::value(int row, const QString &fieldName)
{
    const int column = columnOf(fieldName);
    if (column < 0 || row < 0 || row >= m_rows)
        return {};
    const Page *p = page(row / m_pageSize);
    // With pages of 100 rows and 4 columns, row 250 is place 50 of page 2, and its column 1 is
    // value 50 * 4 + 1 = 201. The page can hold fewer rows than the count promised, when rows were
    // deleted since, hence the check below.
    const int at = row % m_pageSize;
    return p && at < p->rows ? p->values[size_t(at) * columnCount() + column] : QVariant();
}

// Values in the order of the key fields, as locateKey() takes them, so a row can be found again
// after a refresh.
QVariantList PagedTableModel::keyValues(int row)
{
    QVariantList keys;
    for (const QString &k : std::as_const(m_keyFields))
        keys << value(row, k);
    return keys;
}

QModelIndex PagedTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= m_fields.size())
        return {};
    return createIndex(row, column);
}

int PagedTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int PagedTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant PagedTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_fields.size())
        return {};
    // Check marks and alignment exist only through a presenter; without one these roles are left
    // to the view's defaults.
    const bool presented = m_cellPresenter && (role == Qt::CheckStateRole || role == Qt::TextAlignmentRole);
    if (role != Qt::DisplayRole && role != Qt::EditRole && !presented)
        return {};
    const int pageIndex = index.row() / m_pageSize;
    // The test of page() is repeated here to spare a call per cell.
    const Page *p = pageIndex == m_lastPage ? m_lastPagePointer : page(pageIndex);
    const int at = index.row() % m_pageSize;
    if (!p || at >= p->rows)
        return {};
    const QVariant &v = p->values[size_t(at) * m_fields.size() + index.column()];
    // Editing gets the value as kept, not its text.
    if (role == Qt::EditRole)
        return v;
    const FieldDef &f = m_fields[index.column()];
    if (m_cellPresenter)
        return m_cellPresenter(f.name, f.type, v, role);
    return displayText(f.type, v, f.scale);
}

Connection *PagedTableModel::connection() const
{
    return m_connection;
}

// Shows a value the caller supplies as data() would show it in that column. Here a presenter is
// given every role except EditRole, not just the ones data() lets through.
QVariant PagedTableModel::cellData(int column, const QVariant &value, int role) const
{
    if (column < 0 || column >= m_fields.size())
        return {};
    if (role == Qt::EditRole)
        return value;
    const FieldDef &f = m_fields[column];
    if (m_cellPresenter)
        return m_cellPresenter(f.name, f.type, value, role);
    return role == Qt::DisplayRole ? QVariant(displayText(f.type, value, f.scale)) : QVariant();
}

void PagedTableModel::setPresenters(CellPresenter cells, CaptionPresenter captions)
{
    m_cellPresenter = std::move(cells);
    m_captionPresenter = std::move(captions);
    // Without columns the last section would be -1, so nothing is announced.
    if (!m_fields.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_fields.size()) - 1);
}

QVariant PagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == FieldNameRole)
        return m_fields[section].name;
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Empty when no caption was set for the section; a presenter is given it like that and decides
    // for itself.
    const QString label = m_labels.value(section);
    if (m_captionPresenter)
        return m_captionPresenter(m_fields[section].name, label);
    return label.isEmpty() ? m_fields[section].name : label;
}

bool PagedTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size() || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Captions are kept by column number, not by field name. Without a presenter, an empty one
    // brings the field name back.
    m_labels.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool PagedTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && m_more;
}

void PagedTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // More rows are expected only after full pages, so the division is exact: after 300 rows at
    // 100 a page, page 3 is next.
    const int next = m_rows / m_pageSize;
    Page rows;
    try {
        rows = fetchPage(next, 1);
    } catch (const DatabaseError &e) {
        // Stops the view from asking again, and failing again, each time it scrolls.
        m_more = false;
        emit fetchFailed(e.message());
        return;
    }
    const bool more = rows.rows > m_pageSize;
    if (more)
        dropLastRow(rows);
    // The rows expected are gone: the list ends here, and an insertion of no rows must not be
    // announced.
    if (rows.rows == 0) {
        m_more = false;
        m_total = m_rows;
        return;
    }
    const int added = rows.rows;
    beginInsertRows({}, m_rows, m_rows + added - 1);
    // Kept before endInsertRows(), so a view that asks for the new cells finds the page without
    // another query.
    keepPage(next, std::move(rows));
    m_rows += added;
    m_more = more;
    if (!more)
        m_total = m_rows;
    endInsertRows();
}

void PagedTableModel::sort(int column, Qt::SortOrder order)
{
    // Called by the view's header from the event loop: a failure is reported, never thrown,
    // and the rows keep their order.
    const int previousColumn = m_sortColumn;
    const Qt::SortOrder previousOrder = m_sortOrder;
    m_sortColumn = column;
    m_sortOrder = order;
    // On a closed list the choice is only remembered and orders the rows at the next open().
    if (!m_open)
        return;
    try {
        reload();
    } catch (const DatabaseError &e) {
        m_sortColumn = previousColumn;
        m_sortOrder = previousOrder;
        emit fetchFailed(e.message());
    }
}

} // namespace qv::data
