#pragma once

#include "platform/data/dataset.h"

#include <QObject>

namespace qv::data {

// Links a dataset to the controls bound to it and tells them about changes of data and state.
// Controls connect to the signals; a control that edits calls edit() before writing a field.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    DataSetState state() const;

    // A control's edit puts a browsing dataset into edit state when autoEdit is on.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    void edit();

    // Silences the signals (the dataset stays linked).
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    // A field's value changed (field set), or the record or whole dataset did (field null):
    // a scroll, an open, a post or cancel, a refresh.
    void dataChange(qv::data::Field *field);
    void stateChange();
    // Just before a post: controls write their pending edits into the fields.
    void updateData();

private:
    friend class DataSet;
    DataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
    bool m_enabled = true;
};

} // namespace qv::data
