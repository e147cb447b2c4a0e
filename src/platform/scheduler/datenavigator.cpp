/*
 * Builds a grid of month calendars that act as one date picker. The first calendar drives the
 * paging: its page change goes to showFrom, which gives the calendars in m_months consecutive
 * months. A click goes through setSelectedDate, which updates m_date and calls showFrom to redraw
 * the selection. showFrom itself turns pages, so m_syncing keeps the resulting signal from
 * starting another round.
 */
#include "platform/scheduler/datenavigator.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QTextCharFormat>

namespace qv::scheduler {

// Needs at least one column and one row, because the paging connection takes the first entry of
// m_months.
DateNavigator::DateNavigator(QWidget *parent, int columns, int rows) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < columns * rows; ++i) {
        auto *month = new QCalendarWidget(this);
        month->setObjectName(QStringLiteral("Month%1").arg(i));
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        month->setGridVisible(false);
        // Every month shows its name; only the first one pages, the others follow it.
        if (i > 0) {
            for (const char *name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
                if (auto *button = month->findChild<QWidget *>(QLatin1String(name)))
                    button->hide();
            }
            // Ignoring the mouse keeps the month and year readable but stops them from opening
            // their own menu or year editor.
            for (const char *name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton", "qt_calendar_yearedit"}) {
                if (auto *title = month->findChild<QWidget *>(QLatin1String(name)))
                    title->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
        }
        QTextCharFormat today = month->dateTextFormat(QDate::currentDate());
        today.setFontWeight(QFont::Bold);
        today.setFontUnderline(true);
        today.setForeground(month->palette().color(QPalette::Link));
        month->setDateTextFormat(QDate::currentDate(), today);
        grid->addWidget(month, i / columns, i % columns);
        connect(month, &QCalendarWidget::clicked, this, [this](const QDate &date) {
            // The date is stored before the signal goes out, so a listener that calls
            // selectedDate() gets the new day. Calling setSelectedDate from code emits nothing.
            setSelectedDate(date);
            emit selectionChanged(date);
        });
        m_months.append(month);
    }
    connect(m_months.first(), &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        if (!m_syncing)
            showFrom(QDate(year, month, 1));
    });
    setSelectedDate(QDate::currentDate());
}

void DateNavigator::setSelectedDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_date = date;
    const QDate month(date.year(), date.month(), 1);
    // With January to April shown, 10 March keeps January first, while 5 May makes May the first
    // month. showFrom runs in both cases because the highlight has to move.
    const QDate last = m_first.isValid() ? m_first.addMonths(int(m_months.size()) - 1) : QDate();
    showFrom(!m_first.isValid() || month < m_first || month > last ? month : m_first);
}

void DateNavigator::showFrom(const QDate &firstMonth)
{
    m_syncing = true;
    m_first = firstMonth;
    for (int i = 0; i < m_months.size(); ++i) {
        QCalendarWidget *month = m_months[i];
        const QDate shown = firstMonth.addMonths(i);
        // The following months hold their own days only, so that no day appears twice.
        if (i > 0)
            month->setDateRange(shown, shown.addMonths(1).addDays(-1));
        const bool here = m_date.year() == shown.year() && m_date.month() == shown.month();
        month->setSelectedDate(here ? m_date : shown);
        month->setCurrentPage(shown.year(), shown.month());
        // A calendar always holds a selected day: where the chosen day is not, it must not show.
        if (QWidget *days = month->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"))) {
            // Starting from the calendar's own palette brings the normal highlight back once the
            // chosen day is in this month again.
            QPalette palette = month->palette();
            if (!here) {
                palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
                palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
            }
            days->setPalette(palette);
        }
    }
    m_syncing = false;
}

}
