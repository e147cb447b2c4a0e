#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QStringList>

namespace qv::data {
class DataSet;
class DataSource;
class Field;
} // namespace qv::data

namespace qv::forms {

// The rows of a dataset in an editor's grid: one column per named field, Boolean fields as check
// boxes, other fields as text. Editing writes through the dataset (edit, set, post), so the edit
// joins the record's change log like any bound control's. The grid never adds or removes rows.
class DataSetGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DataSetGridModel(qv::data::DataSource *source, const QStringList &fieldNames, QObject *parent = nullptr);

    // Fields the grid shows but never edits.
    void setReadOnlyFields(const QStringList &fieldNames);
    int columnOf(const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

private:
    qv::data::DataSet *dataSet() const;
    qv::data::Field *fieldOf(int column) const;
    QVariant valueAt(int row, int column) const;
    bool isBoolean(int column) const;
    void followDataSet(qv::data::Field *changed);

    QPointer<qv::data::DataSource> m_source;
    QStringList m_fields;
    QStringList m_captions;
    QSet<QString> m_readOnly;
    int m_rows = 0;
};

} // namespace qv::forms
