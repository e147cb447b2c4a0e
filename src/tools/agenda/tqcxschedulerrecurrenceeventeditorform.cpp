/*
 * Shows a recurrence rule in dialog controls and turns the controls back into rule text. The
 * constructor builds the controls, parses the text, has load() fill them and then keeps what
 * fromControls() writes as the reference for an untouched dialog. On OK the controls are written
 * again: if nothing differs from that reference, a non-blank original text is kept, otherwise the
 * new text replaces it. The reference must therefore be taken after load(), which also sets the
 * week start that fromControls() copies back.
 */
#include "tools/agenda/tqcxschedulerrecurrenceeventeditorform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using qv::scheduler::Frequency;
using qv::scheduler::RecurrenceRule;
using qv::scheduler::WeekdayNum;

namespace {

// The positions "the second Tuesday" offers, in the order of its list.
const QList<int> &ordinalPositions()
{
    // The index here is also the index in ComboOrdinal: showOrdinal() looks it up and setOrdinal()
    // reads it back, so both lists must change together. -1 counts from the end and sits at index
    // 4, "último".
    static const QList<int> positions = {1, 2, 3, 4, -1};
    return positions;
}

// Monday (1) to Friday (5), with position 0 meaning no ordinal. load() compares this list with ==,
// so its order counts.
const QList<WeekdayNum> &workdays()
{
    static const QList<WeekdayNum> days = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    return days;
}

// The day kinds "the last ..." offers after the seven weekdays.
enum DayKind { AnyDay = 8, Weekday, WeekendDay };

// The days of a kind, as BYDAY lists them (a weekday 1..7 is its own kind).
QList<WeekdayNum> daysOfKind(int kind)
{
    // Each list is in ascending weekday order because kindOfDays() compares it with a sorted copy.
    switch (kind) {
    case AnyDay:
        return workdays() + QList<WeekdayNum>{{6, 0}, {7, 0}};
    case Weekday:
        return workdays();
    case WeekendDay:
        return {{6, 0}, {7, 0}};
    default:
        return {{kind, 0}};
    }
}

// The kind whose days a BYDAY without positions lists, in any order; 0 when none.
int kindOfDays(const QList<WeekdayNum> &days)
{
    // Sorting a copy makes the order in the rule irrelevant: Sunday, Saturday becomes 6, 7 and
    // matches WeekendDay. An empty list or one with a repeated day matches no kind and gives 0.
    QList<WeekdayNum> sorted = days;
    std::sort(sorted.begin(), sorted.end(), [](const WeekdayNum &x, const WeekdayNum &y) {
        return std::pair(x.weekday, x.position) < std::pair(y.weekday, y.position);
    });
    for (int kind = 1; kind <= WeekendDay; ++kind) {
        if (sorted == daysOfKind(kind))
            return kind;
    }
    return 0;
}

// Indices of the pages in PanelPatron, so they must follow the order of its addWidget() calls.
// Yearly rules share the monthly page.
enum Page { DailyPage, WeeklyPage, MonthlyPage };

}

TQcxSchedulerRecurrenceEventEditorForm::TQcxSchedulerRecurrenceEventEditorForm(const QString &rule, const QDate &start,
                                                                               QWidget *parent)
    : QDialog(parent), m_start(start), m_rule(rule)
{
    setObjectName(QStringLiteral("TQcxSchedulerRecurrenceEventEditorForm"));
    setWindowTitle(QStringLiteral("Periodicidad"));
    const QLocale locale;
    auto *form = new QFormLayout(this);
    ComboFrecuencia = new QComboBox;
    ComboFrecuencia->setObjectName(QStringLiteral("ComboFrecuencia"));
    // The order must be that of Frequency, because the current index is cast to it and back.
    ComboFrecuencia->addItems({QStringLiteral("Diaria"), QStringLiteral("Semanal"), QStringLiteral("Mensual"),
                               QStringLiteral("Anual")});
    SpinIntervalo = new QSpinBox;
    SpinIntervalo->setObjectName(QStringLiteral("SpinIntervalo"));
    // A longer interval is clamped to 999 on display. The reference text is written after the
    // clamp, so an untouched OK still returns the original interval.
    SpinIntervalo->setRange(1, 999);
    form->addRow(QStringLiteral("Periodicidad:"), ComboFrecuencia);
    form->addRow(QStringLiteral("Cada:"), SpinIntervalo);

    PanelPatron = new QStackedWidget;
    PanelPatron->setObjectName(QStringLiteral("PanelPatron"));
    auto *daily = new QWidget;
    auto *dailyRows = new QVBoxLayout(daily);
    dailyRows->setContentsMargins(0, 0, 0, 0);
    // These two exclude each other because the layout gives them the same parent widget.
    RadioCadaDia = new QRadioButton(QStringLiteral("Cada día"));
    RadioLaborables = new QRadioButton(QStringLiteral("Todos los días laborables"));
    dailyRows->addWidget(RadioCadaDia);
    dailyRows->addWidget(RadioLaborables);
    PanelPatron->addWidget(daily);

    auto *weekly = new QWidget;
    auto *days = new QHBoxLayout(weekly);
    days->setContentsMargins(0, 0, 0, 0);
    // CheckDias[d - 1] holds Qt's day d, Monday being 1; load() and fromControls() rely on that
    // offset.
    for (int d = 1; d <= 7; ++d) {
        auto *check = new QCheckBox(locale.dayName(d, QLocale::ShortFormat));
        check->setObjectName(QStringLiteral("CheckDia%1").arg(d));
        CheckDias << check;
        days->addWidget(check);
    }
    PanelPatron->addWidget(weekly);

    auto *monthly = new QWidget;
    auto *monthRows = new QVBoxLayout(monthly);
    monthRows->setContentsMargins(0, 0, 0, 0);
    ComboMes = new QComboBox;
    ComboMes->setObjectName(QStringLiteral("ComboMes"));
    // The month is stored as item data for fromControls(), while load() selects by index, month
    // minus 1.
    for (int m = 1; m <= 12; ++m)
        ComboMes->addItem(locale.monthName(m, QLocale::LongFormat), m);
    auto *monthRow = new QHBoxLayout;
    m_monthCaption = new QLabel(QStringLiteral("Mes:"));
    monthRow->addWidget(m_monthCaption);
    monthRow->addWidget(ComboMes, 1);
    monthRows->addLayout(monthRow);
    RadioDiaMes = new QRadioButton(QStringLiteral("El día"));
    RadioDiaMes->setObjectName(QStringLiteral("RadioDiaMes"));
    SpinDiaMes = new QSpinBox;
    SpinDiaMes->setObjectName(QStringLiteral("SpinDiaMes"));
    SpinDiaMes->setRange(1, 31);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(RadioDiaMes);
    dayRow->addWidget(SpinDiaMes, 1);
    monthRows->addLayout(dayRow);
    RadioUltimoDia = new QRadioButton(QStringLiteral("El último día del mes"));
    RadioUltimoDia->setObjectName(QStringLiteral("RadioUltimoDia"));
    monthRows->addWidget(RadioUltimoDia);
    RadioOrdinal = new QRadioButton(QStringLiteral("El"));
    RadioOrdinal->setObjectName(QStringLiteral("RadioOrdinal"));
    ComboOrdinal = new QComboBox;
    ComboOrdinal->setObjectName(QStringLiteral("ComboOrdinal"));
    ComboOrdinal->addItems({QStringLiteral("primer"), QStringLiteral("segundo"), QStringLiteral("tercer"),
                            QStringLiteral("cuarto"), QStringLiteral("último")});
    ComboDiaSemana = new QComboBox;
    ComboDiaSemana->setObjectName(QStringLiteral("ComboDiaSemana"));
    // The weekdays must come first and in order, since load() selects the start's weekday by
    // index. The kinds added after them are found through their data.
    for (int d = 1; d <= 7; ++d)
        ComboDiaSemana->addItem(locale.dayName(d, QLocale::LongFormat), d);
    ComboDiaSemana->addItem(QStringLiteral("día"), AnyDay);
    ComboDiaSemana->addItem(QStringLiteral("día de la semana"), Weekday);
    ComboDiaSemana->addItem(QStringLiteral("día del fin de semana"), WeekendDay);
    auto *ordinalRow = new QHBoxLayout;
    ordinalRow->addWidget(RadioOrdinal);
    ordinalRow->addWidget(ComboOrdinal);
    ordinalRow->addWidget(ComboDiaSemana, 1);
    monthRows->addLayout(ordinalRow);
    auto *monthKinds = new QButtonGroup(this);
    for (QRadioButton *radio : {RadioDiaMes, RadioUltimoDia, RadioOrdinal})
        monthKinds->addButton(radio);
    PanelPatron->addWidget(monthly);
    form->addRow(QStringLiteral("Patrón:"), PanelPatron);

    // The three endings have the dialog itself as parent, so choosing one does not disturb the
    // radio buttons on the pattern pages.
    RadioSinFin = new QRadioButton(QStringLiteral("Sin fecha de finalización"));
    RadioVeces = new QRadioButton(QStringLiteral("Finalizar después de:"));
    RadioHasta = new QRadioButton(QStringLiteral("Finalizar el:"));
    SpinVeces = new QSpinBox;
    SpinVeces->setRange(1, 9999);
    SpinVeces->setSuffix(QStringLiteral(" veces"));
    EditHasta = new QDateEdit(start.addMonths(1));
    EditHasta->setCalendarPopup(true);
    form->addRow(RadioSinFin);
    form->addRow(RadioVeces, SpinVeces);
    form->addRow(RadioHasta, EditHasta);
    LabelAviso = new QLabel;
    LabelAviso->setObjectName(QStringLiteral("LabelAviso"));
    LabelAviso->setWordWrap(true);
    LabelAviso->setStyleSheet(QStringLiteral("color: #a00000"));
    form->addRow(LabelAviso);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // A button with ResetRole triggers neither accepted nor rejected, hence its own connection
    // below.
    QPushButton *remove = buttons->addButton(QStringLiteral("Quitar periodicidad"), QDialogButtonBox::ResetRole);
    remove->setObjectName(QStringLiteral("ButtonQuitar"));
    form->addRow(buttons);
    connect(ComboFrecuencia, &QComboBox::currentIndexChanged, this, &TQcxSchedulerRecurrenceEventEditorForm::showPattern);
    // The text is captured by copy, because the parameter is a reference that may not outlive the
    // constructor.
    connect(buttons, &QDialogButtonBox::accepted, this, [this, original = rule] {
        // For example, a monthly rule on days 1 and 15 whose series starts on the 10th shows day
        // 10. Untouched, the text equals m_loaded and days 1 and 15 survive; once the interval is
        // changed, the new text carries day 10 alone.
        const QString written = fromControls().toString();
        // Untouched controls may show a rule only in part: its own text is what it means.
        m_rule = !original.trimmed().isEmpty() && written == m_loaded ? original : written;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        // Closes as accepted with an empty rule, which is how removing the series differs from
        // cancelling.
        m_rule.clear();
        accept();
    });

    QString problem;
    const auto parsed = RecurrenceRule::parse(rule, &problem);
    RecurrenceRule initial;
    // Text that cannot be parsed leaves the controls on a weekly pattern built from the start
    // date.
    initial.frequency = Frequency::Weekly;
    m_shown = load(parsed.value_or(initial));
    // load() has judged the substitute rule here, so its result is overridden. Blank text is no
    // error and gets no notice.
    if (!rule.trimmed().isEmpty() && !parsed) {
        m_shown = false;
        LabelAviso->setText(problem + QStringLiteral(". La periodicidad guardada se conserva tal como está mientras no la cambie."));
    } else if (!m_shown) {
        LabelAviso->setText(QStringLiteral("Esta periodicidad (%1) no se puede mostrar completa aquí; se conserva tal como "
                                           "está mientras no la cambie.")
                                .arg(rule.trimmed()));
    }
    LabelAviso->setVisible(!LabelAviso->text().isEmpty());
    m_loaded = fromControls().toString();
    // Needed even though the combo is connected: load() choosing "Diaria", already the current
    // index, emits no signal.
    showPattern();
}

void TQcxSchedulerRecurrenceEventEditorForm::showPattern()
{
    const auto frequency = Frequency(ComboFrecuencia->currentIndex());
    // Only the visible page changes; values on the other pages stay, and fromControls() reads just
    // those of the chosen frequency.
    PanelPatron->setCurrentIndex(frequency == Frequency::Daily    ? DailyPage
                                 : frequency == Frequency::Weekly ? WeeklyPage
                                                                  : MonthlyPage);
    ComboMes->setEnabled(frequency == Frequency::Yearly);
    m_monthCaption->setEnabled(frequency == Frequency::Yearly);
}

// Sets all controls from the start date first, then overrides them with what the rule states.
// Returns false when the controls cannot express the whole rule; the parts that do not fit keep
// the start date's values.
bool TQcxSchedulerRecurrenceEventEditorForm::load(const RecurrenceRule &rule)
{
    ComboFrecuencia->setCurrentIndex(int(rule.frequency));
    SpinIntervalo->setValue(rule.interval);
    m_weekStart = rule.weekStart;
    // What the series' first date implies, for the parts the rule leaves out.
    RadioCadaDia->setChecked(true);
    for (int d = 0; d < 7; ++d)
        CheckDias[d]->setChecked(m_start.dayOfWeek() == d + 1);
    SpinDiaMes->setValue(m_start.day());
    RadioDiaMes->setChecked(true);
    // Day 10 gives 9 / 7 = 1, "segundo". Days 29 to 31 would give 4, which is "último", so they
    // are held at 3, "cuarto".
    ComboOrdinal->setCurrentIndex(qMin((m_start.day() - 1) / 7, 3));
    ComboDiaSemana->setCurrentIndex(m_start.dayOfWeek() - 1);
    ComboMes->setCurrentIndex(m_start.month() - 1);

    bool exact = true;
    const bool plainDays = std::all_of(rule.byDay.cbegin(), rule.byDay.cend(),
                                       [](const WeekdayNum &day) { return day.position == 0; });
    switch (rule.frequency) {
    case Frequency::Daily:
        // The five workdays have their own radio button; any other day or month filter on a daily
        // rule cannot be shown.
        if (rule.byDay == workdays() && rule.byMonthDay.isEmpty() && rule.byMonth.isEmpty())
            RadioLaborables->setChecked(true);
        else
            exact = rule.byDay.isEmpty() && rule.byMonthDay.isEmpty() && rule.byMonth.isEmpty();
        break;
    case Frequency::Weekly:
        exact = plainDays && rule.byMonthDay.isEmpty() && rule.byMonth.isEmpty();
        // Without listed days the start's weekday stays checked, as set above.
        if (!rule.byDay.isEmpty()) {
            for (int d = 0; d < 7; ++d)
                CheckDias[d]->setChecked(rule.byDay.contains(WeekdayNum{d + 1, 0}));
        }
        break;
    case Frequency::Monthly:
    case Frequency::Yearly: {
        // A yearly rule with day parts needs exactly one month, because the dialog always writes
        // one. Without day parts the month may be missing, as the start date supplies it.
        const bool dayParts = !rule.byDay.isEmpty() || !rule.byMonthDay.isEmpty();
        if (rule.frequency == Frequency::Monthly)
            exact = rule.byMonth.isEmpty();
        else
            exact = dayParts ? rule.byMonth.size() == 1 : rule.byMonth.size() <= 1;
        if (rule.byMonth.size() == 1)
            ComboMes->setCurrentIndex(rule.byMonth.first() - 1);
        if (!dayParts)
            break;
        const bool plainRule = rule.bySetPos.isEmpty();
        // Only a single day counted from the start of the month fits the spin box; of the negative
        // days just -1 has a control, the next case.
        if (plainRule && rule.byDay.isEmpty() && rule.byMonthDay.size() == 1 && rule.byMonthDay.first() > 0) {
            SpinDiaMes->setValue(rule.byMonthDay.first());
        } else if (plainRule && rule.byDay.isEmpty() && rule.byMonthDay == QList<int>{-1}) {
            RadioUltimoDia->setChecked(true);
        } else if (plainRule && rule.byMonthDay.isEmpty() && rule.byDay.size() == 1
                   && ordinalPositions().contains(rule.byDay.first().position)) {
            // 2TU arrives as position 2, weekday 2, and shows as "segundo" and Tuesday.
            showOrdinal(rule.byDay.first().position, rule.byDay.first().weekday);
        } else if (rule.byMonthDay.isEmpty() && rule.bySetPos.size() == 1
                   && ordinalPositions().contains(rule.bySetPos.first()) && kindOfDays(rule.byDay) > 0) {
            // Monday to Friday with set position -1 shows as "último" and "día de la semana". A
            // single Tuesday with set position 2 looks like 2TU here and would be written that way
            // after a change.
            showOrdinal(rule.bySetPos.first(), kindOfDays(rule.byDay));
        } else {
            exact = false;
        }
        break;
    }
    }
    // Positions among the days of a week or a day are beyond the dialog.
    if (!rule.bySetPos.isEmpty() && (rule.frequency == Frequency::Daily || rule.frequency == Frequency::Weekly))
        exact = false;
    // 10 is only a suggestion for a rule without a count. When a rule has both a count and an end
    // date, the count decides which ending is checked.
    SpinVeces->setValue(rule.count > 0 ? rule.count : 10);
    if (rule.until.isValid())
        EditHasta->setDate(rule.until.date());
    (rule.count > 0 ? RadioVeces : rule.until.isValid() ? RadioHasta : RadioSinFin)->setChecked(true);
    return exact;
}

// The inverse of load(). It changes no control, so it serves both for the reference text and for
// the result on OK.
RecurrenceRule TQcxSchedulerRecurrenceEventEditorForm::fromControls() const
{
    RecurrenceRule rule;
    rule.frequency = Frequency(ComboFrecuencia->currentIndex());
    rule.interval = SpinIntervalo->value();
    // The week's first day changes which weeks an every-other-week series falls on: kept.
    rule.weekStart = m_weekStart;
    switch (rule.frequency) {
    case Frequency::Daily:
        if (RadioLaborables->isChecked())
            rule.byDay = workdays();
        break;
    case Frequency::Weekly:
        // With no box checked the rule lists no days and leaves the weekday open.
        for (int d = 0; d < 7; ++d) {
            if (CheckDias[d]->isChecked())
                rule.byDay << WeekdayNum{d + 1, 0};
        }
        break;
    case Frequency::Monthly:
    case Frequency::Yearly:
        // RadioDiaMes is the remaining case, so the day number is written when neither of the
        // others is checked.
        if (RadioUltimoDia->isChecked())
            rule.byMonthDay = {-1};
        else if (RadioOrdinal->isChecked())
            setOrdinal(&rule);
        else
            rule.byMonthDay = {SpinDiaMes->value()};
        if (rule.frequency == Frequency::Yearly)
            rule.byMonth = {ComboMes->currentData().toInt()};
        break;
    }
    // The end date is written as 23:59:59 so that occurrences during that last day still count.
    // With neither button checked the series has no end.
    if (RadioVeces->isChecked())
        rule.count = SpinVeces->value();
    else if (RadioHasta->isChecked())
        rule.until = QDateTime(EditHasta->date(), QTime(23, 59, 59));
    return rule;
}

// The position must be in ordinalPositions() and the kind in ComboDiaSemana, or the combos would
// lose their selection; load() checks both before calling.
void TQcxSchedulerRecurrenceEventEditorForm::showOrdinal(int position, int kind)
{
    RadioOrdinal->setChecked(true);
    ComboOrdinal->setCurrentIndex(int(ordinalPositions().indexOf(position)));
    ComboDiaSemana->setCurrentIndex(ComboDiaSemana->findData(kind));
}

void TQcxSchedulerRecurrenceEventEditorForm::setOrdinal(RecurrenceRule *rule) const
{
    // "Último" with "día de la semana" gives kind 9 and position -1, written as the five workdays
    // plus set position -1. "Segundo" with Tuesday gives the single day {2, 2} and no set
    // position.
    const int kind = ComboDiaSemana->currentData().toInt();
    const int position = ordinalPositions().at(ComboOrdinal->currentIndex());
    // "The second Tuesday" keeps its usual form, 2TU; the other kinds pick among their days.
    if (kind <= 7) {
        rule->byDay = {WeekdayNum{kind, position}};
    } else {
        rule->byDay = daysOfKind(kind);
        rule->bySetPos = {position};
    }
}
