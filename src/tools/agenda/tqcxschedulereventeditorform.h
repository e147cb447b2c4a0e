#pragma once

#include "forms/base/camposcontrols.h"
#include "platform/scheduler/schedulerevent.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv::data {
class ClientDataSet;
}
namespace qv::ui {
class LayoutControl;
}

// The appointment dialog: subject, party ("Para:"), times, "Mostrar como", category, reminder,
// series, message and the user-defined fields of CALENDARIO. Closed with ResultDelete when the
// user chose "Eliminar". F2 rearranges its fields; the arrangement is kept in the data folder's
// "LayoutQcxSchedulerEventEditorForm.ini" (a read-only file freezes it) and restored on show.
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
    // The file F2 stores the arrangement in and showing restores it from.
    static QString layoutFileName();
    // F2: starts (or ends, storing it) the rearrangement, unless the layout file is read-only.
    void ActionLayoutExecute();

    qv::ui::LayoutControl *dxLayoutControl = nullptr;
    QAction *ActionLayout = nullptr;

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
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QWidget *buildCommands();
    void lookUpParty();
    QString partyKeyFor(const QString &name);
    void editRecurrence();
    void updateRecurrenceButton();
    void buildFields();
    // The user-defined fields of CALENDARIO with their controls, bound to a one-row dataset that
    // carries the event's values of those columns.
    void buildCampos();
    void storeLayout();

    qv::scheduler::SchedulerEvent m_event;
    qv::data::Connection &m_db;
    QList<QPair<QString, QString>> m_lookup;   // key ("C0003"), name of the last look-up
    QList<qv::forms::CampoDef> m_campos;
    qv::data::ClientDataSet *m_camposRow = nullptr;
    qv::data::DataSource *m_camposSource = nullptr;
    bool m_layoutRestored = false;
    QDateTime m_shownStart;   // the start the end was last moved with
};
