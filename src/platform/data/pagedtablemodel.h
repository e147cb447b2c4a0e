#pragma once

#include "platform/data/backgroundreader.h"
#include "platform/data/fielddef.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <list>
#include <vector>

namespace qv::data {

class Connection;

// The rows of a list window's SQL for a grid, fetched from the server a page at a time, so a
// table of millions of rows opens as fast as its first page. Sorting and filtering run on the
// server. When the first page is not the whole list, the rows are counted on the connection's
// second session (BackgroundReader) while the window goes on answering, or, inside a transaction,
// once control returns to the event loop (at once by recordCount() and locateKey()), so the scroll
// bar covers the whole list; until then the model grows page by page (canFetchMore/fetchMore). Pages load when
// shown and at most CachedPages of them stay in memory, the least recently read going first, so
// scrolling from the first row to the last takes no more memory than a few pages.
// refresh() re-reads after a save.
class PagedTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The header's role that gives a column's field name whatever its caption (saved grid layouts
    // know columns by it).
    static constexpr int FieldNameRole = Qt::UserRole;

    explicit PagedTableModel(Connection *connection, QObject *parent = nullptr);

    // The list's SELECT (its WHERE included); values for its ":parameters".
    void setSQL(const QString &sql, const QVariantMap &values = {});
    QString sql() const { return m_sql; }
    // The key fields: the default order and what locateKey() looks for.
    void setKeyFields(const QStringList &fields);
    QStringList keyFields() const { return m_keyFields; }
    void setPageSize(int rows);

    // A condition on the list's columns built by the program (identifiers checked, values bound
    // as ":parameters"); empty clears it.
    void setFilter(const QString &condition, const QVariantMap &values = {});
    // The rows whose text in any of the fields contains text, case ignored; empty clears it.
    void setSearchText(const QString &text, const QStringList &fields);

    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Reads again with the same order and filter and the SQL last set (after a save, or a new
    // search): the view is reset once and its columns are described again.
    void refresh();
    // Opens with this SQL, or, when open, reads it in place as refresh() does; when it cannot be
    // read the model keeps its SQL and rows.
    void reopen(const QString &sql, const QVariantMap &values = {});
    // As reopen(), the rows read through the connection's BackgroundReader so the window goes on
    // answering: the model changes only once they have all come (the first BackgroundPages pages
    // and, when there are more, their count), then `done` runs. A read that fails or is cancelled
    // leaves the model as it was. Returns the read's number, for BackgroundReader::cancel(); 0,
    // with nothing started, when the reader cannot see what the connection sees.
    quint64 reopenInBackground(const QString &sql, const QVariantMap &values, BackgroundReader::Done done);

    // Exact number of rows (one COUNT on the server, then kept until the next refresh).
    int recordCount();
    // Whether the rows have been counted since the last read.
    bool isCounted() const { return m_total >= 0; }
    // Pages held in memory now.
    int cachedPageCount() const { return int(m_pages.size()); }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The row showing the record with these key values (in key-field order), -1 when the
    // current SQL and filter do not show it.
    int locateKey(const QVariantList &keyValues);

    // How cells and headers read: `cells` answers the display, check-state and alignment roles of a
    // value of a field; `captions` a column's header from its field and the caption setHeaderData
    // gave it (empty when none), so a given caption is presented (translated) as well.
    using CellPresenter = std::function<QVariant(const QString &field, FieldType type, const QVariant &value, int role)>;
    using CaptionPresenter = std::function<QString(const QString &field, const QString &caption)>;
    void setPresenters(CellPresenter cells, CaptionPresenter captions);

    // For readers that take every row once, front to back (an export), without paging: the
    // model's connection, its statement over all the rows it shows in their order, the statement
    // counting them, their bound values, and what data() answers for a value of a column.
    Connection *connection() const;
    QString selectAllSql() const { return QStringLiteral("SELECT *") + fromClause() + orderBy(); }
    QString countSql() const { return QStringLiteral("SELECT COUNT(*)") + fromClause(); }
    QVariantMap selectValues() const { return boundValues(); }
    QVariant cellData(int column, const QVariant &value, int role) const;

    QStringList fieldNames() const;
    FieldType fieldType(int column) const;
    int columnOf(const QString &fieldName) const;
    QVariant value(int row, const QString &fieldName);
    QVariantList keyValues(int row);

    // A view asks for an index per cell it paints: answered without the generic checks.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A page could not be read while a view was showing rows (the database's message).
    void fetchFailed(const QString &message) const;

public:
    // Pages kept in memory at most.
    static constexpr int CachedPages = 64;
    // Pages a read in the background brings: a search with few hits is whole in memory at once,
    // so scrolling through it reads nothing more.
    static constexpr int BackgroundPages = 10;

private:
    // The rows of a page one after another, columnCount() values each.
    struct Page
    {
        std::vector<QVariant> values;
        int rows = 0;
    };
    // What a read brings for show(): its columns, its first pages and, when known, the count.
    struct Read
    {
        QList<FieldDef> fields;
        std::vector<Page> pages;
        bool more = false; // rows after the pages
        int total = -1;    // -1: not counted
    };
    QString fromClause() const { return fromClause(m_sql); }
    QString fromClause(const QString &sql) const;
    QVariantMap boundValues() const { return boundValues(m_values); }
    QVariantMap boundValues(const QVariantMap &sqlValues) const;
    QString orderBy() const;
    static Page readRows(Connection &connection, const QString &sql, const QVariantMap &values, QList<FieldDef> &fields,
                         bool describe, int expectedRows);
    static std::vector<Page> split(Page &&rows, int pageSize);
    // Fills read with rows read for `wanted` and one more, in pages of pageSize.
    static void take(Read &read, Page &&rows, int wanted, int pageSize);
    Page fetchPage(int page, int extraRows, QList<FieldDef> *described = nullptr) const;
    const Page *page(int page) const;
    void keepPage(int index, Page &&rows) const;
    void countWhenIdle();
    // Counts the rows on the connection's second session; false when it cannot see what the
    // connection sees (a transaction under way).
    bool countInBackground();
    void countHereWhenIdle();
    void dropCount();
    static void dropLastRow(Page &page);
    void forgetLastPage() const;
    void reload();
    void show(Read &&read);
    void showCount(int total);

    CellPresenter m_cellPresenter;
    CaptionPresenter m_captionPresenter;
    QPointer<Connection> m_connection;
    QString m_sql;
    QVariantMap m_values;
    QStringList m_keyFields;
    QString m_filter;
    QVariantMap m_filterValues;
    int m_pageSize = 100;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    bool m_open = false;
    mutable QList<FieldDef> m_fields;
    QHash<int, QString> m_labels;
    int m_rows = 0;            // rows the model shows
    int m_total = -1;          // -1: not counted yet
    bool m_more = false;       // more rows after m_rows (while not counted)
    mutable QHash<int, Page> m_pages;
    mutable std::list<int> m_recent;
    bool m_countQueued = false;
    quint64 m_shownReads = 0; // rows shown so far: a count of earlier ones is dropped
    quint64 m_countRead = 0;  // the count under way on the second session, 0: none
    mutable int m_lastPage = -1;                 // valid until m_pages changes
    mutable const Page *m_lastPagePointer = nullptr;
};

} // namespace qv::data
