#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data

// A grid over the records of a dataset (the lines of a document): one row per record, one
// column per visible field, read from the stored rows without moving the dataset's cursor. An
// edit moves to its record, writes the field and posts it, so the record's handlers run.
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetTableModel(qv::data::DataSource *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The field shown in a column; empty outside the grid.
    QString fieldName(int column) const;
    int columnOf(const QString &fieldName) const;

private:
    qv::data::DataSet *dataSet() const;
    QPointer<qv::data::DataSource> m_source;
    bool m_readOnly = false;
    bool m_writing = false;
};
