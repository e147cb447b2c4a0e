/*
 * Asks for one date and closes with OK only when that date is acceptable. The constructor builds
 * the window and reads the server's date, which serves both as the proposed text and as the upper
 * limit. date() is the single place that parses and checks the text; leaving the edit and pressing
 * "Facturar" both rely on it, and a caller can read the result from it after the dialog is
 * accepted.
 */
#include "documents/tformgenerararchivos.h"

#include "core/applicationinput.h"
#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/commandicons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using qv::forms::dm;

// Without a parent the dialog belongs to the main window.
TFormGenerarArchivos::TFormGenerarArchivos(QWidget *parent)
    : QDialog(parent ? parent : qv::forms::mainWindow())
{
    setObjectName(QStringLiteral("FormGenerarArchivos"));
    setWindowTitle(QStringLiteral("Traspaso de documentos"));
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("¿Desea facturar el presupuesto seleccionado?"), this));
    auto *form = new QFormLayout;
    DateEditFO = new QLineEdit(this);
    DateEditFO->setObjectName(QStringLiteral("DateEditFO"));
    DateEditFO->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    form->addRow(QStringLiteral("Facturar con fecha operación:"), DateEditFO);
    box->addLayout(form);
    auto *buttons = new QHBoxLayout;
    ButtonAceptar = new QPushButton(QStringLiteral("Facturar"), this);
    ButtonAceptar->setObjectName(QStringLiteral("ButtonAceptar"));
    qv::ui::setButtonPicture(ButtonAceptar, qv::ui::ButtonPicture::Aceptar);
    ButtonCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    ButtonCancelar->setObjectName(QStringLiteral("ButtonCancelar"));
    qv::ui::setButtonPicture(ButtonCancelar, qv::ui::ButtonPicture::Cancelar);
    // Enter answers the dialog's one question from the date box too.
    ButtonAceptar->setDefault(true);
    setProperty(qv::core::ApplicationInput::EnterPressesDefault, true);
    buttons->addStretch(1);
    buttons->addWidget(ButtonAceptar);
    buttons->addWidget(ButtonCancelar);
    box->addLayout(buttons);
    connect(ButtonAceptar, &QPushButton::clicked, this, &TFormGenerarArchivos::ButtonAceptarClick);
    connect(ButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // An invalid entry becomes empty as the user leaves the edit.
    connect(DateEditFO, &QLineEdit::editingFinished, this, [this] {
        if (!date().isValid())
            DateEditFO->clear();
    });
    // If the server's date cannot be read, the message is shown and the dialog still opens, with
    // an empty edit and an invalid maxDate. date() then applies no upper limit.
    try {
        maxDate = dm().GetServerDate().date();
        // The usual operation date is the day of the invoice: the user changes it only when it differs.
        DateEditFO->setText(maxDate.toString(QStringLiteral("dd/MM/yyyy")));
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    dm().SetMainConfig(this, true);
}

QDate TFormGenerarArchivos::date() const
{
    // The short pattern takes days and months with or without a leading zero, so the padded text
    // set by the constructor and a typed 5/3/2024 are both read.
    const QDate d = QDate::fromString(DateEditFO->text().trimmed(), QStringLiteral("d/M/yyyy"));
    // The limit itself is accepted: with maxDate 10/03/2024, 10/03/2024 passes and 11/03/2024
    // gives an invalid date.
    if (!d.isValid() || (maxDate.isValid() && d > maxDate))
        return {};
    return d;
}

void TFormGenerarArchivos::ButtonAceptarClick()
{
    // A refused date empties the edit and leaves the dialog open for another try.
    if (!date().isValid()) {
        DateEditFO->clear();
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Indique la fecha de operación con la que desea facturar")));
        return;
    }
    // tag starts at 0, and then a valid date leaves the dialog open; whoever opens it has to set 1
    // beforehand.
    if (tag == 1)
        accept();
}
