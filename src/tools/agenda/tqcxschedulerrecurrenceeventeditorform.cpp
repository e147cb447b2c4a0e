#include "tools/agenda/tqcxschedulerrecurrenceeventeditorform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using qv::scheduler::Frequency;
using qv::scheduler::RecurrenceRule;

TQcxSchedulerRecurrenceEventEditorForm::TQcxSchedulerRecurrenceEventEditorForm(const QString &rule, const QDate &start,
                                                                               QWidget *parent)
    : QDialog(parent), m_start(start), m_rule(rule)
{
    setObjectName(QStringLiteral("TQcxSchedulerRecurrenceEventEditorForm"));
    setWindowTitle(QStringLiteral("Periodicidad"));
    auto *form = new QFormLayout(this);
    ComboFrecuencia = new QComboBox;
    ComboFrecuencia->addItems({QStringLiteral("Diaria"), QStringLiteral("Semanal"), QStringLiteral("Mensual"),
                               QStringLiteral("Anual")});
    SpinIntervalo = new QSpinBox;
    SpinIntervalo->setRange(1, 999);
    form->addRow(QStringLiteral("Periodicidad:"), ComboFrecuencia);
    form->addRow(QStringLiteral("Cada:"), SpinIntervalo);
    auto *days = new QHBoxLayout;
    for (int d = 1; d <= 7; ++d) {
        auto *check = new QCheckBox(QLocale().dayName(d, QLocale::ShortFormat));
        CheckDias << check;
        days->addWidget(check);
    }
    form->addRow(QStringLiteral("Días:"), days);
    SpinDiaMes = new QSpinBox;
    SpinDiaMes->setRange(1, 31);
    form->addRow(QStringLiteral("Día del mes:"), SpinDiaMes);
    RadioSinFin = new QRadioButton(QStringLiteral("Sin fecha de finalización"));
    RadioVeces = new QRadioButton(QStringLiteral("Finalizar después de:"));
    RadioHasta = new QRadioButton(QStringLiteral("Finalizar el:"));
    SpinVeces = new QSpinBox;
    SpinVeces->setRange(1, 9999);
    EditHasta = new QDateEdit(start.addMonths(1));
    form->addRow(RadioSinFin);
    form->addRow(RadioVeces, SpinVeces);
    form->addRow(RadioHasta, EditHasta);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *remove = buttons->addButton(QStringLiteral("Quitar periodicidad"), QDialogButtonBox::ResetRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_rule = fromControls().toString();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        m_rule.clear();
        accept();
    });
    RecurrenceRule initial;
    initial.frequency = Frequency::Weekly;
    load(RecurrenceRule::parse(rule).value_or(initial));
}

void TQcxSchedulerRecurrenceEventEditorForm::load(const RecurrenceRule &rule)
{
    ComboFrecuencia->setCurrentIndex(int(rule.frequency));
    SpinIntervalo->setValue(rule.interval);
    for (int d = 0; d < 7; ++d)
        CheckDias[d]->setChecked(rule.byDay.isEmpty() ? m_start.dayOfWeek() == d + 1
                                                      : rule.byDay.contains(qv::scheduler::WeekdayNum{d + 1, 0}));
    SpinDiaMes->setValue(rule.byMonthDay.isEmpty() ? m_start.day() : qMax(1, rule.byMonthDay.first()));
    SpinVeces->setValue(rule.count > 0 ? rule.count : 10);
    if (rule.until.isValid())
        EditHasta->setDate(rule.until.date());
    (rule.count > 0 ? RadioVeces : rule.until.isValid() ? RadioHasta : RadioSinFin)->setChecked(true);
}

RecurrenceRule TQcxSchedulerRecurrenceEventEditorForm::fromControls() const
{
    RecurrenceRule rule;
    rule.frequency = Frequency(ComboFrecuencia->currentIndex());
    rule.interval = SpinIntervalo->value();
    if (rule.frequency == Frequency::Weekly) {
        for (int d = 0; d < 7; ++d) {
            if (CheckDias[d]->isChecked())
                rule.byDay << qv::scheduler::WeekdayNum{d + 1, 0};
        }
    }
    if (rule.frequency == Frequency::Monthly || rule.frequency == Frequency::Yearly)
        rule.byMonthDay = {SpinDiaMes->value()};
    if (rule.frequency == Frequency::Yearly)
        rule.byMonth = {m_start.month()};
    if (RadioVeces->isChecked())
        rule.count = SpinVeces->value();
    else if (RadioHasta->isChecked())
        rule.until = QDateTime(EditHasta->date(), QTime(23, 59, 59));
    return rule;
}
