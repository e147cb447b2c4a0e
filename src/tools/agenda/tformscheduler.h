#pragma once

#include "platform/scheduler/schedulerevent.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class AgendaTaskGrid;
class TQcxSchedulerReminderForm;

namespace qv::scheduler {
class AgendaModel;
class DateNavigator;
class SchedulerView;
}

// "Agenda y avisos": the appointments of CALENDARIO in day, week, month and agenda views, with
// search, "Enviar cita" and the chat link. The hidden start-up instance (FormScheduler) alone
// raises reminders and creates the reminders other windows ask for (CrearAlarma).
class TFormScheduler : public QWidget
{
    Q_OBJECT
public:
    // startup: the hidden instance made after the login; it registers itself as FormScheduler.
    explicit TFormScheduler(QWidget *parent = nullptr, bool startup = false);
    ~TFormScheduler() override;

    // The start-up instance, or null.
    static TFormScheduler *FormScheduler;

    // A reminder appointment of dFecha, opened in the event dialog; stored only if the user saves it.
    void CrearAlarma(const QString &sTabla, const QString &sClave, const QString &sCampo, const QDate &dFecha,
                     const QString &sAsunto, const QString &sUbicacion, const QString &sCuerpo);
    // Opens the event dialog on an appointment; true when it was saved or deleted.
    bool editEvent(qv::scheduler::SchedulerEvent event);
    // Reads CALENDARIO again (every instance does after a save).
    void refresh();
    // Raises the reminder window when reminders are due (start-up instance only).
    void checkReminders();
    // Whether the agenda was built (the agenda action is enabled for the user).
    bool configured() const { return m_model != nullptr; }

    qv::scheduler::AgendaModel *model() const { return m_model; }
    qv::scheduler::SchedulerView *view() const { return m_view; }
    TQcxSchedulerReminderForm *reminderForm() const { return m_reminders; }

    QAction *ActionAgenda = nullptr, *ActionDia = nullptr, *ActionSemanaLaboral = nullptr, *ActionSemana = nullptr,
            *ActionMes = nullptr, *ActionCrearCita = nullptr, *ActionEnviarCita = nullptr, *ActionWhatsapp = nullptr,
            *ActionImprimir = nullptr, *ActionRefrescar = nullptr;
    // The calendar's right-click menus: on a day's free space, and on an appointment.
    QMenu *PopupMenuContenido = nullptr, *PopupMenuEvento = nullptr;
    QAction *ActionNuevaCita = nullptr, *ActionNuevaCitaTodoElDia = nullptr, *ActionHoy = nullptr,
            *ActionIrAFecha = nullptr, *ActionIrAEsteDia = nullptr, *ActionAbrirCita = nullptr,
            *ActionEliminarCita = nullptr;
    // Pops the menu up for the day (or the appointment) that was clicked.
    void showContentMenu(const QDate &day, const QPoint &globalPos);
    void showEventMenu(int event, const QPoint &globalPos);
    // The header: the configured picture and the window's name over the configured gradient.
    QFrame *PanelCabeceras = nullptr;
    QLabel *ImageLogo = nullptr, *LabelCabecera = nullptr;
    QLineEdit *cxTextEditSearch = nullptr;
    QTimer *TimerDelay = nullptr;
    qv::scheduler::DateNavigator *cxDateNavigator = nullptr;   // two by two months: the day shown
    AgendaTaskGrid *cxGridTareas = nullptr;                    // the appointments as a list

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildCommands();
    QWidget *buildHeader();
    void applyHeader();
    void applyFilter();
    void setView(int tag);
    void updateViewChecks();
    void updateSelectionCommands();
    void EnviarCita();
    void Whatsapp();
    void CrearCita();
    void buildMenus();
    // A new appointment on the day, in the event dialog; stored only if the user saves it.
    void newEvent(const QDate &day, bool allDay);
    // "Ir a la fecha": asks for a day and shows it in the current view.
    void IrAFecha();
    void EliminarCita();
    // "Imprimir": the days the view shows, previewed on A4 before printing.
    void Imprimir();
    // The selected appointment when exactly one is selected.
    const qv::scheduler::SchedulerEvent *singleSelection() const;
    // The party row of an appointment's Campo (Email, Movil, Pais); empty when none.
    QVariantMap partyOf(const qv::scheduler::SchedulerEvent &event) const;
    QString ownRecordsUser() const;
    void storeChanged(int event);

    qv::scheduler::AgendaModel *m_model = nullptr;
    qv::scheduler::SchedulerView *m_view = nullptr;
    TQcxSchedulerReminderForm *m_reminders = nullptr;
    QTimer *m_reminderTimer = nullptr;
    bool bLockUpdate = false;
    QDate m_menuDay;
    std::optional<qv::scheduler::SchedulerEvent> m_menuEvent;
};

namespace qv::agenda {
// Creates the hidden start-up instance and hands it the data module's CrearAlarma.
void createStartupScheduler();
// Lets the main window open agenda tabs by the class name "TFormScheduler".
void registerWindowClasses();
}
