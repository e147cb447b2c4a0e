/*
 * Presents the dataset behind a DataSource as a Qt table model. Reads pass through data and
 * valueAt, which take values from the row set and leave the cursor where it is; setData does move
 * the cursor, then edits and posts the record. The dataset's signals arrive at followDataSet,
 * which compares the present shape with the last one announced, in m_rows and m_shown, to choose
 * between a reset and a plain repaint. A missing or closed dataset has no rows.
 */
#include "forms/base/datasettablemodel.h"

#include "forms/base/columnpresentation.h"
#include "forms/base/editoritems.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

using qv::data::DataSet;
using qv::data::DataSetState;
using qv::data::Field;
using qv::data::FieldType;

namespace qv::forms {

DataSetTableModel::DataSetTableModel(qv::data::DataSource *source, QObject *parent)
    : DataSetTableModel(source, QStringList(), parent)
{
}

// An empty list of names means all the dataset's fields in their own order; otherwise the list
// sets which columns there are and their order.
DataSetTableModel::DataSetTableModel(qv::data::DataSource *source, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_fields(fieldNames)
{
    // The starting shape is recorded before the signals are connected, so that followDataSet has
    // something true to compare with.
    m_rows = rowCount();
    m_shown = shownFields();
    connect(source, &qv::data::DataSource::dataChange, this, &DataSetTableModel::followDataSet);
    connect(source, &qv::data::DataSource::stateChange, this, [this] { followDataSet(nullptr); });
}

void DataSetTableModel::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

// Replaces the earlier set. Names are kept in lower case because flags looks them up that way.
void DataSetTableModel::setReadOnlyFields(const QStringList &fieldNames)
{
    m_readOnlyFields.clear();
    for (const QString &name : fieldNames)
        m_readOnlyFields.insert(name.toLower());
}

// Gives null for a closed dataset as well as for a missing one, so callers need a single test.
DataSet *DataSetTableModel::dataSet() const
{
    DataSet *set = m_source ? m_source->dataSet() : nullptr;
    return set && set->isActive() ? set : nullptr;
}

QStringList DataSetTableModel::shownFields() const
{
    if (!m_fields.isEmpty())
        return m_fields;
    const DataSet *set = dataSet();
    return set ? set->fieldNames() : QStringList();
}

// Finds the field by position when no names were given, else by name. A listed name the dataset
// lacks gives null, and its column stays in place with empty, read-only cells.
Field *DataSetTableModel::fieldOf(int column) const
{
    DataSet *set = dataSet();
    if (!set || column < 0)
        return nullptr;
    if (m_fields.isEmpty())
        return column < set->fieldCount() ? set->field(column) : nullptr;
    return column < m_fields.size() ? set->findField(m_fields.at(column)) : nullptr;
}

QString DataSetTableModel::fieldName(int column) const
{
    if (!m_fields.isEmpty())
        return column >= 0 && column < m_fields.size() ? m_fields.at(column) : QString();
    const Field *f = fieldOf(column);
    return f ? f->fieldName() : QString();
}

// With a list of names the answer is the place in that list, even if the dataset has no such
// field; otherwise it is the field's own index. Gives -1 when nothing matches.
int DataSetTableModel::columnOf(const QString &name) const
{
    if (!m_fields.isEmpty()) {
        for (int c = 0; c < m_fields.size(); ++c)
            if (m_fields.at(c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }
    const DataSet *set = dataSet();
    const Field *f = set ? set->findField(name) : nullptr;
    return f ? f->index() : -1;
}

// A record being inserted is not yet in recordCount, so it is shown as one extra row at the end:
// with 5 records stored it is row 5.
bool DataSetTableModel::isInsertedRow(int row) const
{
    const DataSet *set = dataSet();
    return set && set->state() == DataSetState::Insert && row == set->recordCount();
}

void DataSetTableModel::followDataSet(Field *changed)
{
    // An open, a close, a new or a removed row changes the grid's shape: the views start over.
    // A scroll, a post or a typed value keeps it, so an open cell editor stays open.
    const int rows = rowCount();
    const QStringList shown = shownFields();
    if (rows != m_rows || shown != m_shown) {
        // The remembered shape has to change between these two calls, as views ask for the new one
        // once the reset ends.
        beginResetModel();
        m_rows = rows;
        m_shown = shown;
        endResetModel();
        return;
    }
    if (m_rows == 0 || columnCount() == 0)
        return;
    const DataSet *set = dataSet();
    // Record numbers start at 1 and rows at 0, so record 3 is row 2; a new record is the extra row
    // after the stored ones.
    const int current = !set ? -1 : set->state() == DataSetState::Insert ? set->recordCount() : set->recNo() - 1;
    if (changed && current >= 0) {
        emit dataChanged(index(current, 0), index(current, columnCount() - 1));
        return;
    }
    // With no particular field named, another row may have changed too, so the whole grid is
    // repainted.
    emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    const DataSet *set = dataSet();
    if (parent.isValid() || !set)
        return 0;
    return set->recordCount() + (set->state() == DataSetState::Insert ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_fields.isEmpty())
        return int(m_fields.size());
    const DataSet *set = dataSet();
    return set ? set->fieldCount() : 0;
}

// Needs an open dataset, which data ensures by finding the field first.
QVariant DataSetTableModel::valueAt(int row, const Field &field) const
{
    const DataSet *set = dataSet();
    // The record being edited or inserted shows its pending values; the others as stored,
    // read without moving the dataset's cursor.
    const bool pending = isInsertedRow(row) || (set->state() == DataSetState::Edit && row == set->recNo() - 1);
    const auto &rows = set->rowSet().rows;
    const auto stored = pending ? set->currentRow() : row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : nullptr;
    // A row with no value at the field's index gives an invalid QVariant, which shows as an empty
    // cell.
    return stored && field.index() < stored->values.size() ? stored->values.at(field.index()) : QVariant();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    const Field *f = index.isValid() ? fieldOf(index.column()) : nullptr;
    if (!f || index.row() >= rowCount())
        return {};
    const QVariant value = valueAt(index.row(), *f);
    // Editors get the raw value with its own type; other roles get the presentation from cellData.
    if (role == Qt::EditRole)
        return value;
    return cellData(f->fieldName(), f->dataType(), value, role);
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const DataSet *set = dataSet();
    const Field *f = index.isValid() ? fieldOf(index.column()) : nullptr;
    // The null field is tested first because it also covers a missing dataset, which the next test
    // would otherwise dereference.
    if (!f || m_readOnly || set->readOnly() || f->readOnly || m_readOnlyFields.contains(f->fieldName().toLower()))
        return flags;
    // A Boolean is checkable but not editable, so it is toggled in place and no text editor opens
    // over it.
    return flags | (f->dataType() == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

// Writes one cell and posts its record at once. On refusal the change is undone and false
// returned, with the database's message sent through valueRefused; an Abort ends without a
// message.
bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DataSet *set = dataSet();
    Field *f = index.isValid() ? fieldOf(index.column()) : nullptr;
    if (!f || index.row() >= rowCount() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const bool boolean = f->dataType() == FieldType::Boolean;
    // A Boolean is accepted just under CheckStateRole and other types just under EditRole.
    if (role == Qt::CheckStateRole ? !boolean : role != Qt::EditRole)
        return false;
    const auto refused = [this](const QString &message) {
        if (!message.isEmpty())
            emit valueRefused(message);
        return false;
    };
    // Moving to another row posts the record left behind; if that is refused the edit stays there.
    try {
        // The inserted row has no record number to move to and is already current. Staying put
        // when the record is the right one also avoids posting its pending values too early.
        if (!isInsertedRow(index.row()) && set->recNo() != index.row() + 1)
            set->setRecNo(index.row() + 1);
    } catch (const qv::data::DatabaseError &e) {
        return refused(e.message());
    } catch (const qv::data::Abort &) {
        return refused(QString());
    }
    // A record already being edited (a new row, a control's pending value) keeps its other
    // pending values; one the grid put in edit goes back to what is stored.
    const bool began = set->state() == DataSetState::Browse;
    // Read before the change, so that undo can put back this one field when the record was already
    // being edited.
    const QVariant before = began ? QVariant() : f->value();
    const auto undo = [&] {
        if (began) {
            set->cancel();
        } else if (set->state() != DataSetState::Browse && f->value() != before) {
            // Restoring the old value may be refused as well. That second error is dropped, so the
            // message of the first is the one the user sees.
            try {
                f->setValue(before);
            } catch (const qv::data::DatabaseError &) {
            }
        }
    };
    try {
        if (began)
            set->edit();
        // Typed text is converted by the field's type: numbers through typedNumberValue, texts as
        // they are, and others, such as dates, through setAsString. A value that is not a string
        // goes in unchanged.
        if (role == Qt::CheckStateRole)
            f->setValue(value.toInt() == Qt::Checked);
        else if (value.typeId() == QMetaType::QString && isNumberType(f->dataType()))
            f->setValue(typedNumberValue(value.toString()));
        else if (value.typeId() == QMetaType::QString && f->dataType() != FieldType::String
                 && f->dataType() != FieldType::Memo)
            f->setAsString(value.toString());
        else
            f->setValue(value);
        // The post takes the record's other pending values with it, so a new row is sent to the
        // database with the first cell accepted from the grid.
        set->post();
    } catch (const qv::data::DatabaseError &e) {
        undo();
        return refused(e.message());
    } catch (const qv::data::Abort &) {
        undo();
        return refused(QString());
    }
    emit dataChanged(index, index);
    return true;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == FieldNameRole && section >= 0 && section < columnCount())
        return fieldName(section);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    // A caption set through setHeaderData wins, then the field's displayLabel; if both are empty,
    // headerCaption falls back to the catalogue.
    QString given = m_captions.value(section);
    if (const Field *f = fieldOf(section); given.isEmpty() && f)
        given = f->displayLabel;
    const DataSet *set = dataSet();
    // The table is inferred from the first field: if that is ID_CLIENTES, its column is headed
    // "Código".
    const QString table = set && set->fieldCount() > 0 ? keyTable(set->field(0)->fieldName()) : QString();
    return headerCaption(table, fieldName(section), given);
}

bool DataSetTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Kept as given and translated on reading. The section is not checked against the column
    // count, so captions can be set before the dataset opens; an empty one restores the default.
    m_captions.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace qv::forms
