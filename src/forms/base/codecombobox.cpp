/*
 * Ties a combo box to a field's code: picking an entry writes its code to the field, and showValue
 * reads the field back into the box, so the field decides what is shown.
 */
#include "forms/base/codecombobox.h"

#include "platform/data/dataset.h"

#include <QCompleter>
#include <QLineEdit>

namespace qv::forms {

CodeComboBox::CodeComboBox(const QList<std::pair<QString, QString>> &choices, QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    for (const auto &[code, text] : choices)
        addItem(text, code);
    connect(this, &QComboBox::activated, this, [this](int index) { writeValue(itemData(index)); });
}

void CodeComboBox::setTypingFilters(bool on)
{
    setEditable(on);
    if (!on)
        return;
    setInsertPolicy(QComboBox::NoInsert);
    completer()->setFilterMode(Qt::MatchContains);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &CodeComboBox::takeTypedText);
}

void CodeComboBox::takeTypedText()
{
    // MatchFixedString ignores case here, so "madrid" typed by hand finds a choice shown as
    // "Madrid".
    const int index = findText(currentText(), Qt::MatchFixedString);
    if (currentText().isEmpty())
        writeValue(QVariant());
    else if (index >= 0 && itemData(index) != (field() ? field()->value() : QVariant()))
        writeValue(itemData(index));
    // Runs whether or not something was written, so a text matching no choice gives way to the
    // field's own value.
    showValue();
}

void CodeComboBox::showValue()
{
    const qv::data::Field *f = field();
    const QSignalBlocker blocker(this);
    setCurrentIndex(f && !f->isNull() ? findData(f->asString()) : -1);
    if (isEditable() && currentIndex() < 0)
        setEditText(QString());
}

} // namespace qv::forms
