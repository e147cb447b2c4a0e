#pragma once

#include "platform/scheduler/agendamodel.h"

#include <QTableWidget>

// The appointments of the agenda as a read-only list below the calendar: state, subject,
// location, finish, start, reminder, all day, enabled, label and series, one row per stored
// appointment (a series once, deleted occurrences never) that its filter accepts.
class AgendaTaskGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit AgendaTaskGrid(qv::scheduler::AgendaModel *model, QWidget *parent = nullptr);

    void setFilter(qv::scheduler::AgendaModel::Filter filter);
    // The index in the model's events of a row.
    int eventAt(int row) const;

signals:
    // A double click asks to edit that appointment (index in the model's events).
    void editRequested(int event);

private:
    void rebuild();

    qv::scheduler::AgendaModel *m_model;
    qv::scheduler::AgendaModel::Filter m_filter;
    QList<int> m_rows;   // event index of each row
};
