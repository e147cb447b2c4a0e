#include "forms/base/datasettablemodel.h"

#include "forms/base/columnpresentation.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

namespace qv::forms {

DataSetTableModel::DataSetTableModel(qv::data::DataSource *source, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(source, &qv::data::DataSource::dataChange, this, reset);
    connect(source, &qv::data::DataSource::stateChange, this, reset);
}

qv::data::DataSet *DataSetTableModel::dataSet() const
{
    qv::data::DataSet *set = m_source ? m_source->dataSet() : nullptr;
    return set && set->isActive() ? set : nullptr;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    const qv::data::DataSet *set = dataSet();
    if (parent.isValid() || !set)
        return 0;
    return set->recordCount() + (set->state() == qv::data::DataSetState::Insert ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    const qv::data::DataSet *set = dataSet();
    return parent.isValid() || !set ? 0 : set->fieldCount();
}

QVariant DataSetTableModel::rawValue(int row, int column) const
{
    const qv::data::DataSet *set = dataSet();
    const bool inserting = set->state() == qv::data::DataSetState::Insert;
    const bool editing = set->state() == qv::data::DataSetState::Edit && row == set->recNo() - 1;
    if ((inserting && row == set->recordCount()) || editing)
        return set->field(column)->value();
    const auto &rows = set->rowSet().rows;
    if (row < 0 || row >= int(rows.size()) || column >= rows.at(row)->values.size())
        return {};
    return rows.at(row)->values.at(column);
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    const qv::data::DataSet *set = dataSet();
    if (!set || !index.isValid())
        return {};
    const QVariant value = rawValue(index.row(), index.column());
    if (role == Qt::EditRole)
        return value;
    const qv::data::Field *f = set->field(index.column());
    return cellData(f->fieldName(), f->dataType(), value, role);
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const qv::data::DataSet *set = dataSet();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !set || section >= set->fieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (const auto it = m_captions.constFind(section); it != m_captions.constEnd())
        return *it;
    return columnCaption(keyTable(set->field(0)->fieldName()), set->field(section)->fieldName());
}

bool DataSetTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_captions.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    qv::data::DataSet *set = dataSet();
    if (!set || !index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    const QVariant written = role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value;
    try {
        const bool onInsertedRow = set->state() == qv::data::DataSetState::Insert && index.row() == set->recordCount();
        if (!onInsertedRow && set->recNo() != index.row() + 1)
            set->setRecNo(index.row() + 1);
        if (!onInsertedRow)
            set->edit();
        set->field(index.column())->setValue(written);
        set->post();
        return true;
    } catch (const qv::data::DatabaseError &) {
        return false;
    } catch (const qv::data::Abort &) {
        return false;
    }
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    const qv::data::DataSet *set = dataSet();
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (set && index.isValid() && !set->readOnly() && !set->field(index.column())->readOnly)
        flags |= set->field(index.column())->dataType() == qv::data::FieldType::Boolean ? Qt::ItemIsUserCheckable
                                                                                      : Qt::ItemIsEditable;
    return flags;
}

QString DataSetTableModel::fieldName(int column) const
{
    const qv::data::DataSet *set = dataSet();
    return set && column >= 0 && column < set->fieldCount() ? set->field(column)->fieldName() : QString();
}

int DataSetTableModel::columnOf(const QString &name) const
{
    const qv::data::DataSet *set = dataSet();
    const qv::data::Field *f = set ? set->findField(name) : nullptr;
    return f ? f->index() : -1;
}

} // namespace qv::forms
