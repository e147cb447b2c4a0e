/*
 * Presents an active dataset to a Qt view as a grid, with records as rows and fields as columns.
 * Reads look the dataset up afresh through the data source, so a closed dataset or a destroyed
 * source gives an empty grid instead of a stale one. Writes go the other way: the dataset's cursor
 * moves to the edited row, the field is set and the record posted. Signals of the source then tell
 * the view what to read again. Rows count from 0 and record numbers from 1, hence the ones added
 * and subtracted throughout.
 */
#include "documents/datasettablemodel.h"

#include "forms/base/columnpresentation.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

using qv::data::DataSet;
using qv::data::Field;

DataSetTableModel::DataSetTableModel(qv::data::DataSource *source, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    const auto reset = [this] {
        if (!m_writing) {
            beginResetModel();
            endResetModel();
        }
    };
    // Without a field the whole grid is reset; with one, only the current record's row is
    // repainted. Record 3 repaints row 2, and a record number of 0 has no row to repaint.
    connect(source, &qv::data::DataSource::dataChange, this, [this, reset](Field *field) {
        if (!field)
            reset();
        else if (DataSet *set = dataSet(); set && set->recNo() > 0)
            emit dataChanged(index(set->recNo() - 1, 0), index(set->recNo() - 1, columnCount() - 1));
    });
    connect(source, &qv::data::DataSource::stateChange, this, reset);
}

DataSet *DataSetTableModel::dataSet() const
{
    DataSet *set = m_source ? m_source->dataSet() : nullptr;
    return set && set->isActive() ? set : nullptr;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    const DataSet *set = dataSet();
    return parent.isValid() || !set ? 0 : set->recordCount();
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    const DataSet *set = dataSet();
    return parent.isValid() || !set ? 0 : set->fieldCount();
}

QString DataSetTableModel::fieldName(int column) const
{
    const DataSet *set = dataSet();
    return set && column >= 0 && column < set->fieldCount() ? set->field(column)->fieldName() : QString();
}

int DataSetTableModel::columnOf(const QString &name) const
{
    const DataSet *set = dataSet();
    if (!set)
        return -1;
    // Case is ignored, the first of two equal names wins, and -1 stands for no such field or no
    // active dataset.
    for (int c = 0; c < set->fieldCount(); ++c)
        if (set->field(c)->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    const DataSet *set = dataSet();
    if (!set || !index.isValid())
        return {};
    // The record being edited shows its edit buffer; the others their stored values.
    const bool current = index.row() == set->recNo() - 1;
    const auto row = current ? set->currentRow() : set->rowSet().rows.at(std::size_t(index.row()));
    // A missing row or a column beyond the stored values gives an empty cell rather than an access
    // out of range.
    if (!row || index.column() >= row->values.size())
        return {};
    const QVariant value = row->values.at(index.column());
    if (role == Qt::EditRole)
        return value;
    const Field *f = set->field(index.column());
    return qv::forms::cellData(f->fieldName(), f->dataType(), value, role);
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DataSet *set = dataSet();
    if (!set || m_readOnly || (role != Qt::EditRole && role != Qt::CheckStateRole) || !index.isValid())
        return false;
    // A database error in any of these steps cancels the edit and returns false, so the record
    // isn't left half written in edit state.
    try {
        set->setRecNo(index.row() + 1);
        Field *f = set->field(index.column());
        set->edit();
        // A check box sends its state as a number: Checked becomes true, anything else false.
        if (role == Qt::CheckStateRole)
            f->setValue(value.toInt() == Qt::Checked);
        else if (value.typeId() == QMetaType::QString)
            f->setAsString(value.toString());
        else
            f->setValue(value);
        set->post();
    } catch (const qv::data::DatabaseError &) {
        set->cancel();
        return false;
    }
    return true;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const DataSet *set = dataSet();
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !set || section >= set->fieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Field *f = set->field(section);
    // A field without its own label takes a caption looked up by table, and the table is derived
    // from the name of the first field, so the key has to stay in column 0.
    return f->displayLabel.isEmpty() ? qv::forms::columnCaption(qv::forms::keyTable(set->field(0)->fieldName()), f->fieldName())
                                     : f->displayLabel;
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const DataSet *set = dataSet();
    // A Boolean gets a check box instead of an editor, which is why setData also accepts the check
    // state role.
    if (index.isValid() && set && !m_readOnly && !set->readOnly() && !set->field(index.column())->readOnly)
        flags |= set->field(index.column())->dataType() == qv::data::FieldType::Boolean ? Qt::ItemIsUserCheckable
                                                                                      : Qt::ItemIsEditable;
    return flags;
}
