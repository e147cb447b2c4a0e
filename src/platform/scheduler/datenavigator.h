#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;

namespace qv::scheduler {

// Months side by side (two columns by two rows unless told) for picking the day the agenda shows:
// paging the first month pages them all, and a click on any day selects it in every month.
class DateNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit DateNavigator(QWidget *parent = nullptr, int columns = 2, int rows = 2);

    QDate selectedDate() const { return m_date; }
    // Selects the day and brings its month into view when no month shows it.
    void setSelectedDate(const QDate &date);
    // The first month shown (its first day).
    QDate firstMonth() const { return m_first; }
    const QList<QCalendarWidget *> &months() const { return m_months; }

signals:
    // The user picked a day.
    void selectionChanged(const QDate &date);

private:
    void showFrom(const QDate &firstMonth);

    QList<QCalendarWidget *> m_months;
    QDate m_first;
    QDate m_date;
    bool m_syncing = false;
};

}
