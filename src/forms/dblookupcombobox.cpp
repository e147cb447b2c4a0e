/*
 * Fills a combo box from another dataset's rows and keeps its selection in step with the bound
 * field. Setting the source or reloading rebuilds the items and ends in showValue, while a user's
 * pick goes to the field through writeValue.
 */
#include "forms/dblookupcombobox.h"

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

namespace qv::forms {

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    setEditable(false);
    // activated fires only on a user's pick, so selections made by code never write to the field.
    // An empty key is stored as null.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant key = itemData(index);
        writeValue(key.toString().isEmpty() ? QVariant() : key);
    });
}

void DBLookupComboBox::setListSource(qv::data::DataSource *source, const QString &keyField, const QString &listField)
{
    m_list = source;
    m_keyField = keyField;
    m_listField = listField;
    reloadList();
}

void DBLookupComboBox::reloadList()
{
    const QSignalBlocker quiet(this);
    clear();
    qv::data::DataSet *rows = m_list ? m_list->dataSet() : nullptr;
    if (rows && rows->isActive()) {
        // The loop moves the dataset's own cursor, so its position is put back afterwards.
        const int at = rows->recNo();
        for (rows->first(); !rows->eof(); rows->next())
            addItem(rows->value(m_listField).toString(), rows->value(m_keyField).toString());
        rows->setRecNo(at);
    }
    showValue();
}

void DBLookupComboBox::showValue()
{
    const qv::data::Field *f = field();
    const QString key = f && !f->isNull() ? f->asString() : QString();
    const QSignalBlocker quiet(this);
    // Items hold their keys as strings, so the field is compared as a string too; findData gives
    // -1 for an unknown key.
    setCurrentIndex(key.isEmpty() ? -1 : findData(key));
}

} // namespace qv::forms
