/*
 * Moves a cursor over rows held in memory and edits one row at a time in m_buffer, which reaches
 * the row list only through post(). Storage work is left to doOpen(), doPost(), doDelete() and
 * doClose(); a posted or deleted row changes the list only after its call has returned. Navigation
 * starts with checkBrowseMode(), so moving away saves a pending edit. When the current row
 * changes, syncDetails() hands the nested datasets that row's details, and the data sources are
 * then notified. With logsChanges(), row statuses, original values and the deleted list form a log
 * that can be merged or undone.
 */
#include "platform/data/dataset.h"

#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/i18n/translate.h"

namespace qv::data {

namespace {

// An invalid value equals only another invalid one. Values of different types are compared as
// numbers where possible and otherwise as text, so 5 matches both 5.0 and "5".
bool sameValue(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (caseInsensitive && (a.metaType().id() == QMetaType::QString || b.metaType().id() == QMetaType::QString))
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    if (a.metaType() == b.metaType())
        return a == b;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent || a.toString() == b.toString();
}

} // namespace

DataSet::DataSet(QObject *parent)
    : QObject(parent)
    , m_rows(std::make_shared<RowSet>())
{
}

DataSet::~DataSet()
{
    // The data sources outlive this object, so their pointer to it is cleared.
    for (DataSource *source : std::as_const(m_dataSources))
        source->m_dataSet = nullptr;
}

void DataSet::open()
{
    if (isActive())
        return;
    fire(onBeforeOpen);
    // The state changes only after doOpen() returns, so a throw leaves the dataset closed.
    // syncDetails() must come after setState(), since it opens the nested datasets only under an
    // active master.
    doOpen();
    setState(DataSetState::Browse);
    resetCursor();
    syncDetails();
    notifyDataSetChanged();
    fire(onAfterOpen);
}

void DataSet::close()
{
    if (!isActive())
        return;
    fire(onBeforeClose);
    // A pending edit is dropped here, not posted.
    m_buffer.reset();
    m_modified = false;
    doClose();
    setState(DataSetState::Inactive);
    m_current = -1;
    m_eof = m_bof = true;
    notifyDataSetChanged();
    fire(onAfterClose);
}

void DataSet::refresh()
{
    // A pending edit is posted first, so the new reading can include it.
    checkBrowseMode();
    const int keep = recNo();
    // m_state is set directly, not through setState(), so data sources get no stateChange for this
    // brief closing.
    m_state = DataSetState::Inactive;
    try {
        doOpen();
    } catch (...) {
        // The rows read before are still there: the dataset stays open on them.
        m_state = DataSetState::Browse;
        throw;
    }
    m_state = DataSetState::Browse;
    resetCursor();
    // The position is kept by number, not by key: from record 5, a reading of 6 rows stays on 5,
    // and one of 3 rows goes to the first.
    if (keep > 1 && keep <= recordCount())
        m_current = keep - 1;
    syncDetails();
    notifyDataSetChanged();
}

Field *DataSet::field(int index) const
{
    return index >= 0 && index < fieldCount() ? m_fields[size_t(index)].get() : nullptr;
}

Field *DataSet::findField(const QString &name) const
{
    for (const auto &f : m_fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &DataSet::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DatabaseError(qv::i18n::tr("%1: no se encuentra el campo '%2'.").arg(objectName(), name));
    return *f;
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->fieldName();
    return names;
}

void DataSet::clearFields()
{
    // This destroys the Field objects, so pointers taken earlier from field() or findField() must
    // not be used afterwards.
    m_fields.clear();
}

Field &DataSet::addField(const FieldDef &def)
{
    // The count before the push is the new field's index, which is also its place in Row::values.
    m_fields.push_back(std::make_unique<Field>(this, def, fieldCount()));
    Field &f = *m_fields.back();
    f.autoIncrement = def.autoIncrement;
    f.inKey = def.primaryKey;
    return f;
}

void DataSet::setRows(std::shared_ptr<RowSet> rows)
{
    // A null argument becomes an empty set, because the other methods use m_rows without testing
    // it.
    m_rows = rows ? std::move(rows) : std::make_shared<RowSet>();
}

// Every field gets a slot in values, but only DataSet fields get an entry in details. With fields
// Id, Lines (DataSet), Name and Taxes (DataSet), values has 4 entries and Taxes is details[1];
// syncDetails() counts the same way.
std::shared_ptr<Row> DataSet::newRow() const
{
    auto row = std::make_shared<Row>();
    for (int i = 0; i < fieldCount(); ++i)
        row->values << QVariant();
    for (const auto &f : m_fields) {
        if (f->dataType() == FieldType::DataSet)
            row->details.push_back(std::make_shared<RowSet>());
    }
    return row;
}

void DataSet::resetCursor()
{
    m_current = m_rows->rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows->rows.empty();
}

int DataSet::recordCount() const
{
    return isActive() ? int(m_rows->rows.size()) : 0;
}

// Counts from 1; 0 means that there is no current row or that a new one is being inserted.
int DataSet::recNo() const
{
    if (m_state == DataSetState::Insert)
        return 0;
    return m_current >= 0 ? m_current + 1 : 0;
}

void DataSet::setRecNo(int recNo)
{
    checkBrowseMode();
    if (recNo >= 1 && recNo <= recordCount())
        scrollTo(recNo - 1);
}

std::shared_ptr<Row> DataSet::currentRow() const
{
    // During an edit the buffer hides the stored row, so fields read the values not yet posted.
    if (m_buffer)
        return m_buffer;
    if (m_current < 0 || m_current >= int(m_rows->rows.size()))
        return nullptr;
    return m_rows->rows[size_t(m_current)];
}

std::shared_ptr<Row> DataSet::storedRow() const
{
    if (m_current < 0 || m_current >= int(m_rows->rows.size()))
        return nullptr;
    return m_rows->rows[size_t(m_current)];
}

void DataSet::scrollTo(int index)
{
    // No events and no detail sync when the row is already current; eof keeps its value, so
    // callers that need it changed set it themselves.
    if (index == m_current) {
        m_bof = index == 0 || m_bof;
        return;
    }
    fire(onBeforeScroll);
    m_current = index;
    m_bof = false;
    m_eof = false;
    syncDetails();
    notifyDataSetChanged();
    fire(onAfterScroll);
}

void DataSet::first()
{
    checkBrowseMode();
    if (recordCount() == 0) {
        m_bof = m_eof = true;
        return;
    }
    scrollTo(0);
    // Set after scrollTo(), which clears both flags when it moves. Clearing eof matters when it
    // does not move: a second loop over a one-row dataset would otherwise end before it began.
    m_bof = true;
    m_eof = false;
}

void DataSet::last()
{
    checkBrowseMode();
    if (recordCount() == 0) {
        m_bof = m_eof = true;
        return;
    }
    scrollTo(recordCount() - 1);
    m_eof = true;
    m_bof = false;
}

void DataSet::next()
{
    checkBrowseMode();
    if (m_current + 1 < recordCount()) {
        scrollTo(m_current + 1);
        return;
    }
    // The cursor stays on the last row and only eof tells that the step went past it. With 3 rows,
    // a loop from first() visits all three and ends on the third next().
    m_eof = true;
}

void DataSet::prior()
{
    checkBrowseMode();
    if (m_current > 0) {
        scrollTo(m_current - 1);
        return;
    }
    m_bof = true;
}

int DataSet::moveBy(int distance)
{
    checkBrowseMode();
    // Read after checkBrowseMode(), because posting an insert moves the cursor to the new row.
    const int from = m_current;
    // The target is held within the rows and the flags tell of an overshoot: with 10 rows, from
    // index 7 a distance of 5 stops at 9, returns 2 and sets eof because 12 is past the end.
    const int to = qBound(0, m_current + distance, qMax(0, recordCount() - 1));
    if (recordCount() > 0)
        scrollTo(to);
    m_eof = distance > 0 && from + distance >= recordCount();
    m_bof = distance < 0 && from + distance < 0;
    return to - from;
}

// Searches from the first row whatever the current position, and stops at the first match. Names
// are separated by semicolons and pair with values by position. Without a match the cursor stays
// where it was, though a pending edit has been posted.
bool DataSet::locate(const QString &fieldNames, const QVariantList &values, bool caseInsensitive)
{
    checkBrowseMode();
    QList<Field *> fields;
    for (const QString &name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields << &fieldByName(name.trimmed());
    if (fields.size() != values.size())
        throw DatabaseError(qv::i18n::tr("El número de valores no coincide con el de campos."));
    for (int r = 0; r < recordCount(); ++r) {
        const Row &row = *m_rows->rows[size_t(r)];
        bool all = true;
        for (int i = 0; i < fields.size() && all; ++i) {
            const Field *f = fields[i];
            // The sought value is first converted to the field's type, so a caller may pass a
            // number as text.
            all = sameValue(row.values[f->index()], normalizedValue(f->dataType(), values[i]), caseInsensitive);
        }
        if (all) {
            scrollTo(r);
            return true;
        }
    }
    return false;
}

void DataSet::checkBrowseMode()
{
    if (!isActive())
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos está cerrado.").arg(objectName()));
    // post() goes through the nested datasets itself, so nothing is left to do after it.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        post();
        return;
    }
    // A pending edit of a nested detail belongs to the current record: keep it before moving.
    for (const auto &f : m_fields) {
        if (f->nestedDataSet() && f->nestedDataSet()->isActive())
            f->nestedDataSet()->checkBrowseMode();
    }
}

void DataSet::edit()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    checkBrowseMode();
    if (m_readOnly)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos es de solo lectura.").arg(objectName()));
    // With no row to edit, the call starts an insert, with the events of an insert.
    if (recordCount() == 0) {
        insert();
        return;
    }
    fire(onBeforeEdit);
    startBuffer(false, false);
    fire(onAfterEdit);
}

void DataSet::insert()
{
    checkBrowseMode();
    if (m_readOnly)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos es de solo lectura.").arg(objectName()));
    fire(onBeforeInsert);
    startBuffer(true, false);
    fire(onNewRecord);
    // Default values that onNewRecord put in the fields don't count as changes by the user.
    m_modified = false;
    fire(onAfterInsert);
}

void DataSet::append()
{
    checkBrowseMode();
    if (m_readOnly)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos es de solo lectura.").arg(objectName()));
    fire(onBeforeInsert);
    startBuffer(true, true);
    fire(onNewRecord);
    m_modified = false;
    fire(onAfterInsert);
}

// m_current stays put while a row is being inserted, so cancel() returns to the same record; only
// postBuffer() moves it. From index 2 of 5 rows, an insert goes in at 2 and an append at 5.
void DataSet::startBuffer(bool inserting, bool appending)
{
    if (inserting) {
        m_buffer = newRow();
        m_buffer->status = RowStatus::Inserted;
        m_insertAt = appending || m_current < 0 ? recordCount() : m_current;
    } else {
        const auto &row = m_rows->rows[size_t(m_current)];
        // The stored row is copied, so cancel() only has to drop the buffer.
        m_buffer = std::make_shared<Row>(*row);
    }
    m_modified = false;
    setState(inserting ? DataSetState::Insert : DataSetState::Edit);
    // A new row needs its own empty details shown; for an edit the nested datasets already show
    // this record's.
    if (inserting)
        syncDetails();
    notifyRecordChanged(nullptr);
}

void DataSet::validateRequired() const
{
    for (const auto &f : m_fields) {
        // Auto-increment fields may be empty before posting, and DataSet fields keep their rows in
        // details, not in values.
        if (f->required && !f->autoIncrement && f->dataType() != FieldType::DataSet && f->isNull())
            throw DatabaseError(qv::i18n::tr("El campo '%1' debe tener un valor.").arg(f->fieldName()));
    }
}

void DataSet::post()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Sent while the state is still Edit or Insert, so that listeners can write their last values
    // through setFieldValue() before the checks and doPost() read the buffer.
    for (DataSource *source : std::as_const(m_dataSources)) {
        if (source->isEnabled())
            emit source->updateData();
    }
    // Pending edits of nested details belong to this record.
    for (const auto &f : m_fields) {
        if (f->nestedDataSet() && f->nestedDataSet()->isActive())
            f->nestedDataSet()->checkBrowseMode();
    }
    fire(onBeforePost);
    try {
        validateRequired();
        doPost(*m_buffer, m_state == DataSetState::Insert);
    } catch (const DatabaseError &error) {
        // Fail stands when there is no handler or it leaves the action alone. Whatever it chooses,
        // an exception leaves before postBuffer(), so the record stays in edit with its values and
        // can be corrected and posted again.
        PostErrorAction action = PostErrorAction::Fail;
        if (onPostError)
            onPostError(*this, error, action);
        if (action == PostErrorAction::Abort)
            throw Abort();
        throw;
    }
    postBuffer();
    fire(onAfterPost);
}

void DataSet::postBuffer()
{
    const bool inserting = m_state == DataSetState::Insert;
    std::shared_ptr<Row> buffer = std::move(m_buffer);
    if (inserting) {
        m_rows->rows.insert(m_rows->rows.begin() + m_insertAt, buffer);
        m_current = m_insertAt;
        if (!logsChanges())
            buffer->status = RowStatus::Unmodified;
    } else {
        const auto &row = m_rows->rows[size_t(m_current)];
        // The original values are saved only at the first logged change: a price posted as 12 and
        // then 15 over 10 keeps 10. Later edits carry the original and the status along in the
        // copied buffer, and an inserted row stays Inserted.
        if (logsChanges() && row->status == RowStatus::Unmodified && m_modified) {
            buffer->original = row->values;
            buffer->status = RowStatus::Modified;
        }
        *row = std::move(*buffer);
    }
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Browse);
    syncDetails();
    notifyDataSetChanged();
}

void DataSet::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    fire(onBeforeCancel);
    // Nested edits go first, while the buffer they belong to still exists.
    for (const auto &f : m_fields) {
        if (f->nestedDataSet() && f->nestedDataSet()->isActive())
            f->nestedDataSet()->cancel();
    }
    m_buffer.reset();
    m_modified = false;
    setState(DataSetState::Browse);
    if (m_current >= recordCount())
        m_current = recordCount() - 1;
    syncDetails();
    notifyDataSetChanged();
    fire(onAfterCancel);
}

void DataSet::deleteRecord()
{
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    if (!isActive() || recordCount() == 0)
        throw DatabaseError(qv::i18n::tr("%1: no hay ningún registro que eliminar.").arg(objectName()));
    if (m_readOnly)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos es de solo lectura.").arg(objectName()));
    fire(onBeforeDelete);
    // This pointer keeps the row alive after erase(), for the log below.
    std::shared_ptr<Row> row = m_rows->rows[size_t(m_current)];
    // Runs before the erase, so a failed deletion leaves the row in the list.
    doDelete(*row);
    m_rows->rows.erase(m_rows->rows.begin() + m_current);
    // A row inserted and deleted within the same log leaves no trace. A modified one is logged
    // with its original values: read as 10, changed to 12 and deleted, it is kept as 10.
    if (logsChanges() && row->status != RowStatus::Inserted) {
        if (row->status == RowStatus::Modified) {
            row->values = row->original;
            row->original.clear();
        }
        row->status = RowStatus::Deleted;
        m_rows->deleted.push_back(row);
    }
    // The row after the deleted one takes its place; after deleting the last row, the new last one
    // is current, or -1 if none is left.
    if (m_current >= recordCount())
        m_current = recordCount() - 1;
    m_eof = recordCount() == 0;
    m_bof = m_current <= 0;
    syncDetails();
    notifyDataSetChanged();
    fire(onAfterDelete);
}

namespace {

// A modified master row with two inserted detail rows counts as 3. A deleted row counts as 1,
// whatever details it had.
int changesIn(const RowSet &set)
{
    int n = int(set.deleted.size());
    for (const auto &row : set.rows) {
        if (row->status != RowStatus::Unmodified)
            ++n;
        for (const auto &detail : row->details)
            n += changesIn(*detail);
    }
    return n;
}

// Makes the present values the new starting point at every level, so a later undo() goes back no
// further than this.
void merge(RowSet &set)
{
    set.deleted.clear();
    for (const auto &row : set.rows) {
        row->status = RowStatus::Unmodified;
        row->original.clear();
        for (const auto &detail : row->details)
            merge(*detail);
    }
}

// Deleted rows come back at the end, not in their old place: A, B, C with A deleted becomes B, C,
// A. Details are undone in the last loop, once the restored rows are in the list too.
void undo(RowSet &set)
{
    std::vector<std::shared_ptr<Row>> kept;
    for (const auto &row : set.rows) {
        if (row->status == RowStatus::Inserted)
            continue;
        if (row->status == RowStatus::Modified)
            row->values = row->original;
        kept.push_back(row);
    }
    for (const auto &row : set.deleted)
        kept.push_back(row);
    set.deleted.clear();
    set.rows = std::move(kept);
    for (const auto &row : set.rows) {
        row->status = RowStatus::Unmodified;
        row->original.clear();
        for (const auto &detail : row->details)
            undo(*detail);
    }
}

} // namespace

int DataSet::changeCount() const
{
    return changesIn(*m_rows);
}

RowStatus DataSet::updateStatus() const
{
    const auto row = currentRow();
    return row ? row->status : RowStatus::Unmodified;
}

void DataSet::mergeChangeLog()
{
    // Posts a pending edit first, so it is merged with the rest.
    checkBrowseMode();
    merge(*m_rows);
}

void DataSet::cancelUpdates()
{
    // The buffer must go before undo(), which rebuilds the list that m_current points into.
    cancel();
    undo(*m_rows);
    resetCursor();
    syncDetails();
    notifyDataSetChanged();
}

void DataSet::makeNested(DataSet *master, Field *masterField)
{
    m_master = master;
    m_masterField = masterField;
}

void DataSet::syncDetails()
{
    int ordinal = 0;
    const auto row = currentRow();
    for (const auto &f : m_fields) {
        if (f->dataType() != FieldType::DataSet)
            continue;
        DataSet *detail = f->nestedDataSet();
        // Advances even when the field has no nested dataset, to keep in step with the order of
        // details in newRow().
        const int k = ordinal++;
        if (!detail)
            continue;
        // An edit still open here belongs to the row being left and is dropped; callers that want
        // it kept have already posted it through checkBrowseMode().
        if (detail->m_state == DataSetState::Edit || detail->m_state == DataSetState::Insert) {
            detail->m_buffer.reset();
            detail->setState(DataSetState::Browse);
        }
        // The set is shared, not copied: what the nested dataset posts lands in the master's row,
        // where changesIn(), merge() and undo() find it.
        if (row && k < int(row->details.size()))
            detail->setRows(row->details[size_t(k)]);
        else
            detail->setRows(std::make_shared<RowSet>());
        if (isActive() && detail->m_state == DataSetState::Inactive)
            detail->setState(DataSetState::Browse);
        if (!isActive())
            detail->setState(DataSetState::Inactive);
        // The old position may lie beyond the new set, so it is reset before deeper levels are
        // synced.
        detail->resetCursor();
        detail->syncDetails();
        detail->notifyDataSetChanged();
    }
}

void DataSet::disableControls()
{
    ++m_disableCount;
}

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    // Calls nest, and only the last one notifies, once for all the changes made meanwhile.
    if (--m_disableCount == 0) {
        notifyStateChanged();
        notifyDataSetChanged();
    }
}

void DataSet::attachDataSource(DataSource *source)
{
    if (!m_dataSources.contains(source))
        m_dataSources << source;
}

void DataSet::detachDataSource(DataSource *source)
{
    m_dataSources.removeAll(source);
}

void DataSet::notifyDataSetChanged()
{
    notifyRecordChanged(nullptr);
}

void DataSet::notifyRecordChanged(Field *field)
{
    if (m_disableCount > 0)
        return;
    // The loop runs over a copy because a slot may attach or detach a data source.
    const QList<DataSource *> sources = m_dataSources;
    for (DataSource *source : sources) {
        if (source->isEnabled())
            emit source->dataChange(field);
    }
}

void DataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    const QList<DataSource *> sources = m_dataSources;
    for (DataSource *source : sources) {
        if (source->isEnabled())
            emit source->stateChange();
    }
}

void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyStateChanged();
}

void DataSet::fire(const Event &event)
{
    if (event)
        event(*this);
}

QVariant DataSet::fieldValue(int index) const
{
    const auto row = currentRow();
    return row && index < row->values.size() ? row->values[index] : QVariant();
}

// Reads the stored row, never the buffer. With 10 as the original, 12 posted and 15 being typed,
// it gives 10 if changes are logged and 12 if not.
QVariant DataSet::fieldOldValue(int index) const
{
    if (m_state == DataSetState::Insert)
        return {};
    if (m_current < 0 || m_current >= recordCount())
        return {};
    const Row &row = *m_rows->rows[size_t(m_current)];
    if (row.status == RowStatus::Modified && index < row.original.size())
        return row.original[index];
    return index < row.values.size() ? row.values[index] : QVariant();
}

void DataSet::setFieldValue(int index, const QVariant &value)
{
    Field *f = field(index);
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DatabaseError(qv::i18n::tr("%1: el conjunto de datos no está en modo de edición.").arg(objectName()));
    if (f->readOnly)
        throw DatabaseError(qv::i18n::tr("El campo '%1' no se puede modificar.").arg(f->fieldName()));
    const QVariant v = normalizedValue(f->dataType(), value);
    // An empty value is accepted and clears the field; a filled one that normalizedValue() turns
    // into an invalid one could not be converted.
    if (value.isValid() && !value.isNull() && !v.isValid())
        throw DatabaseError(qv::i18n::tr("'%1' no es un valor válido para el campo '%2'.").arg(value.toString(), f->fieldName()));
    m_buffer->values[index] = v;
    // Set even when the new value equals the old one, so such a post is still logged as a change.
    m_modified = true;
    notifyRecordChanged(f);
}

} // namespace qv::data
