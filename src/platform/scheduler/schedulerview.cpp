/*
 * Shows an agenda in a table widget and turns clicks on its cells back into days and appointment
 * indexes. A change of mode or date and the model's changed signal all end in rebuild(), which
 * clears the table and fills it again as a grid of days or as a list. The fillers store the event
 * index under Qt::UserRole and the day under Qt::UserRole + 1. Selection, double click, context
 * menu and dayAt() read those two roles instead of the cell text, so a new kind of cell has to set
 * them to take part.
 */
#include "platform/scheduler/schedulerview.h"

#include "platform/scheduler/agendamodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace qv::scheduler {

SchedulerView::SchedulerView(AgendaModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("SchedulerGrid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Row numbers mean nothing in a calendar.
    m_grid->verticalHeader()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    connect(m_model, &AgendaModel::changed, this, &SchedulerView::rebuild);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &SchedulerView::selectionChanged);
    // Day headings carry no event index, so a double click on one does nothing.
    connect(m_grid, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem *item) {
        const QVariant event = item->data(Qt::UserRole);
        if (event.isValid())
            emit eventActivated(event.toInt());
    });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is in viewport coordinates, which is what indexAt() takes and why the
        // viewport does the mapping to global. Outside the cells the index is invalid, item()
        // gives null, and the menu is asked for m_date with event -1.
        const QModelIndex cell = m_grid->indexAt(pos);
        const QTableWidgetItem *item = m_grid->item(cell.row(), cell.column());
        const QVariant event = item ? item->data(Qt::UserRole) : QVariant();
        emit menuRequested(cell.isValid() ? dayAt(cell.row(), cell.column()) : m_date,
                           event.isValid() ? event.toInt() : -1, m_grid->viewport()->mapToGlobal(pos));
    });
    rebuild();
}

QDate SchedulerView::dayAt(int row, int column) const
{
    // Walks up the column to the nearest item that has a day. In a month grid, a blank cell three
    // rows below the heading "5 Jun" gives 5 June. Agenda rows each carry their own day, so there
    // only the cell itself is looked at.
    for (int r = row; r >= 0; --r) {
        const QTableWidgetItem *item = m_grid->item(r, column);
        if (item && item->data(Qt::UserRole + 1).isValid())
            return item->data(Qt::UserRole + 1).toDate();
        if (m_mode == Mode::Agenda)
            break;
    }
    return m_date;
}

void SchedulerView::setMode(Mode mode)
{
    m_mode = mode;
    // The table is refilled before viewChanged goes out, so its receivers already find the new
    // cells.
    rebuild();
    emit viewChanged();
}

void SchedulerView::setDate(const QDate &date)
{
    m_date = date;
    rebuild();
    emit viewChanged();
}

QDate SchedulerView::firstDay() const
{
    switch (m_mode) {
    case Mode::Day:
        return m_date;
    case Mode::WorkWeek:
    case Mode::Week:
        // dayOfWeek() runs from 1 (Monday) to 7 (Sunday), so this is the Monday of the week: a
        // Wednesday goes back 2 days, a Sunday 6.
        return m_date.addDays(1 - m_date.dayOfWeek());
    case Mode::Month: {
        const QDate first(m_date.year(), m_date.month(), 1);
        // The Monday on or before the 1st. If the 1st is a Thursday (4), the grid starts 3 days
        // earlier, in the previous month.
        return first.addDays(1 - first.dayOfWeek());
    }
    case Mode::Agenda:
        return m_date;
    }
    return m_date;
}

QDate SchedulerView::lastDay() const
{
    switch (m_mode) {
    case Mode::Day: return m_date;
    case Mode::WorkWeek: return firstDay().addDays(4);
    case Mode::Week: return firstDay().addDays(6);
    // Six whole weeks, matching the 42 days rebuild() asks for. The longest case, 31 days starting
    // on a Sunday, needs 6 + 31 = 37 cells.
    case Mode::Month: return firstDay().addDays(41);
    // The last day is included, so this makes 31 days; keep it in step with the range in
    // fillAgenda().
    case Mode::Agenda: return m_date.addDays(30);
    }
    return m_date;
}

QList<int> SchedulerView::selectedEvents() const
{
    // The set drops repeats, since an agenda row holds three items of the same event and the
    // occurrences of a series share an index. It also returns the indexes in ascending order.
    std::set<int> events;
    for (const QTableWidgetItem *item : m_grid->selectedItems()) {
        if (item->data(Qt::UserRole).isValid())
            events.insert(item->data(Qt::UserRole).toInt());
    }
    return {events.begin(), events.end()};
}

void SchedulerView::rebuild()
{
    // clear() deletes items and headers but keeps the table's size, so each filler sets its own
    // row and column counts.
    m_grid->clear();
    switch (m_mode) {
    case Mode::Day: fillDays(firstDay(), 1, 1); break;
    case Mode::WorkWeek: fillDays(firstDay(), 5, 5); break;
    case Mode::Week: fillDays(firstDay(), 7, 7); break;
    case Mode::Month: fillDays(firstDay(), 42, 7); break;
    case Mode::Agenda: fillAgenda(); break;
    }
}

namespace {
QString occurrenceText(const SchedulerEvent &event, const Occurrence &occurrence)
{
    const QString when = event.allDay() ? QString() : QLocale().toString(occurrence.start.time(), QLocale::ShortFormat) + QLatin1Char(' ');
    return when + event.caption;
}

// A series whose rule was refused says so where it shows, so that nobody takes it for a single date.
void markProblem(QTableWidgetItem *item, const Occurrence &occurrence, bool addText)
{
    if (occurrence.problem.isEmpty())
        return;
    if (addText)
        item->setText(item->text() + QStringLiteral(" (") + occurrence.problem + QLatin1Char(')'));
    item->setToolTip(occurrence.problem);
    item->setForeground(QColor(Qt::darkRed));
    item->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
}
}

// Days laid out in rows of `columns`; each day cell lists its appointments, one item per line of
// the table below the day's heading row.
void SchedulerView::fillDays(const QDate &first, int days, int columns)
{
    const QList<Occurrence> all = m_model->occurrences(first.startOfDay(), first.addDays(days).startOfDay());
    QList<QList<Occurrence>> byDay(days);
    for (const Occurrence &occurrence : all) {
        // An occurrence that began before the first day is listed on the first day; one lasting
        // several days appears once, on its starting day. With first = 1 June, a start on 30 May
        // gives 0.
        const qint64 at = first.daysTo(qMax(occurrence.start.date(), first));
        if (at < days)
            byDay[at].append(occurrence);
    }
    // Rounds up, so an incomplete last row of days still gets its place.
    const int weeks = (days + columns - 1) / columns;
    // Each week takes one heading row plus as many rows as its fullest day has appointments: with
    // 3 on Tuesday and 1 on Friday, the height is 4.
    QList<int> heights(weeks, 1);
    for (int d = 0; d < days; ++d)
        heights[d / columns] = qMax(heights[d / columns], int(byDay[d].size()) + 1);
    int rows = 0;
    for (int h : heights)
        rows += h;
    m_grid->setColumnCount(columns);
    m_grid->setRowCount(rows);
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers << QLocale().dayName(first.addDays(c).dayOfWeek(), QLocale::LongFormat);
    m_grid->setHorizontalHeaderLabels(headers);
    int top = 0;
    for (int week = 0; week < weeks; ++week) {
        for (int c = 0; c < columns && week * columns + c < days; ++c) {
            const int d = week * columns + c;
            auto *heading = new QTableWidgetItem(QLocale().toString(first.addDays(d), QStringLiteral("d MMM")));
            // Only the day is set here; without an event index a right click on the heading counts
            // as the day's free space.
            heading->setData(Qt::UserRole + 1, first.addDays(d));
            if (first.addDays(d) == QDate::currentDate()) {
                QFont bold = heading->font();
                bold.setBold(true);
                heading->setFont(bold);
                heading->setBackground(m_grid->palette().color(QPalette::Highlight).lighter(170));
                heading->setToolTip(QStringLiteral("Hoy"));
            }
            m_grid->setItem(top, c, heading);
            for (int k = 0; k < byDay[d].size(); ++k) {
                const Occurrence &occurrence = byDay[d].at(k);
                auto *item = new QTableWidgetItem(occurrenceText(m_model->events().at(occurrence.event), occurrence));
                item->setData(Qt::UserRole, occurrence.event);
                item->setData(Qt::UserRole + 1, first.addDays(d));
                markProblem(item, occurrence, true);
                m_grid->setItem(top + 1 + k, c, item);
            }
        }
        top += heights[week];
    }
}

void SchedulerView::fillAgenda()
{
    const QList<Occurrence> all = m_model->occurrences(m_date.startOfDay(), m_date.addDays(31).startOfDay());
    m_grid->setColumnCount(3);
    m_grid->setRowCount(all.size());
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Asunto"), QStringLiteral("Ubicación")});
    for (int row = 0; row < all.size(); ++row) {
        const SchedulerEvent &event = m_model->events().at(all[row].event);
        const QStringList texts = {QLocale().toString(all[row].start, QStringLiteral("dd/MM/yyyy HH:mm")), event.caption, event.location};
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setData(Qt::UserRole, all[row].event);
            item->setData(Qt::UserRole + 1, all[row].start.date());
            // All three cells are coloured and get the tooltip, but only the subject column gets
            // the problem added to its text.
            markProblem(item, all[row], c == 1);
            m_grid->setItem(row, c, item);
        }
    }
}

}
