/*
 * Lists the reminders that are due and lets the user open the appointment, discard one or all, or
 * put one off. refresh() fills the list from the model, and each row carries its event index,
 * which the buttons read back. Discarding and snoozing change the model first, then emit
 * eventChanged and rebuild the list, so a row goes away when the model stops reporting it as due.
 * The window hides itself once the list is empty; showing it is left to the caller.
 */
#include "tools/agenda/tqcxschedulerreminderform.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/recurrencetext.h"
#include "platform/ui/commandicons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

using qv::scheduler::AgendaModel;

TQcxSchedulerReminderForm::TQcxSchedulerReminderForm(AgendaModel *model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TQcxSchedulerReminderForm"));
    setWindowTitle(QStringLiteral("Avisos"));
    auto *grid = new QGridLayout(this);
    ListAvisos = new QListWidget;
    grid->addWidget(ListAvisos, 0, 0, 1, 3);
    ButtonDescartarTodos = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-clear-all")), QStringLiteral("Descartar todos"));
    ButtonAbrir = new QPushButton(qv::ui::commandIcon(QStringLiteral("document-open")), QStringLiteral("Abrir elemento"));
    ButtonDescartar = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-clear")), QStringLiteral("Descartar"));
    grid->addWidget(ButtonDescartarTodos, 1, 0);
    grid->addWidget(ButtonAbrir, 1, 1);
    grid->addWidget(ButtonDescartar, 1, 2);
    ComboPosponer = new QComboBox;
    // The text changes unit with size, but the item data stays in minutes, which is what snooze()
    // receives. 480 reads "8 h" and 2880 reads "2 d". A new value must be a whole multiple of its
    // unit, because the division drops the remainder.
    for (int minutes : {5, 10, 15, 30, 60, 120, 240, 480, 1440, 2880, 10080})
        ComboPosponer->addItem(minutes < 60     ? QStringLiteral("%1 minutos").arg(minutes)
                               : minutes < 1440 ? QStringLiteral("%1 h").arg(minutes / 60)
                                                : QStringLiteral("%1 d").arg(minutes / 1440),
                               minutes);
    ButtonPosponer = new QPushButton(qv::ui::commandIcon(QStringLiteral("appointment-soon")), QStringLiteral("Posponer"));
    grid->addWidget(ComboPosponer, 2, 0, 1, 2);
    grid->addWidget(ButtonPosponer, 2, 2);
    connect(ButtonAbrir, &QPushButton::clicked, this, [this] {
        if (currentEvent() >= 0)
            emit openEvent(currentEvent());
    });
    connect(ButtonDescartar, &QPushButton::clicked, this, [this] {
        if (const int event = currentEvent(); event >= 0) {
            m_model->dismiss(event, QDateTime::currentDateTime());
            emit eventChanged(event);
        }
        refresh();
    });
    // The refill waits until the loop is over: refresh() clears the list, and doing so inside
    // would take away the rows still to be visited.
    connect(ButtonDescartarTodos, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < ListAvisos->count(); ++row) {
            const int event = ListAvisos->item(row)->data(Qt::UserRole).toInt();
            m_model->dismiss(event, QDateTime::currentDateTime());
            emit eventChanged(event);
        }
        refresh();
    });
    connect(ButtonPosponer, &QPushButton::clicked, this, [this] {
        if (const int event = currentEvent(); event >= 0) {
            m_model->snooze(event, QDateTime::currentDateTime(), ComboPosponer->currentData().toInt());
            emit eventChanged(event);
        }
        refresh();
    });
    resize(460, 300);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int TQcxSchedulerReminderForm::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    ListAvisos->clear();
    for (const auto &due : m_model->dueReminders(now)) {
        const auto &event = m_model->events().at(due.event);
        // Whole minutes until the start, negative once it has passed. The division cuts towards
        // zero, so 90 seconds give 1 and -30 seconds give 0.
        const qint64 minutes = now.secsTo(due.occurrenceStart) / 60;
        auto *item = new QListWidgetItem(event.caption + QStringLiteral(" — ")
                                         + qv::scheduler::reminderDueTimeText(minutes, qv::forms::dm().sLang));
        item->setData(Qt::UserRole, due.event);
        ListAvisos->addItem(item);
    }
    // With no rows this selects nothing, and currentEvent() then answers -1, which the buttons for
    // a single event take as nothing to do.
    ListAvisos->setCurrentRow(0);
    if (ListAvisos->count() == 0)
        hide();
    return ListAvisos->count();
}

int TQcxSchedulerReminderForm::currentEvent() const
{
    const QListWidgetItem *item = ListAvisos->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}
