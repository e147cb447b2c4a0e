/*
 * The row of controls with which a user builds a filter condition and sees the filter in force.
 * Choosing a column refills the operators, and the operator decides how many value boxes show. The
 * button or Enter reads the boxes through typedCondition and emits conditionAdded when everything
 * is readable. The bar holds no filter of its own: it reports additions and clearing by signal,
 * and displays whatever description showFilter is given.
 */
#include "forms/base/listfilterbar.h"

#include "core/applicationinput.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPushButton>

namespace qv::forms {

namespace {

bool isDate(qv::data::FieldType type)
{
    return type == qv::data::FieldType::Date || type == qv::data::FieldType::DateTime;
}

} // namespace

ListFilterBar::ListFilterBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ListFilterBar"));
    auto *caption = new QLabel(QStringLiteral("Filtrar:"), this);
    caption->setObjectName(QStringLiteral("LabelFiltrar"));
    ComboFiltroCampo = new QComboBox(this);
    ComboFiltroCampo->setObjectName(QStringLiteral("ComboFiltroCampo"));
    ComboFiltroCampo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboFiltroOperador = new QComboBox(this);
    ComboFiltroOperador->setObjectName(QStringLiteral("ComboFiltroOperador"));
    ComboFiltroOperador->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    EditFiltroValor = new QLineEdit(this);
    EditFiltroValor->setObjectName(QStringLiteral("EditFiltroValor"));
    LabelFiltroHasta = new QLabel(QStringLiteral("y"), this);
    LabelFiltroHasta->setObjectName(QStringLiteral("LabelFiltroHasta"));
    EditFiltroHasta = new QLineEdit(this);
    EditFiltroHasta->setObjectName(QStringLiteral("EditFiltroHasta"));
    ButtonFiltrar = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-find")), QStringLiteral("Filtrar"), this);
    ButtonFiltrar->setObjectName(QStringLiteral("ButtonFiltrar"));
    // In a dialog, an auto-default button could become the one Enter presses from other fields.
    ButtonFiltrar->setAutoDefault(false);
    LabelFiltro = new QLabel(this);
    LabelFiltro->setObjectName(QStringLiteral("LabelFiltro"));
    // A long filter is cut at the window's edge; its whole text is in the tool tip.
    LabelFiltro->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ButtonQuitarFiltro = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-clear")), QStringLiteral("Quitar filtro"), this);
    ButtonQuitarFiltro->setObjectName(QStringLiteral("ButtonQuitarFiltro"));
    ButtonQuitarFiltro->setAutoDefault(false);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addWidget(ComboFiltroCampo);
    row->addWidget(ComboFiltroOperador);
    row->addWidget(EditFiltroValor);
    row->addWidget(LabelFiltroHasta);
    row->addWidget(EditFiltroHasta);
    row->addWidget(ButtonFiltrar);
    // The stretch gives this label all the spare width, which keeps the clear button at the right
    // end.
    row->addWidget(LabelFiltro, 1);
    row->addWidget(ButtonQuitarFiltro);

    // A change of column reaches showValueBoxes too, because fillOperators ends with it.
    connect(ComboFiltroCampo, &QComboBox::currentIndexChanged, this, [this] { fillOperators(); });
    connect(ComboFiltroOperador, &QComboBox::currentIndexChanged, this, [this] { showValueBoxes(); });
    connect(ButtonFiltrar, &QPushButton::clicked, this, [this] { addTypedCondition(); });
    connect(EditFiltroValor, &QLineEdit::returnPressed, this, [this] { addTypedCondition(); });
    connect(EditFiltroHasta, &QLineEdit::returnPressed, this, [this] { addTypedCondition(); });
    // Passed straight on as a signal; the label and button stay as they are until showFilter is
    // called.
    connect(ButtonQuitarFiltro, &QPushButton::clicked, this, &ListFilterBar::filterCleared);
    // An open drop-down's keys go to its list view, not to the combo, so the view is what has to
    // be watched.
    for (QComboBox *combo : {ComboFiltroCampo, ComboFiltroOperador})
        combo->view()->installEventFilter(this);
    for (QLineEdit *value : {EditFiltroValor, EditFiltroHasta}) {
        value->installEventFilter(this);
        value->setProperty(qv::core::ApplicationInput::KeepsEnter, true);
    }
    // Starts with the clear button hidden and, as no operator is chosen yet, with a single value
    // box.
    showFilter({});
    showValueBoxes();
}

bool ListFilterBar::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary press, so Enter reaches the box or list instead of triggering a shortcut of the
    // window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            event->accept();
        // Esc in an open drop-down closes the drop-down, not the list (its window's Esc).
        for (QComboBox *combo : {ComboFiltroCampo, ComboFiltroOperador})
            if (watched == combo->view() && key->key() == Qt::Key_Escape) {
                // The popup is closed here because returning true ends the event, and the view
                // gets no chance to handle it.
                combo->hidePopup();
                event->accept();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the column choice and keeps the chosen field if it is still offered, otherwise takes
// the first. The operator starts again at the first one for the column.
void ListFilterBar::setColumns(const QList<FilterColumn> &columns)
{
    const QString chosen = ComboFiltroCampo->currentData().toString();
    m_columns.clear();
    ComboFiltroCampo->clear();
    for (const FilterColumn &c : columns) {
        if (ListFilter::operatorsFor(c.type).isEmpty())
            continue;
        // m_columns runs parallel to the combo's items and must grow first: adding the first item
        // makes it current, and the signal has fillOperators look up m_columns at that index.
        m_columns << c;
        ComboFiltroCampo->addItem(c.caption, c.field);
    }
    const int again = ComboFiltroCampo->findData(chosen);
    ComboFiltroCampo->setCurrentIndex(again >= 0 ? again : 0);
    // Called outright because setCurrentIndex signals only when the index really changes.
    fillOperators();
}

void ListFilterBar::chooseColumn(const QString &field)
{
    // MatchFixedString without the case flag ignores case, as ListFilter::column does. An unknown
    // field leaves the current choice untouched.
    const int at = ComboFiltroCampo->findData(field, Qt::UserRole, Qt::MatchFixedString);
    if (at < 0)
        return;
    ComboFiltroCampo->setCurrentIndex(at);
    EditFiltroValor->setFocus();
    // Selected so that typing replaces the previous value.
    EditFiltroValor->selectAll();
}

void ListFilterBar::showFilter(const QString &description)
{
    LabelFiltro->setText(description.isEmpty() ? QString() : qv::i18n::tr("Filtro: %1").arg(description));
    LabelFiltro->setToolTip(description);
    ButtonQuitarFiltro->setVisible(!description.isEmpty());
}

std::optional<FilterColumn> ListFilterBar::chosenColumn() const
{
    const int at = ComboFiltroCampo->currentIndex();
    // The index is -1 when there are no columns, and also while setColumns is emptying the combo.
    return at >= 0 && at < m_columns.size() ? std::optional<FilterColumn>(m_columns.at(at)) : std::nullopt;
}

void ListFilterBar::fillOperators()
{
    const std::optional<FilterColumn> column = chosenColumn();
    // Clearing and refilling already fire showValueBoxes through the signal with passing states;
    // the call at the end settles the boxes on the final operator.
    ComboFiltroOperador->clear();
    if (column)
        for (const FilterOperator op : ListFilter::operatorsFor(column->type))
            ComboFiltroOperador->addItem(ListFilter::operatorText(op, column->type), int(op));
    const QString hint = column && isDate(column->type) ? qv::i18n::tr("dd/mm/aaaa") : QString();
    EditFiltroValor->setPlaceholderText(hint);
    EditFiltroHasta->setPlaceholderText(hint);
    showValueBoxes();
}

void ListFilterBar::showValueBoxes()
{
    const QVariant op = ComboFiltroOperador->currentData();
    // Without an operator one box stays visible, so the bar keeps its usual look while it has no
    // columns.
    const int values = op.isValid() ? ListFilter::valueCount(FilterOperator(op.toInt())) : 1;
    EditFiltroValor->setVisible(values >= 1);
    LabelFiltroHasta->setVisible(values == 2);
    EditFiltroHasta->setVisible(values == 2);
}

// Returns a valid value, or warns, puts the cursor back in the box and returns nothing. Callers
// can therefore stop without a message of their own.
std::optional<QVariant> ListFilterBar::readValue(QLineEdit *box, const FilterColumn &column)
{
    const QVariant value = ListFilter::typedValue(box->text(), column.type);
    if (value.isValid())
        return value;
    // A text column's value is unreadable only when blank, which the first branch catches, so the
    // last branch speaks of numbers alone.
    QString reason;
    if (box->text().trimmed().isEmpty())
        reason = qv::i18n::tr("Escriba el valor con el que filtrar «%1».").arg(column.caption);
    else if (isDate(column.type))
        reason = qv::i18n::tr("«%1» no es una fecha (dd/mm/aaaa).").arg(box->text());
    else
        reason = qv::i18n::tr("«%1» no es un número.").arg(box->text());
    qv::ui::Dialogs::warning(this, qv::i18n::tr("Filtrar"), reason);
    box->setFocus();
    return std::nullopt;
}

// Stops at the first box that cannot be read, so the user gets one warning at a time. The order of
// a range's two ends is not looked at here: ListFilter::add swaps them when needed.
std::optional<FilterCondition> ListFilterBar::typedCondition()
{
    const std::optional<FilterColumn> column = chosenColumn();
    const QVariant op = ComboFiltroOperador->currentData();
    // With no column or operator there is nothing to ask the user for, so it ends silently.
    if (!column || !op.isValid())
        return std::nullopt;
    FilterCondition condition{column->field, FilterOperator(op.toInt()), {}, {}};
    const int values = ListFilter::valueCount(condition.op);
    if (values >= 1) {
        const std::optional<QVariant> value = readValue(EditFiltroValor, *column);
        if (!value)
            return std::nullopt;
        condition.value = *value;
    }
    if (values == 2) {
        const std::optional<QVariant> value = readValue(EditFiltroHasta, *column);
        if (!value)
            return std::nullopt;
        condition.value2 = *value;
    }
    return condition;
}

void ListFilterBar::addTypedCondition()
{
    // The boxes keep their text afterwards, so a further condition can start from the same value.
    if (const std::optional<FilterCondition> condition = typedCondition())
        emit conditionAdded(*condition);
}

} // namespace qv::forms
