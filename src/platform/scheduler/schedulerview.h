#pragma once

#include <QDate>
#include <QWidget>

class QTableWidget;

namespace qv::scheduler {

class AgendaModel;

// The agenda's calendar: a day, work-week, week or month grid, or the agenda list of the coming
// weeks, over an AgendaModel. Cells carry the event index (Qt::UserRole) of what they show.
class SchedulerView : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Day, WorkWeek, Week, Month, Agenda };

    explicit SchedulerView(AgendaModel *model, QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setDate(const QDate &date);
    QDate date() const { return m_date; }
    // The days the view shows.
    QDate firstDay() const;
    QDate lastDay() const;
    // Indexes of the selected appointments (each once).
    QList<int> selectedEvents() const;
    QTableWidget *grid() const { return m_grid; }
    // The day of a cell (a blank cell belongs to the day whose heading is above it); the view's
    // date when the cell belongs to no day.
    QDate dayAt(int row, int column) const;

signals:
    void eventActivated(int event);
    void selectionChanged();
    void viewChanged();
    // A right click: on an appointment (event is its index) or on a day's free space (event -1).
    void menuRequested(const QDate &day, int event, const QPoint &globalPos);

private:
    void rebuild();
    void fillDays(const QDate &first, int days, int columns);
    void fillAgenda();

    AgendaModel *m_model;
    QTableWidget *m_grid;
    Mode m_mode = Mode::Month;
    QDate m_date = QDate::currentDate();
};

}
