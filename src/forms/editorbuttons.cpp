#include "forms/editorbuttons.h"

#include <QBoxLayout>
#include <QPushButton>

namespace qv::forms {

void addAceptarCancelar(QWidget *editor)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const auto &[name, caption] : {std::pair{"ButtonAceptar", "Aceptar"}, std::pair{"ButtonCancelar", "Cancelar"}}) {
        auto *button = new QPushButton(QString::fromUtf8(caption), editor);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefault(QLatin1String(name) == QLatin1String("ButtonAceptar"));
        buttons->addWidget(button);
    }
    static_cast<QBoxLayout *>(editor->layout())->addLayout(buttons);
}

} // namespace qv::forms
