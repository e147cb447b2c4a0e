/*
 * Copies a table or tree header's column order, widths, hidden columns and sort to and from one
 * ini section, and keeps a filter text beside them. Storing walks the header from left to right
 * and builds parallel lists, so the third width belongs to the third name; restoring looks each
 * name up in the model, moves and sizes the columns, then sets visibility and last the sort. The
 * view needs its model before either. Both ways of writing first ask whether the file is frozen,
 * then share one step that writes only values that differ. The ini file is opened anew for each
 * call, so nothing but the path and the last error is kept between calls.
 */
#include "platform/ui/gridlayoutstore.h"

#include "platform/ini/inifile.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QTreeView>

namespace qv::ui {

namespace {

const QString ColumnsKey = QStringLiteral("Columns");
const QString WidthsKey = QStringLiteral("Widths");
const QString HiddenKey = QStringLiteral("Hidden");
const QString SortKey = QStringLiteral("Sort");
const QString FilterKey = QStringLiteral("Filter");
const QLatin1Char Separator(';');
const QLatin1String Descending(" DESC");
// A width beyond any screen is a damaged file, not a choice.
constexpr int MaxWidth = 4000;

// Null for any other kind of item view and for a null view, since qobject_cast passes null
// through; restore() and store() turn that into false.
QHeaderView *headerOf(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

QString columnName(const QAbstractItemModel *model, int logical)
{
    // Only an invalid answer falls back to the caption; a model that answers the role with an
    // empty text gets an empty name.
    const QVariant name = model->headerData(logical, Qt::Horizontal, GridLayoutStore::ColumnNameRole);
    return name.isValid() ? name.toString() : model->headerData(logical, Qt::Horizontal).toString();
}

// The column a stored name stands for, -1 when none. Layouts written before columns were known
// by field name hold captions: a caption names a column only when no other column shares it (a
// line's own key and the product's code are both "Código").
int logicalOf(const QAbstractItemModel *model, const QString &name)
{
    // Names are tried over all columns before any caption: a stored "Code" goes to the column
    // named so, even when an earlier column has "Code" as its caption.
    for (int col = 0; col < model->columnCount(); ++col)
        if (columnName(model, col).compare(name, Qt::CaseInsensitive) == 0)
            return col;
    int found = -1;
    for (int col = 0; col < model->columnCount(); ++col) {
        if (model->headerData(col, Qt::Horizontal).toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found >= 0)
            return -1;
        found = col;
    }
    return found;
}

void restoreSort(QAbstractItemView *view, QHeaderView *header, const QString &sort)
{
    // "Price DESC" loses the five characters of the suffix, space included, and gives column
    // "Price" descending; plain "Price" sorts ascending.
    const bool descending = sort.endsWith(Descending, Qt::CaseInsensitive);
    const int logical = logicalOf(view->model(), descending ? sort.chopped(Descending.size()) : sort);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    auto *table = qobject_cast<QTableView *>(view);
    auto *tree = qobject_cast<QTreeView *>(view);
    const bool sorting = (table && table->isSortingEnabled()) || (tree && tree->isSortingEnabled());
    // sortByColumn() sorts the rows, but only a view with sorting enabled is asked to. Otherwise
    // just the arrow is set, and a name not found (-1) clears it.
    if (logical >= 0 && sorting) {
        if (table)
            table->sortByColumn(logical, order);
        else
            tree->sortByColumn(logical, order);
    } else {
        header->setSortIndicator(logical, order);
    }
}

} // namespace

GridLayoutStore::GridLayoutStore(const QString &iniPath)
    : m_fileName(iniPath)
{
}

QString GridLayoutStore::sectionName(const QString &windowName, const QString &viewName)
{
    return windowName + QLatin1Char('.') + viewName;
}

bool GridLayoutStore::isReadOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is not frozen, so that the first store can create it.
    if (!info.exists())
        return false;
    // The file's own permission bits, not the running user's access: a user with every right
    // (root) still honours them.
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Either test freezes the file. With mode 0444 root passes isWritable(), but no write bit is
    // set; with mode 0644 a user who is not the owner fails isWritable().
    return !info.isWritable() || !(info.permissions() & writable);
}

bool GridLayoutStore::restore(QAbstractItemView *view, const QString &windowName, const QString &viewName) const
{
    QHeaderView *header = headerOf(view);
    const qv::ini::IniFile ini(m_fileName);
    const QString section = sectionName(windowName, viewName);
    if (!header || !view->model() || !ini.sectionExists(section))
        return false;
    const QAbstractItemModel *model = view->model();
    const QStringList columns = ini.readString(section, ColumnsKey).split(Separator, Qt::SkipEmptyParts);
    // Empty parts are kept here so that a blank width holds its place: "100;;80" leaves the second
    // column's width alone and still gives 80 to the third.
    const QStringList widths = ini.readString(section, WidthsKey).split(Separator);
    const QStringList hidden = ini.readString(section, HiddenKey).split(Separator, Qt::SkipEmptyParts);

    // Only the columns the layout names take its visibility: any other keeps the window's own.
    QSet<int> named;
    // Counts the columns placed, not the names read, so an unknown name leaves no gap: in
    // "A;Gone;B" column B goes to position 1 but takes its width from index 2.
    int visual = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const int logical = logicalOf(model, columns.at(i));
        if (logical < 0 || named.contains(logical))
            continue;
        named.insert(logical);
        // moveSection() takes visual positions, and each move shifts others, so the current one is
        // asked for just before moving.
        header->moveSection(header->visualIndex(logical), visual++);
        bool ok = false;
        const int width = widths.value(i).toInt(&ok);
        // A missing or unreadable width fails the conversion, and a column that was hidden when
        // stored has size 0; both keep the width they have.
        if (ok && width > 0)
            header->resizeSection(logical, std::min(width, MaxWidth));
    }
    QSet<int> hiddenColumns;
    for (const QString &name : hidden)
        if (const int logical = logicalOf(model, name); logical >= 0)
            hiddenColumns.insert(logical);
    named.unite(hiddenColumns);
    // Set both ways: a named column that is not in the hidden list is shown again, even if the
    // window had hidden it.
    for (const int logical : std::as_const(named))
        header->setSectionHidden(logical, hiddenColumns.contains(logical));
    // An empty entry leaves the view's present sort as it is.
    const QString sort = ini.readString(section, SortKey);
    if (!sort.isEmpty())
        restoreSort(view, header, sort);
    return true;
}

bool GridLayoutStore::store(QAbstractItemView *view, const QString &windowName, const QString &viewName)
{
    QHeaderView *header = headerOf(view);
    if (!header || !view->model()) {
        m_error = QStringLiteral("Not a grid view");
        return false;
    }
    if (isFrozen()) {
        m_error = QStringLiteral("%1 is read-only").arg(m_fileName);
        return false;
    }
    const QAbstractItemModel *model = view->model();
    QStringList columns, widths, hidden;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Hidden sections are counted too, so they keep their place in the stored order.
        const int logical = header->logicalIndex(visual);
        columns << columnName(model, logical);
        widths << QString::number(header->sectionSize(logical));
        if (header->isSectionHidden(logical))
            hidden << columnName(model, logical);
    }
    const int sorted = header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
    QString sort;
    // The range check keeps a section the model does not have from being asked for its name; the
    // sort is then stored empty.
    if (sorted >= 0 && sorted < model->columnCount())
        sort = columnName(model, sorted) + (header->sortIndicatorOrder() == Qt::DescendingOrder ? QString(Descending) : QString());

    return writeChanged(sectionName(windowName, viewName), {{ColumnsKey, columns.join(Separator)},
                                                            {WidthsKey, widths.join(Separator)},
                                                            {HiddenKey, hidden.join(Separator)},
                                                            {SortKey, sort}});
}

bool GridLayoutStore::writeChanged(const QString &section, const QList<std::pair<QString, QString>> &entries)
{
    qv::ini::IniFile ini(m_fileName);
    for (const auto &[key, value] : entries) {
        // An absent entry counts as different even from an empty value, so the first store writes
        // an empty hidden list and later ones skip it.
        if (ini.valueExists(section, key) && ini.readString(section, key) == value)
            continue;
        // Stops at the first failure; entries already passed on are not taken back.
        if (!ini.writeString(section, key, value)) {
            m_error = ini.errorString();
            return false;
        }
    }
    m_error.clear();
    return true;
}

QString GridLayoutStore::filter(const QString &windowName, const QString &viewName) const
{
    return qv::ini::IniFile(m_fileName).readString(sectionName(windowName, viewName), FilterKey);
}

bool GridLayoutStore::storeFilter(const QString &windowName, const QString &viewName, const QString &filter)
{
    // Asked before the filter is compared, so a frozen file gives false even when nothing would
    // change.
    if (isFrozen()) {
        m_error = QStringLiteral("%1 is read-only").arg(m_fileName);
        return false;
    }
    const QString section = sectionName(windowName, viewName);
    // No filter is no entry: a layout that never had one stays as it was written.
    if (filter.isEmpty() && !qv::ini::IniFile(m_fileName).valueExists(section, FilterKey)) {
        m_error.clear();
        return true;
    }
    // Clearing a stored filter writes an empty value over it and leaves the entry in the section.
    return writeChanged(section, {{FilterKey, filter}});
}

} // namespace qv::ui
