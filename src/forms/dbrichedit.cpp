/*
 * Shows a field's RTF, or plain text in plain mode, and writes the whole content back on each
 * change of the text.
 */
#include "forms/dbrichedit.h"

#include "platform/data/field.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"

namespace qv::forms {

DBRichEdit::DBRichEdit(QWidget *parent)
    : QTextEdit(parent)
    , DataBinding(this)
{
    setTabChangesFocus(true);
    connect(this, &QTextEdit::textChanged, this, &DBRichEdit::storeText);
}

void DBRichEdit::setPlainMode(bool on)
{
    // The mode decides how the stored value is read, so it is set before showValue loads the text
    // again.
    m_plain = on;
    setAcceptRichText(!on);
    showValue();
}

void DBRichEdit::showValue()
{
    const qv::data::Field *f = field();
    const QString stored = f ? f->asString() : QString();
    // Loading emits textChanged; without the blocker storeText would write the field merely
    // because it was shown, and in plain mode would replace stored RTF with its text.
    const QSignalBlocker blocker(this);
    if (m_plain)
        setPlainText(qv::richtext::isRtf(stored) ? qv::richtext::plainTextFromRtf(stored) : stored);
    else
        qv::richtext::readRtf(stored, document());
}

void DBRichEdit::storeText()
{
    if (!field())
        return;
    if (m_plain) {
        const QString text = toPlainText();
        writeValue(text.isEmpty() ? QVariant() : QVariant(text));
    } else {
        writeValue(document()->isEmpty() ? QVariant() : QVariant(QString::fromLatin1(qv::richtext::writeRtf(*document()))));
    }
}

} // namespace qv::forms
