/*
 * Offers the rows of a list dataset as choices for one bound field, with the display field as item
 * text and the key field as item data. A change in the list rebuilds the items and then shows the
 * field's value again. A pick goes through choose() to the field, while typed text is first
 * resolved by takeTypedText(). m_reloading keeps the list's own signals from starting another
 * rebuild.
 */
#include "forms/dblookupcombo.h"

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

#include <QCompleter>
#include <QLineEdit>

namespace qv::forms {

DBLookupCombo::DBLookupCombo(QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    setEditable(true);
    // Pressing Enter must not add the typed text as an item, since the items mirror the list.
    setInsertPolicy(QComboBox::NoInsert);
    auto *completer = new QCompleter(model(), this);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    // activated fires for user choices only, so setCurrentIndex() in showValue() doesn't write
    // back to the field.
    connect(this, qOverload<int>(&QComboBox::activated), this, &DBLookupCombo::choose);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &DBLookupCombo::takeTypedText);
}

void DBLookupCombo::setLookup(qv::data::DataSet *list, const QString &keyField, const QString &displayField)
{
    m_list = list;
    m_keyField = keyField;
    m_displayField = displayField;
    delete m_listSource;
    m_listSource = new qv::data::DataSource(this);
    // Named, so that a list binding its editor's sources by name never takes this one for its own.
    m_listSource->setObjectName(QStringLiteral("DataSourceLookup"));
    m_listSource->setDataSet(list);
    // A re-read of the list (open, refresh, a master's move) changes the offered rows.
    connect(m_listSource, &qv::data::DataSource::dataChange, this, [this](qv::data::Field *f) {
        // A named field is a change within one record, not a re-read. The flag also skips the
        // signals of moveLookupToValue(), which moves the list without changing its rows.
        if (!f && !m_reloading)
            reloadItems();
    });
    reloadItems();
}

QVariant DBLookupCombo::rowValue(int row, const QString &fieldName) const
{
    const qv::data::Field *f = m_list ? m_list->findField(fieldName) : nullptr;
    if (!f)
        return {};
    // Reading the row set directly leaves the list's current record where it is. The row must
    // exist, as it does in the loop of reloadItems().
    return m_list->rowSet().rows.at(size_t(row))->values.value(f->index());
}

void DBLookupCombo::reloadItems()
{
    m_reloading = true;
    const QSignalBlocker blocker(this);
    clear();
    if (m_list && m_list->isActive())
        for (int row = 0; row < int(m_list->rowSet().rows.size()); ++row)
            addItem(rowValue(row, m_displayField).toString(), rowValue(row, m_keyField));
    m_reloading = false;
    showValue();
}

void DBLookupCombo::showValue()
{
    const qv::data::Field *f = field();
    const QSignalBlocker blocker(this);
    if (!f || f->isNull()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    // The match compares keys as text and ignores case, so a stored 7 finds the key "7".
    const int index = findData(f->value(), Qt::UserRole, Qt::MatchFixedString);
    if (index >= 0) {
        setCurrentIndex(index);
    } else {
        // A value no longer in the look-up (renamed, deleted) is still shown as stored.
        setCurrentIndex(-1);
        setEditText(f->asString());
    }
}

void DBLookupCombo::choose(int index)
{
    if (index < 0)
        return;
    // The write comes first because moveLookupToValue() reads the key back from the field.
    writeValue(itemData(index));
    if (m_movesLookup)
        moveLookupToValue();
}

void DBLookupCombo::takeTypedText()
{
    const qv::data::Field *f = field();
    // editingFinished also fires on leaving the box, so unchanged text must not cause a write. The
    // item text is compared too, since it can differ from the stored key, as with key 7 shown as
    // "Oslo".
    if (!f || currentText() == f->asString() || currentText() == itemText(currentIndex()))
        return;
    const int index = findText(currentText(), Qt::MatchFixedString);
    if (index >= 0) {
        // Typing "oslo" selects the item "Oslo". setCurrentIndex() doesn't emit activated, so
        // choose() is called directly.
        setCurrentIndex(index);
        choose(index);
    } else if (currentText().isEmpty()) {
        // Emptied text stores null. Testing this before the name case keeps an empty string from
        // being stored as a name.
        writeValue(QVariant());
    } else if (m_keyField.compare(m_displayField, Qt::CaseInsensitive) == 0) {
        // Pickers that store the name itself take a name the look-up does not hold.
        writeValue(currentText());
    } else {
        // The text has no key to store, so the box returns to the field's value.
        showValue();
    }
}

void DBLookupCombo::setFieldValue(const QVariant &value)
{
    writeValue(value);
    showValue();
}

void DBLookupCombo::moveLookupToValue()
{
    const qv::data::Field *f = field();
    if (!m_list || !m_list->isActive() || !f || f->isNull())
        return;
    m_reloading = true;
    m_list->locate(m_keyField, {f->value()}, true);
    m_reloading = false;
}

} // namespace qv::forms
