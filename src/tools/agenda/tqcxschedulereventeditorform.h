#pragma once

#include "platform/scheduler/schedulerevent.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv::data {
class Connection;
}

// The appointment dialog: subject, party ("Para:"), times, "Mostrar como", category, reminder,
// series and message. Closed with ResultDelete when the user chose "Eliminar".
class TQcxSchedulerEventEditorForm : public QDialog
{
    Q_OBJECT
public:
    enum { ResultDelete = 2 };

    TQcxSchedulerEventEditorForm(const qv::scheduler::SchedulerEvent &event, qv::data::Connection &db,
                                 QWidget *parent = nullptr);

    // The appointment with the dialog's values (after OK).
    const qv::scheduler::SchedulerEvent &event() const { return m_event; }

    // Validates and keeps the values ("Guardar y cerrar").
    void accept() override;

    // The reminder times offered, in minutes (0 minutes to 2 weeks).
    static const QList<int> &reminderTimes();

    QLineEdit *EditAsunto = nullptr;
    QComboBox *cxComboBoxPara = nullptr;
    QDateTimeEdit *EditComienzo = nullptr;
    QDateTimeEdit *EditFin = nullptr;
    QCheckBox *CheckTodoElDia = nullptr;
    QComboBox *cxComboBoxMostrarComo = nullptr;
    QComboBox *cxComboBoxCategoria = nullptr;
    QCheckBox *cxCheckBoxAviso = nullptr;
    QComboBox *cxComboBoxAviso = nullptr;
    QPushButton *ButtonPeriodicidad = nullptr;
    QLabel *LabelPeriodicidad = nullptr;   // the series in words
    QPlainTextEdit *MemoMensaje = nullptr;
    QTimer *TimerLookup = nullptr;

protected:
    void LoadEventValuesIntoControls();
    void UpdateEventValuesFromControls();

private:
    QWidget *buildCommands();
    void lookUpParty();
    QString partyKeyFor(const QString &name);
    void editRecurrence();
    void updateRecurrenceButton();

    qv::scheduler::SchedulerEvent m_event;
    qv::data::Connection &m_db;
    QList<QPair<QString, QString>> m_lookup;   // key ("C0003"), name of the last look-up
};
