#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

namespace qv::data {
class DataSet;
class DataSource;
class Field;
} // namespace qv::data

namespace qv::forms {

// The records of a dataset in a grid (a record's XML rows, a document's lines, a group's rights,
// a query's result): one row per record, a record being inserted as the last row; one column per
// field, or per named field. Cells show as columnpresentation shows the column everywhere else.
// An edit moves the dataset to its row, writes the field (typed numbers in the interface
// language's notation, other typed text in the program's)
// and posts at once, so the record's handlers run; a value the dataset refuses leaves the
// record as it was.
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Every field of the dataset, in its order.
    explicit DataSetTableModel(qv::data::DataSource *source, QObject *parent = nullptr);
    // Only the named fields, in that order.
    DataSetTableModel(qv::data::DataSource *source, const QStringList &fieldNames, QObject *parent = nullptr);

    // The header's role that gives a column's field name whatever its caption (saved grid layouts
    // know columns by it, as they know a list's).
    static constexpr int FieldNameRole = Qt::UserRole;

    // A read-only grid shows and never writes (a document opened to view).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Fields the grid shows but never edits.
    void setReadOnlyFields(const QStringList &fieldNames);

    // The dataset the grid shows (its data source's); null when none.
    qv::data::DataSet *dataSet() const;
    // The field shown in a column; empty outside the grid.
    QString fieldName(int column) const;
    // The column of a field (names compare without regard to case); -1 when not shown.
    int columnOf(const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The dataset refused a value written through the grid, with its reason; a rule that stops
    // the post silently gives none.
    void valueRefused(const QString &message);

private:
    qv::data::Field *fieldOf(int column) const;
    bool isInsertedRow(int row) const;
    QVariant valueAt(int row, const qv::data::Field &field) const;
    QStringList shownFields() const;
    void followDataSet(qv::data::Field *changed);

    QPointer<qv::data::DataSource> m_source;
    QStringList m_fields;               // empty: every field of the dataset
    QSet<QString> m_readOnlyFields;     // lower case
    QMap<int, QString> m_captions;
    bool m_readOnly = false;
    int m_rows = 0;
    QStringList m_shown;                // the columns the views last heard of
};

} // namespace qv::forms
