/*
 * Keeps a masked line edit and a secret column in step: showValue() decrypts the column into the
 * editor, and each edit by the user goes through storeSecret(), which encrypts it before the row
 * is touched.
 */
#include "forms/configuracion/secretedit.h"

#include "core/datamodulemain.h"
#include "core/services/protectedsecret.h"
#include "forms/base/formhelpers.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/i18n/translate.h"

namespace qv::configuracion {

SecretEdit::SecretEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // textEdited, unlike textChanged, is not sent for setText(), so showing a secret does not
    // store it again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { storeSecret(text); });
}

void SecretEdit::setColumn(qv::data::DataSource *source, const QString &column)
{
    m_source = source;
    m_column = column;
    showValue();
}

void SecretEdit::showValue()
{
    const qv::data::DataSet *row = m_source ? m_source->dataSet() : nullptr;
    const qv::data::Field *f = row && row->isActive() ? row->findField(m_column) : nullptr;
    QString clear;
    if (f && !f->isNull()) {
        // A value this installation cannot open shows as empty: never its stored form.
        if (const std::optional<QString> opened = UnprotectSecret(f->asString()))
            clear = *opened;
    }
    // An equal text is left alone, because setText() would move the cursor to the end.
    if (clear != text())
        setText(clear);
}

bool SecretEdit::storeSecret(const QString &clearText)
{
    qv::data::DataSet *row = m_source ? m_source->dataSet() : nullptr;
    if (!row || !row->findField(m_column))
        return false;
    // Stays a null value when the text is empty, so clearing the editor clears the column.
    QVariant stored;
    if (!clearText.isEmpty()) {
        bool ok = false;
        stored = ProtectTypedSecret(clearText, &ok);
        if (!ok) {
            qv::forms::dm().qShowMessage(
                qv::i18n::tr("No se ha podido proteger el valor de %1; no se ha guardado.").arg(m_column));
            return false;
        }
    }
    // Reached once the value is protected, so a failure above leaves the row unedited with its old
    // secret.
    m_source->edit();
    row->setValue(m_column, stored);
    return true;
}

void SecretEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    emit clicked();
}

} // namespace qv::configuracion
