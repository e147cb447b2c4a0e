/*
 * Shows the agenda model's events as table rows and translates a row back to its event index. The
 * list of indexes is the link between the two: it is refilled, together with the cells, when the
 * model reports a change or a new filter is set. A double click looks the row up in it and emits
 * the index for editing. An index therefore holds only until the model changes.
 */
#include "tools/agenda/agendataskgrid.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/scheduler/recurrencetext.h"
#include "tools/agenda/agendarules.h"

#include <QHeaderView>

using qv::forms::dm;
using qv::scheduler::EventType;
using qv::scheduler::SchedulerEvent;

namespace {

QString yesNo(bool on)
{
    return dm().qLocalize(on ? QStringLiteral("Sí") : QStringLiteral("No"));
}

// Gives the text of the series column, empty for anything but a pattern. A rule that cannot be
// parsed is still shown raw behind a notice, so the user sees what is stored.
QString seriesText(const SchedulerEvent &event)
{
    if (event.type != EventType::Pattern)
        return {};
    QString problem;
    const auto rule = qv::scheduler::RecurrenceRule::parse(event.recurrence, &problem);
    if (!rule)
        return dm().qLocalize(QStringLiteral("Periodicidad no válida")) + QStringLiteral(": ") + event.recurrence;
    // The worded description is produced with a Spanish locale, so other program languages get the
    // raw rule.
    if (!qv::scheduler::usesSpanishSchedulerTexts(dm().sLang))
        return event.recurrence;
    return qv::scheduler::recurrenceDescription(*rule, event.start, event.finish, event.allDay(), false,
                                                QLocale(QLocale::Spanish, QLocale::Spain));
}

}

AgendaTaskGrid::AgendaTaskGrid(qv::scheduler::AgendaModel *model, QWidget *parent)
    : QTableWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("cxGridTareas"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    QStringList captions;
    // An appointment is read from its start to its end.
    for (const char *caption : {"Estado", "Asunto", "Ubicación", "Comienzo", "Fin", "Aviso", "Todo el día",
                                "Habilitado", "Etiqueta", "Periodicidad"})
        captions << dm().qLocalize(QString::fromUtf8(caption));
    // The columns must exist before the labels are set, since Qt labels only the columns already
    // there.
    setColumnCount(int(captions.size()));
    setHorizontalHeaderLabels(captions);
    connect(m_model, &qv::scheduler::AgendaModel::changed, this, &AgendaTaskGrid::rebuild);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (eventAt(row) >= 0)
            emit editRequested(eventAt(row));
    });
    // The model's signal covers later changes only, so the first fill is done here.
    rebuild();
}

// An empty filter is allowed and lets through all but deleted occurrences.
void AgendaTaskGrid::setFilter(qv::scheduler::AgendaModel::Filter filter)
{
    m_filter = std::move(filter);
    rebuild();
}

// Gives -1 for a row outside the list, which the double-click handler relies on to stay silent.
int AgendaTaskGrid::eventAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1;
}

// Collects the accepted event indexes first, since their number sets the row count, then writes
// the cells. With events 0 to 3 where 1 is a deleted occurrence, m_rows becomes 0, 2, 3, and row 1
// stands for event 2.
void AgendaTaskGrid::rebuild()
{
    m_rows.clear();
    const QList<SchedulerEvent> &events = m_model->events();
    for (int i = 0; i < events.size(); ++i) {
        if (events[i].type != EventType::DeletedOccurrence && (!m_filter || m_filter(events[i])))
            m_rows.append(i);
    }
    setRowCount(int(m_rows.size()));
    const QLocale locale;
    // Day first, to the minute, as every date of the program reads.
    const QString dateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm");
    for (int row = 0; row < m_rows.size(); ++row) {
        const SchedulerEvent &e = events.at(m_rows[row]);
        // The order of these texts must follow the captions set in the constructor, as cells are
        // placed by position.
        const QStringList texts = {dm().qLocalize(qv::agenda::showTimeAsName(e.state)),
                                   e.caption,
                                   e.location,
                                   locale.toString(e.start, dateTimeFormat),
                                   locale.toString(e.finish, dateTimeFormat),
                                   yesNo(e.reminder()),
                                   yesNo(e.allDay()),
                                   yesNo(e.options & qv::scheduler::Enabled),
                                   dm().qLocalize(qv::agenda::labelName(e.label)),
                                   seriesText(e)};
        // The table takes ownership of each new item and deletes the one it replaces, so
        // rebuilding needs no cleanup.
        for (int c = 0; c < texts.size(); ++c)
            setItem(row, c, new QTableWidgetItem(texts[c]));
    }
}
