#pragma once

#include <QList>
#include <QString>

#include <utility>

class QAbstractItemView;

namespace qv::ui {

// The arrangement of a grid's columns (order, widths, hidden ones, sort) and its filter kept in an ini file,
// "layout.ini" in the data folder, under window name + "." + view name. Columns are known by
// the header's ColumnNameRole text (the field name; the caption when the model has none), so a
// translated caption or a column added later does not upset a stored layout. A read-only file
// freezes every layout in it: restored, never written.
class GridLayoutStore
{
public:
    // Same role as qv::data::PagedTableModel::FieldNameRole.
    static constexpr int ColumnNameRole = Qt::UserRole;

    explicit GridLayoutStore(const QString &iniPath);

    QString fileName() const { return m_fileName; }
    bool isFrozen() const { return isReadOnlyFile(m_fileName); }

    // Applies the stored arrangement to a QTableView or QTreeView; columns the layout does not
    // name keep their place after the named ones, names the view lacks are passed over. False
    // when nothing is stored for it.
    bool restore(QAbstractItemView *view, const QString &windowName, const QString &viewName) const;
    // Stores the view's arrangement, writing only what differs from the file (a missing file is
    // created). False, with errorString(), when the file is frozen or cannot be written.
    bool store(QAbstractItemView *view, const QString &windowName, const QString &viewName);
    QString errorString() const { return m_error; }

    // The filter kept with a view's layout, in the text its grid wrote (empty: none).
    QString filter(const QString &windowName, const QString &viewName) const;
    // Keeps the filter with the view's layout; as store() for a frozen or unwritable file.
    bool storeFilter(const QString &windowName, const QString &viewName, const QString &filter);

    static QString sectionName(const QString &windowName, const QString &viewName);
    // An existing file nobody may write, whatever rights the running user has.
    static bool isReadOnlyFile(const QString &path);

private:
    // Writes the entries of the section whose values differ from the file's.
    bool writeChanged(const QString &section, const QList<std::pair<QString, QString>> &entries);

    QString m_fileName;
    QString m_error;
};

} // namespace qv::ui
