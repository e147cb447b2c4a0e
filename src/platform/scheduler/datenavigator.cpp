#include "platform/scheduler/datenavigator.h"

#include <QCalendarWidget>
#include <QGridLayout>

namespace qv::scheduler {

DateNavigator::DateNavigator(QWidget *parent, int columns, int rows) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < columns * rows; ++i) {
        auto *month = new QCalendarWidget(this);
        month->setObjectName(QStringLiteral("Month%1").arg(i));
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        month->setGridVisible(false);
        // Only the first month pages; the others follow it.
        month->setNavigationBarVisible(i == 0);
        grid->addWidget(month, i / columns, i % columns);
        connect(month, &QCalendarWidget::clicked, this, [this](const QDate &date) {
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
    }
    m_syncing = false;
}

}
