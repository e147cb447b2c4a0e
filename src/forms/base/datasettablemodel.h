#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data

namespace qv::forms {

// The rows of a dataset in a grid, editable cell by cell: an edit moves the dataset to its row,
// writes the field and posts at once. A row being inserted shows as the last row.
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetTableModel(qv::data::DataSource *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The field name of a column; -1 / empty when none.
    QString fieldName(int column) const;
    int columnOf(const QString &fieldName) const;

private:
    qv::data::DataSet *dataSet() const;
    QVariant rawValue(int row, int column) const;

    QPointer<qv::data::DataSource> m_source;
    QMap<int, QString> m_captions;
};

} // namespace qv::forms
