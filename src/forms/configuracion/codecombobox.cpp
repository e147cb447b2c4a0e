/*
 * Lists choices by their text and writes the code of the one picked to the bound field; a null or
 * unknown code shows as no choice.
 */
#include "forms/configuracion/codecombobox.h"

#include "platform/data/dataset.h"

namespace qv::configuracion {

CodeComboBox::CodeComboBox(const QList<std::pair<QString, QString>> &choices, QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    for (const auto &[code, text] : choices)
        addItem(text, code);
    // activated comes from the user's choice, so showValue() does not write back.
    connect(this, &QComboBox::activated, this, [this](int index) { writeValue(itemData(index)); });
}

void CodeComboBox::showValue()
{
    const qv::data::Field *f = field();
    setCurrentIndex(f && !f->isNull() ? findData(f->asString()) : -1);
}

} // namespace qv::configuracion
