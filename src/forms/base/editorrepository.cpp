/*
 * Runs delayed searches for combos and other fields, edits and paints grid cells, and draws
 * pictures and gradients. A keystroke restarts one of two single-shot timers and records what to
 * search; when the timer fires, the query is run with the typed text and the drop-down refilled.
 * Plain combos and startSearch share a timer and so replace each other's pending search, while
 * watched lookup combos use the other. In grids, FocusCellDelegate creates, fills and reads back
 * the editor, telling number cells by the editor's class. ChoiceDelegate builds on it with a combo
 * of fixed choices.
 */
#include "forms/base/editorrepository.h"

#include "core/datamodulemain.h"
#include "core/localizer.h"
#include "core/services/texthelpers.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/dbeditors.h"
#include "forms/base/editoritems.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QValidator>
#include <QTimer>

#include <cmath>
#include <utility>

namespace qv::forms {

namespace {

QString typedText(QComboBox *combo)
{
    return combo->isEditable() ? combo->lineEdit()->text() : combo->currentText();
}

void setSearchParams(qv::data::Query &query, const QString &text)
{
    for (const QString &name : query.paramNames())
        query.setParam(name, QString(QLatin1Char('%') + text + QLatin1Char('%')));
}

} // namespace

EditorRepository::EditorRepository(QObject *parent)
    : QObject(parent)
{
    // instance() finds the repository by this name; if the two differed, each call would create
    // another one.
    setObjectName(QStringLiteral("EditorRepository"));
    const auto timer = [this](const char *name) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(750);
        t->setSingleShot(true);
        return t;
    };
    TimerComboEdit = timer("TimerComboEdit");
    TimerLookupCombo = timer("TimerLookupCombo");
    connect(TimerComboEdit, &QTimer::timeout, this, &EditorRepository::TimerComboEditTimer);
    connect(TimerLookupCombo, &QTimer::timeout, this, &EditorRepository::TimerLookupComboTimer);
}

EditorRepository &EditorRepository::instance()
{
    // Looked up under the data module at each call instead of being kept in a static, so the
    // repository is destroyed with its owner. The data module has to exist by now, since owner is
    // used at once.
    QObject *owner = TDataModuleMain::instance();
    if (auto *own = owner->findChild<EditorRepository *>(QStringLiteral("EditorRepository"), Qt::FindDirectChildrenOnly))
        return *own;
    return *new EditorRepository(owner);
}

void EditorRepository::watchTypeAhead(QComboBox *combo)
{
    // A combo has to be made editable before it is passed here: otherwise it has no line edit to
    // watch and nothing is connected.
    if (!combo->isEditable())
        return;
    // textEdited reports the user's typing but not text set by code, so the setEditText calls in
    // the searches do not start another search.
    if (auto *lookup = qobject_cast<DBLookupComboBox *>(combo))
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, lookup] { qLookupComboBoxPropertiesChange(lookup); });
    else
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo] { qComboBoxPropertiesChange(combo); });
}

void EditorRepository::qComboBoxPropertiesChange(QComboBox *combo)
{
    TimerComboEdit->stop();
    m_comboEdit = combo;
    // Drops a search left waiting by startSearch, which TimerComboEditTimer would otherwise run in
    // place of this combo's.
    m_search = nullptr;
    TimerComboEdit->start();
}

// Only the latest request is kept. The requester serves to tell whether the search may still run,
// so it should be the object whose lifetime the search depends on.
void EditorRepository::startSearch(QObject *requester, std::function<void()> search)
{
    TimerComboEdit->stop();
    m_comboEdit = nullptr;
    m_searchRequester = requester;
    m_search = std::move(search);
    TimerComboEdit->start();
}

void EditorRepository::qLookupComboBoxPropertiesChange(DBLookupComboBox *combo)
{
    TimerLookupCombo->stop();
    m_lookupCombo = combo;
    TimerLookupCombo->start();
}

void EditorRepository::TimerComboEditTimer()
{
    TimerComboEdit->stop();
    if (m_search) {
        // Emptied before it runs, so that a search calling startSearch again does not lose its new
        // request. If the requester has been destroyed meanwhile, the search is dropped.
        const std::function<void()> search = std::exchange(m_search, nullptr);
        if (m_searchRequester) {
            try {
                search();
            } catch (const qv::data::DatabaseError &e) {
                // Database errors end here as a message, because Qt does not support exceptions
                // that leave a slot.
                dm().qShowMessage(e.message());
            }
        }
        return;
    }
    // Null when the combo was destroyed during the delay.
    QComboBox *combo = m_comboEdit;
    if (!combo)
        return;
    dm().qShowAnimate(true);
    try {
        if (auto *lookup = qobject_cast<DBLookupComboBox *>(combo))
            searchLookupCombo(lookup, true);
        else
            searchPlainCombo(combo);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

void EditorRepository::TimerLookupComboTimer()
{
    TimerLookupCombo->stop();
    if (!m_lookupCombo)
        return;
    dm().qShowAnimate(true);
    try {
        // Unlike the other timer, this one searches even when the list is closed and a row is
        // already current.
        searchLookupCombo(m_lookupCombo, false);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

void EditorRepository::searchPlainCombo(QComboBox *combo)
{
    const QString text = typedText(combo);
    // A combo without a bound field counts as having nothing stored. Text equal to the stored
    // value is no change by the user, so it starts no search.
    const auto *binding = dynamic_cast<const DataBinding *>(combo);
    const QString stored = binding && binding->field() ? binding->field()->asString() : QString();
    if (text.isEmpty() || text == stored)
        return;
    const auto definition = commaTextValues(combo->whatsThis());
    const QString sql = commaTextValue(definition, QStringLiteral("SQL"));
    const QString keyFrom = commaTextValue(definition, QStringLiteral("KeyFrom"));
    // One query serves all plain combos and is created by the first search. Its statement is
    // replaced only when the combo now searching has a different one.
    if (!QueryCombo) {
        QueryCombo = new qv::data::Query(dm().Connection, this);
        QueryCombo->setObjectName(QStringLiteral("QueryCombo"));
    }
    if (QueryCombo->sql() != sql)
        QueryCombo->setSQL(sql);
    // The parameters are set between close and open so that the rows read belong to the text just
    // typed.
    QueryCombo->close();
    setSearchParams(*QueryCombo, text);
    QueryCombo->open();
    // A definition without "KeyFrom" fails here, with the data layer's message.
    qv::data::Field &key = QueryCombo->fieldByName(keyFrom);
    // The list is cleared only after the query has opened and the key column was found, so a
    // failing definition leaves the old rows in place. Signals stay blocked until the method
    // returns, which keeps listeners from taking the refill for a choice.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (QueryCombo->first(); !QueryCombo->eof(); QueryCombo->next())
        combo->addItem(key.asString());
    // Adding the first row to an empty combo makes that row current and puts its text in the box,
    // so the typed text has to be set again.
    combo->setEditText(text);
    if (combo->count() > 0)
        combo->showPopup();
}

void EditorRepository::searchLookupCombo(DBLookupComboBox *combo, bool onlyWhenOpen)
{
    const QString text = typedText(combo);
    // The typed text goes in through query parameters, so a list that is not a Query cannot be
    // searched this way.
    qv::data::Query *list = qobject_cast<qv::data::Query *>(combo->listDataSet());
    if (text.isEmpty() || !list)
        return;
    // A closed list with a current row means the choice has been made, and searching would open
    // the list again. With no current row the search goes ahead.
    if (onlyWhenOpen && combo->view()->isVisible() == false && combo->currentIndex() >= 0)
        return;
    combo->view()->setMinimumHeight(200);
    list->close();
    setSearchParams(*list, text);
    list->open();
    combo->reloadList();
    // Puts the typed text back whatever the reload left in the box, so the user can go on typing.
    combo->setEditText(text);
    if (combo->count() > 0) {
        combo->showPopup();
        // Marks the first match in the drop-down only; this call does not move the combo's own
        // current index.
        combo->view()->setCurrentIndex(combo->model()->index(0, 0));
    }
}

namespace {

// Digits, signs and separators: what a number may be typed with.
class TypedNumberValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Answers Acceptable or Invalid, never Intermediate. Invalid makes the line edit refuse the
    // keystroke, so a letter is not taken, while "1.2.3" passes although readTypedNumber refuses
    // it.
    State validate(QString &input, int &) const override
    {
        const QLocale locale = qv::core::appliedInterfaceLocale();
        if (input.trimmed().isEmpty() || readTypedNumber(input, locale))
            return Acceptable;
        static const QRegularExpression partial(QStringLiteral("^[-+]?[0-9.,' \\x{00A0}\\x{202F}]*[ %\\x{20AC}]*$"));
        QString plain = input;
        // With the locale's minus turned into a hyphen, the pattern needs to know only one minus
        // sign.
        plain.replace(locale.negativeSign(), QStringLiteral("-"));
        // Text that only starts a number still reaches the model when the cell is left: the model
        // refuses it with its reason, where a half-typed state would close the editor unseen.
        return partial.match(plain).hasMatch() ? Acceptable : Invalid;
    }
};

bool isNumberCell(const QModelIndex &index)
{
    // A model that does not answer this role gives an invalid variant, and its cells keep the
    // standard editor.
    const QVariant type = index.data(FieldTypeRole);
    return type.isValid() && isNumberType(qv::data::FieldType(type.toInt()));
}

} // namespace

NumberCellEdit::NumberCellEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("NumberCellEdit"));
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new TypedNumberValidator(this));
}

void NumberCellEdit::showValue(const QVariant &value)
{
    // The reference for isChanged: 0.125 is shown as "0,125" in Spanish, and text changed and then
    // typed back to that counts as unchanged.
    m_shown = typedNumberText(value);
    setText(m_shown);
}

QWidget *FocusCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The class chosen here is what setEditorData and setModelData test later, so the three have
    // to change together.
    if (isNumberCell(index))
        return new NumberCellEdit(parent);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void FocusCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *number = qobject_cast<NumberCellEdit *>(editor))
        number->showValue(index.data(Qt::EditRole));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void FocusCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (const auto *number = qobject_cast<const NumberCellEdit *>(editor)) {
        // The model reads the typed text in the interface language's notation.
        if (number->isChanged())
            model->setData(index, number->text(), Qt::EditRole);
        // Returns for unchanged text too; going on to the base class would write the text to the
        // model after all.
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

const QColor FocusCellDelegate::focusedCell(126, 181, 237);
const QColor FocusCellDelegate::focusedRow(225, 225, 225);

FocusCellDelegate::FocusCellDelegate(QObject *parent, const QString &itemName)
    : QStyledItemDelegate(parent)
    , m_item(itemName)
{
}

// With the grid focused only the current cell is coloured and the rest of its row is not. Without
// focus the whole row is grey, the current cell included.
QColor FocusCellDelegate::background(bool cellFocused, bool rowFocused, bool gridHasFocus)
{
    if (gridHasFocus)
        return cellFocused ? focusedCell : QColor();
    return rowFocused ? focusedRow : QColor();
}

void FocusCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    // An open cell editor is a descendant of the grid and holds the focus itself, so the grid
    // still counts as focused while a cell is edited.
    const bool gridFocus = view && (view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    const QColor colour = background(current == index, current.isValid() && current.row() == index.row(), gridFocus);
    // Cleared so that the style does not draw its own selection and focus marks over the chosen
    // colours.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (colour.isValid()) {
        opt.backgroundBrush = colour;
        opt.palette.setColor(QPalette::Text, Qt::black);
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

void FocusCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Looked up each time instead of being kept, so a change by setMoneyDecimals shows at the next
    // painting. An unknown or empty name leaves the base class's text.
    const EditorItem *item = findEditorItem(m_item);
    if (!item)
        return;
    // The typed value, since the display text is already written in the model's own notation.
    option->text = formatValue(*item, index.data(Qt::EditRole));
    option->displayAlignment = item->alignment;
}

ChoiceDelegate::ChoiceDelegate(const QList<Choice> &choices, QObject *parent)
    : FocusCellDelegate(parent)
    , m_choices(choices)
{
}

// Values match as variants or by their text, so a stored 1 finds a choice "1". The isValid test
// keeps a missing value from matching a choice whose text form is empty. The first match wins.
QString ChoiceDelegate::textFor(const QVariant &value) const
{
    for (const Choice &c : m_choices)
        if (c.value == value || (value.isValid() && c.value.toString() == value.toString()))
            return c.text;
    return value.toString();
}

void ChoiceDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    FocusCellDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::EditRole);
    option->text = textFor(value);
    for (const Choice &c : m_choices)
        if (c.colour.isValid() && c.value.toString() == value.toString()) {
            QPixmap swatch(12, 12);
            swatch.fill(c.colour);
            option->icon = QIcon(swatch);
            // Without this flag the style would neither reserve room for the icon nor draw it.
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
}

QWidget *ChoiceDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    for (const Choice &c : m_choices) {
        QIcon icon;
        if (c.colour.isValid()) {
            QPixmap swatch(12, 12);
            swatch.fill(c.colour);
            icon = QIcon(swatch);
        }
        // The value travels as item data: setEditorData compares it with the stored one and
        // setModelData writes it back, while the text is only shown.
        combo->addItem(icon, c.text, c.value);
    }
    // Chosen values are posted at once.
    connect(combo, &QComboBox::activated, this, [this, combo] { emit const_cast<ChoiceDelegate *>(this)->commitData(combo); });
    return combo;
}

void ChoiceDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    const QVariant value = index.data(Qt::EditRole);
    int at = -1;
    for (int i = 0; i < combo->count() && at < 0; ++i)
        if (combo->itemData(i).toString() == value.toString())
            at = i;
    // Stays at -1 for a value that is not among the choices. setCurrentIndex does not emit
    // activated, so filling the editor posts nothing.
    combo->setCurrentIndex(at);
}

void ChoiceDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const auto *combo = static_cast<QComboBox *>(editor);
    // With nothing chosen the model is left alone, so a stored value outside the choices is not
    // overwritten.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentData(), Qt::EditRole);
}

// The lowest byte of the value is red, so "FF8000,Orange" gives 255 + 128 × 256 = 33023 and the
// colour (255, 128, 0). Only the first comma separates, so a description may contain more, and
// trimming also removes a carriage return at the line's end.
QList<ChoiceDelegate::Choice> colourChoices(const QString &lines)
{
    QList<ChoiceDelegate::Choice> choices;
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        const std::optional<int> colour = HexToTColor(line.section(QLatin1Char(','), 0, 0).trimmed());
        if (colour)
            choices.append({*colour, line.section(QLatin1Char(','), 1).trimmed(),
                            QColor(*colour & 0xFF, (*colour >> 8) & 0xFF, (*colour >> 16) & 0xFF)});
    }
    return choices;
}

void qDegrade(QPainter &painter, const QRect &rect, const QColor &from, const QColor &to)
{
    const int width = rect.width();
    // Also keeps the division by the width below from being by zero.
    if (width <= 0)
        return;
    // The end colour is approached but not reached: from 0 to 100 over four pixels the channel
    // takes 0, 25, 50 and 75.
    const auto channel = [width](int a, int b, int x) { return a + int(std::lround(double(x) * (b - a) / width)); };
    for (int x = 0; x < width; ++x) {
        // The painter keeps the last pen set here, so a caller that draws on afterwards has to set
        // its own.
        painter.setPen(QColor(channel(from.red(), to.red(), x), channel(from.green(), to.green(), x),
                              channel(from.blue(), to.blue(), x)));
        painter.drawLine(rect.left() + x, rect.top(), rect.left() + x, rect.bottom());
    }
}

bool qBlob2Canvas(const QVariant &blob, QLabel *img)
{
    const QByteArray data = blob.toByteArray();
    if (!img || blob.isNull() || data.isEmpty())
        return false;
    QPixmap picture;
    // The image format is recognised from the data itself. On failure the old picture is cleared,
    // but the label's visibility does not change.
    if (!picture.loadFromData(data)) {
        img->clear();
        return false;
    }
    img->setPixmap(picture);
    img->setVisible(true);
    return true;
}

} // namespace qv::forms
