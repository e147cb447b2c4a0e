/*
 * Carries each edit of a plain-text box into the bound field and the field's value back into the
 * box, comparing both sides first so that equal text is not written again. An emptied box is
 * stored as null.
 */
#include "forms/dbmemo.h"

#include "platform/data/field.h"

namespace qv::forms {

DBMemo::DBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , DataBinding(this)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const qv::data::Field *f = field();
        const QString text = toPlainText();
        if (f && text != f->asString())
            writeValue(text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void DBMemo::showValue()
{
    const qv::data::Field *f = field();
    const QString text = f ? f->asString() : QString();
    // setPlainText resets the cursor and the undo history, so text that already matches is left
    // alone while the user types.
    if (text != toPlainText()) {
        const QSignalBlocker blocker(this);
        setPlainText(text);
    }
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit editingFinished();
}

} // namespace qv::forms
