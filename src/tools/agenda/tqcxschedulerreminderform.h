#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace qv::scheduler {
class AgendaModel;
}

// The reminders that are due: open the appointment, dismiss one or all, or snooze one.
// It reads the model at each refresh(); the owner stores what dismiss and snooze change.
class TQcxSchedulerReminderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TQcxSchedulerReminderForm(qv::scheduler::AgendaModel *model, QWidget *parent = nullptr);

    // Lists the reminders due now; returns how many.
    int refresh();

    QListWidget *ListAvisos = nullptr;
    QPushButton *ButtonAbrir = nullptr, *ButtonDescartar = nullptr, *ButtonDescartarTodos = nullptr;
    QPushButton *ButtonPosponer = nullptr;
    QComboBox *ComboPosponer = nullptr;

signals:
    void openEvent(int event);
    void eventChanged(int event);

private:
    int currentEvent() const;

    qv::scheduler::AgendaModel *m_model;
};
