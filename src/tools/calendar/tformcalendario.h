#pragma once

#include <QWidget>

class QCalendarWidget;

// "Calendario": a month navigator on top of the other windows. Ctrl+C copies the selected
// date (the date alone, in the short date format of the locale); Esc closes.
class TFormCalendario : public QWidget
{
    Q_OBJECT
public:
    explicit TFormCalendario(QWidget *parent = nullptr);

    QCalendarWidget *cxDateNavigator1 = nullptr;
    // The selected date as Ctrl+C copies it.
    QString selectedDateText() const;
};
