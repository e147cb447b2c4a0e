#pragma once

#include "platform/scheduler/recurrencerule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;

// The series of an appointment: how often, on which days, and until when. rule() is empty after
// "Quitar periodicidad".
class TQcxSchedulerRecurrenceEventEditorForm : public QDialog
{
    Q_OBJECT
public:
    TQcxSchedulerRecurrenceEventEditorForm(const QString &rule, const QDate &start, QWidget *parent = nullptr);

    QString rule() const { return m_rule; }

    QComboBox *ComboFrecuencia = nullptr;
    QSpinBox *SpinIntervalo = nullptr;
    QList<QCheckBox *> CheckDias;   // Monday first
    QSpinBox *SpinDiaMes = nullptr;
    QRadioButton *RadioSinFin = nullptr, *RadioVeces = nullptr, *RadioHasta = nullptr;
    QSpinBox *SpinVeces = nullptr;
    QDateEdit *EditHasta = nullptr;

private:
    void load(const qv::scheduler::RecurrenceRule &rule);
    qv::scheduler::RecurrenceRule fromControls() const;

    QDate m_start;
    QString m_rule;
};
