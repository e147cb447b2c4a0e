#pragma once

#include "platform/data/field.h"
#include "platform/data/fielddef.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace qv::data {

class DataSource;
class DatabaseError;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class RowStatus { Unmodified, Inserted, Modified, Deleted };

// Thrown by an event handler to stop the operation silently (the record stays as it was).
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "operation aborted"; }
};

// One record: its values, the values it was loaded with while it is changed, and the rows of
// each nested detail dataset.
struct RowSet;
struct Row
{
    QVariantList values;
    QVariantList original;
    RowStatus status = RowStatus::Unmodified;
    std::vector<std::shared_ptr<RowSet>> details;
};

// The records of a dataset and the deleted ones the change log still remembers.
struct RowSet
{
    std::vector<std::shared_ptr<Row>> rows;
    std::vector<std::shared_ptr<Row>> deleted;
};

enum class PostErrorAction { Fail, Abort };

// Records in memory with a current record, browse, edit and insert states, events and the data
// sources of bound controls: the common ground of queries, client datasets and memory tables.
class DataSet : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(DataSet &)>;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    void open();
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    // Reads the records again, keeping the current one by position when it still exists.
    virtual void refresh();
    DataSetState state() const { return m_state; }

    // Fields, found by name without regard to case.
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const;
    Field *findField(const QString &name) const;
    // Like findField, but a missing field raises DatabaseError.
    Field &fieldByName(const QString &name) const;
    QStringList fieldNames() const;
    QVariant value(const QString &fieldName) const { return fieldByName(fieldName).value(); }
    void setValue(const QString &fieldName, const QVariant &value) { fieldByName(fieldName).setValue(value); }

    // Navigation.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // 1-based number of the current record; 0 when there is none.
    int recNo() const;
    void setRecNo(int recNo);
    // Moves to the first record whose fields (names separated by ';') hold the values.
    bool locate(const QString &fieldNames, const QVariantList &values, bool caseInsensitive = false);
    // A key value of the record stays the record's own after another is posted.
    std::shared_ptr<Row> currentRow() const;

    // Editing.
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    bool modified() const { return m_modified; }
    // Posts a pending edit or insert, as every scroll does.
    void checkBrowseMode();

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Bound controls: while disabled they hear nothing; enabling refreshes them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Change log: the changes since loading or since the last merge.
    int changeCount() const;
    RowStatus updateStatus() const;
    void mergeChangeLog();
    void cancelUpdates();

    // The master dataset of a nested detail; null for others.
    DataSet *masterDataSet() const { return m_master; }
    Field *masterField() const { return m_masterField; }

    // Events, named after the moments the framework hooks into. A handler throws Abort (or a
    // DatabaseError) to stop the operation.
    Event onBeforeOpen, onAfterOpen, onBeforeClose, onAfterClose;
    Event onBeforeInsert, onAfterInsert, onNewRecord;
    Event onBeforeEdit, onAfterEdit;
    Event onBeforePost, onAfterPost;
    Event onBeforeCancel, onAfterCancel;
    Event onBeforeDelete, onAfterDelete;
    Event onBeforeScroll, onAfterScroll;
    std::function<void(DataSet &, const DatabaseError &, PostErrorAction &)> onPostError;

    // For data sources.
    void attachDataSource(DataSource *source);
    void detachDataSource(DataSource *source);
    // For fields.
    QVariant fieldValue(int index) const;
    QVariant fieldOldValue(int index) const;
    void setFieldValue(int index, const QVariant &value);

protected:
    // Loads fields and records; called by open().
    virtual void doOpen() = 0;
    virtual void doClose() {}
    // The record is about to be posted (status tells what it was); throws to refuse.
    virtual void doPost(Row &row, bool inserted) { Q_UNUSED(row) Q_UNUSED(inserted) }
    virtual void doDelete(Row &row) { Q_UNUSED(row) }
    // Whether posted and deleted rows go into the change log or count as the loaded state.
    virtual bool logsChanges() const { return true; }

    // For subclasses building their records.
    void clearFields();
    Field &addField(const FieldDef &def);
    void setRows(std::shared_ptr<RowSet> rows);
    RowSet &rows() { return *m_rows; }
    const RowSet &rows() const { return *m_rows; }
    std::shared_ptr<RowSet> rowSetPointer() const { return m_rows; }
    void makeNested(DataSet *master, Field *masterField);
    // Nested detail datasets follow the master's current record.
    void syncDetails();
    void notifyDataSetChanged();
    void notifyRecordChanged(Field *field);
    void notifyStateChanged();
    void setState(DataSetState state);
    void resetCursor();
    void fire(const Event &event);
    std::shared_ptr<Row> newRow() const;

private:
    void scrollTo(int index);
    void startBuffer(bool inserting, bool appending);
    void postBuffer();
    void validateRequired() const;
    void clearDetailRows(const std::shared_ptr<Row> &row);

    std::vector<std::unique_ptr<Field>> m_fields;
    std::shared_ptr<RowSet> m_rows;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    std::shared_ptr<Row> m_buffer;      // the record being edited or inserted
    int m_insertAt = -1;                // where an inserted record goes
    bool m_modified = false;
    bool m_readOnly = false;
    int m_tag = 0;
    int m_disableCount = 0;
    QList<DataSource *> m_dataSources;
    DataSet *m_master = nullptr;
    Field *m_masterField = nullptr;
};

} // namespace qv::data
