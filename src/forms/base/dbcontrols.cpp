/*
 * Ties Qt widgets to one field of a data source's current dataset. Changes reported by the source
 * reach showValue, which loads the widget. The user's edits go the other way, through writeValue
 * or DBEdit's handler on leaving the box, which put the source in edit state before setting the
 * field. The field is looked up afresh on each use, so no pointer to it is kept.
 */
#include "forms/base/dbcontrols.h"

#include "forms/base/columnpresentation.h"
#include "forms/base/editoritems.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"

namespace qv::forms {

void DataBinding::setBinding(qv::data::DataSource *source, const QString &fieldName)
{
    // Without this, a control bound a second time would still be refreshed by its former source.
    QObject::disconnect(m_changed);
    m_source = source;
    m_fieldName = fieldName;
    if (source)
        m_changed = QObject::connect(source, &qv::data::DataSource::dataChange, m_self, [this](qv::data::Field *f) {
            // A null field stands for a change not limited to one field. While writeValue runs,
            // the echo of its own write is ignored, so the text is not reloaded under the user's
            // cursor.
            if (!m_writing && (!f || f == field()))
                showValue();
        });
    showValue();
}

qv::data::Field *DataBinding::field() const
{
    if (!m_source || !m_source->dataSet() || !m_source->dataSet()->isActive())
        return nullptr;
    return m_source->dataSet()->findField(m_fieldName);
}

void DataBinding::writeValue(const QVariant &value)
{
    qv::data::Field *f = field();
    if (!f)
        return;
    m_writing = true;
    try {
        m_source->edit();
        f->setValue(value);
    } catch (const qv::data::DatabaseError &) {
        // The dataset refuses the edit (read-only, browsing without auto-edit): the control
        // shows the stored value again.
        m_writing = false;
        showValue();
        return;
    }
    m_writing = false;
}

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent)
    , DataBinding(this)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        qv::data::Field *f = field();
        if (!f)
            return;
        // Text is stored at each keystroke, and an emptied box stores null, not an empty string.
        // Other types react here only to being emptied.
        if (f->dataType() == qv::data::FieldType::String || f->dataType() == qv::data::FieldType::Memo)
            writeValue(text.isEmpty() ? QVariant() : QVariant(text));
        else if (text.isEmpty())
            writeValue(QVariant());
    });
    // Numbers and dates are taken when the user leaves the box, so half-typed values are not parsed.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        qv::data::Field *f = field();
        // Text equal to the shown value returns early, so leaving an untouched box does not start
        // an edit.
        if (!f || f->dataType() == qv::data::FieldType::String || f->dataType() == qv::data::FieldType::Memo
            || text().isEmpty() || text() == shownText(*f))
            return;
        try {
            dataSource()->edit();
            if (isNumberType(f->dataType()))
                f->setValue(typedNumberValue(text()));
            else
                f->setAsString(text());
        } catch (const qv::data::DatabaseError &) {
            showValue();
        }
    });
}

QString DBEdit::shownText(const qv::data::Field &f)
{
    return cellText(f.fieldName(), f.dataType(), f.value());
}

void DBEdit::showValue()
{
    const qv::data::Field *f = field();
    setText(f ? shownText(*f) : QString());
}

DBCheckBox::DBCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , DataBinding(this)
{
    // Qt raises clicked for the user's action but not for setChecked, so showValue cannot write
    // back.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { writeValue(checked); });
}

void DBCheckBox::showValue()
{
    const qv::data::Field *f = field();
    setChecked(f && !f->isNull() && f->asBoolean());
}

} // namespace qv::forms
