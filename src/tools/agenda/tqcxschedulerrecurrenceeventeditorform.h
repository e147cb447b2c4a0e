#pragma once

#include "platform/scheduler/recurrencerule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// The series of an appointment: how often, on which days, and until when. rule() is empty after
// "Quitar periodicidad". A rule written elsewhere (a script, another installation) comes back
// exactly as it was unless the user changes something; one the dialog cannot show says so.
class TQcxSchedulerRecurrenceEventEditorForm : public QDialog
{
    Q_OBJECT
public:
    TQcxSchedulerRecurrenceEventEditorForm(const QString &rule, const QDate &start, QWidget *parent = nullptr);

    QString rule() const { return m_rule; }
    // Whether the controls show the rule as it stands (false: unreadable or beyond the dialog).
    bool showsRule() const { return m_shown; }

    QComboBox *ComboFrecuencia = nullptr;
    QSpinBox *SpinIntervalo = nullptr;
    QStackedWidget *PanelPatron = nullptr;
    // Daily.
    QRadioButton *RadioCadaDia = nullptr, *RadioLaborables = nullptr;
    // Weekly.
    QList<QCheckBox *> CheckDias;   // Monday first
    // Monthly and yearly: a day number, the month's last day, or "the second Tuesday", "the last
    // weekday".
    QRadioButton *RadioDiaMes = nullptr, *RadioUltimoDia = nullptr, *RadioOrdinal = nullptr;
    QSpinBox *SpinDiaMes = nullptr;
    QComboBox *ComboOrdinal = nullptr;    // primer, segundo, tercer, cuarto, último (positions 1..4, -1)
    // lunes .. domingo (data 1..7), then día, día de la semana, día del fin de semana (data 8..10)
    QComboBox *ComboDiaSemana = nullptr;
    QComboBox *ComboMes = nullptr;        // yearly only
    QRadioButton *RadioSinFin = nullptr, *RadioVeces = nullptr, *RadioHasta = nullptr;
    QSpinBox *SpinVeces = nullptr;
    QDateEdit *EditHasta = nullptr;
    QLabel *LabelAviso = nullptr;   // why the rule is not shown as it stands

private:
    // Fills the controls; false when they cannot show the rule exactly.
    bool load(const qv::scheduler::RecurrenceRule &rule);
    qv::scheduler::RecurrenceRule fromControls() const;
    // "The <position> <kind>": kind 1..7 a weekday, else a day kind of ComboDiaSemana.
    void showOrdinal(int position, int kind);
    void setOrdinal(qv::scheduler::RecurrenceRule *rule) const;
    void showPattern();

    QDate m_start;
    QString m_rule;
    bool m_shown = true;
    int m_weekStart = 1;
    QLabel *m_monthCaption = nullptr;
    // The controls' rule right after loading: unchanged controls keep the rule's own text.
    QString m_loaded;
};
