/*
 * Serves grid reads straight from the dataset behind the source: fieldOf() finds a column's field
 * by name, valueAt() picks the value out of the row, and data() shapes it for the role. Only the
 * row count and the captions are kept here. followDataSet() compares that count with the dataset's
 * and either resets the model or reports changed cells. A write passes flags(), then makes the
 * edited row the dataset's current record, so changing a cell also moves the dataset.
 */
#include "forms/datasetgridmodel.h"

#include "forms/base/columnpresentation.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

using qv::data::DataSet;
using qv::data::Field;

namespace qv::forms {

DataSetGridModel::DataSetGridModel(qv::data::DataSource *source, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_fields(fieldNames)
{
    // Captions run parallel to m_fields: both are indexed by column.
    for (const QString &name : fieldNames)
        m_captions << columnCaption(QString(), name);
    connect(source, &qv::data::DataSource::dataChange, this, &DataSetGridModel::followDataSet);
    // dataChange reports only later changes, so a dataset that is already open is counted here.
    m_rows = dataSet() ? dataSet()->recordCount() : 0;
}

void DataSetGridModel::setReadOnlyFields(const QStringList &fieldNames)
{
    // A new list replaces the old one. Names are stored in lower case because flags() looks them
    // up that way.
    m_readOnly.clear();
    for (const QString &name : fieldNames)
        m_readOnly.insert(name.toLower());
}

int DataSetGridModel::columnOf(const QString &fieldName) const
{
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields.at(c).compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// A closed dataset counts as none, so callers need a single null test for a missing source, a
// missing dataset and an inactive one.
DataSet *DataSetGridModel::dataSet() const
{
    DataSet *set = m_source ? m_source->dataSet() : nullptr;
    return set && set->isActive() ? set : nullptr;
}

Field *DataSetGridModel::fieldOf(int column) const
{
    // A non-null field implies an active dataset and a column within m_fields; valueAt() and
    // flags() rely on both.
    DataSet *set = dataSet();
    return set && column >= 0 && column < m_fields.size() ? set->findField(m_fields.at(column)) : nullptr;
}

bool DataSetGridModel::isBoolean(int column) const
{
    const Field *f = fieldOf(column);
    return f && f->dataType() == qv::data::FieldType::Boolean;
}

void DataSetGridModel::followDataSet(Field *changed)
{
    // A scroll or a post keeps the row count; an open, a close or a new row changes it.
    const int rows = dataSet() ? dataSet()->recordCount() : 0;
    // The count alone doesn't tell where rows came or went, so the whole model is reset. m_rows
    // must change between the begin and end calls.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (m_rows == 0)
        return;
    if (changed) {
        // A named field means a change in the current record. recNo() counts from 1, so record 3
        // repaints row 2, and 0 gives -1 and repaints nothing.
        const int row = dataSet()->recNo() - 1;
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    // With no field named, any row may differ, so the full table is reported.
    emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int DataSetGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetGridModel::valueAt(int row, int column) const
{
    DataSet *set = dataSet();
    const Field *f = fieldOf(column);
    if (!f || row >= set->recordCount())
        return {};
    // Values lie in the dataset's field order, not the grid's. With dataset fields Id, Name,
    // Active and grid columns Active, Name, column 0 reads values[2].
    const int at = set->fieldNames().indexOf(f->fieldName());
    // The record being edited shows its pending values.
    const bool current = set->recNo() - 1 == row && set->state() == qv::data::DataSetState::Edit;
    const auto stored = current ? set->currentRow() : set->rowSet().rows[size_t(row)];
    return stored && at >= 0 && at < stored->values.size() ? stored->values[at] : QVariant();
}

QVariant DataSetGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !dataSet())
        return {};
    const QVariant value = valueAt(index.row(), index.column());
    // Boolean cells return nothing for the display role, so no text appears beside the check box.
    // A null value reads as unchecked.
    if (isBoolean(index.column())) {
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return role == Qt::EditRole ? QVariant(value.toBool()) : QVariant();
    }
    if (role == Qt::EditRole)
        return value;
    const Field *f = fieldOf(index.column());
    return f ? cellData(f->fieldName(), f->dataType(), value, role) : QVariant();
}

Qt::ItemFlags DataSetGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const Field *f = fieldOf(index.column());
    if (!f || f->readOnly || dataSet()->readOnly() || m_readOnly.contains(m_fields.at(index.column()).toLower()))
        return flags;
    // Boolean cells are checkable but not editable, so the view toggles them instead of opening a
    // text editor.
    return flags | (isBoolean(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool DataSetGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    const bool boolean = isBoolean(index.column());
    // Each kind of cell accepts one role: the check state for Boolean fields, the edit role for
    // the others.
    if (boolean ? role != Qt::CheckStateRole : role != Qt::EditRole)
        return false;
    DataSet *set = dataSet();
    try {
        // edit() works on the current record, so the move comes first: row 4 is record 5.
        set->setRecNo(index.row() + 1);
        set->edit();
        // A check box delivers a Qt::CheckState number, so 2 (Checked) becomes true and 0 becomes
        // false.
        fieldOf(index.column())->setValue(boolean ? QVariant(value.toInt() == Qt::Checked) : value);
        set->post();
    } catch (const qv::data::DatabaseError &) {
        // The dataset refused the value (read-only, a failed post): the cell shows what is stored.
        if (set->state() != qv::data::DataSetState::Browse)
            set->cancel();
        return false;
    } catch (const qv::data::Abort &) {
        // Left in Edit, the dataset would keep its pending values, and valueAt() would go on
        // showing them. A failure that leaves the state at Browse has nothing to cancel.
        if (set->state() != qv::data::DataSetState::Browse)
            set->cancel();
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles fall through to the base class, which numbers sections from 1.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captions.size())
        return m_captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataSetGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_captions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace qv::forms
