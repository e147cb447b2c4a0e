/*
 * Asks for a percentage and, once the user confirms, hands it to ActualizarPrecios, which does the
 * price change. The spin box enforces the limits, so the click handler passes its value on
 * unchecked. Only a finished update closes the dialog as accepted.
 */
#include "forms/tformactualizarprecios.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/productprices.h"
#include "platform/data/databaseerror.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

TFormActualizarPrecios::TFormActualizarPrecios(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormActualizarPrecios"));
    setWindowTitle(QStringLiteral("Actualizar precios"));
    cxCalcEditMargen = new QDoubleSpinBox(this);
    cxCalcEditMargen->setObjectName(QStringLiteral("cxCalcEditMargen"));
    // Spanish locale makes the comma the decimal sign, so a margin of two and a half percent is
    // shown as 2,50 %.
    cxCalcEditMargen->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    cxCalcEditMargen->setDecimals(2);
    // Below −100 % a price would turn negative.
    cxCalcEditMargen->setRange(-100.0, 100000.0);
    cxCalcEditMargen->setSuffix(QStringLiteral(" %"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nuevo margen:"), cxCalcEditMargen);
    form->addRow(QString(), new QLabel(QStringLiteral("(número negativo reduce el precio)."), this));
    QHBoxLayout *buttons = qv::forms::buttonRow(
        *this, {{QStringLiteral("ButtonActualizar"), QStringLiteral("&Actualizar")}, {QStringLiteral("ButtonCancelar"), QStringLiteral("Cancelar")}});
    connect(findChild<QPushButton *>(QStringLiteral("ButtonActualizar")), &QPushButton::clicked, this, &TFormActualizarPrecios::ButtonActualizarClick);
    connect(findChild<QPushButton *>(QStringLiteral("ButtonCancelar")), &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    qv::forms::dm().SetMainConfig(this, true);
}

// The margin is passed as a percentage and not as a factor: 5 stands for five percent more, −5 for
// five percent less. Answering no to the question returns before anything is touched.
void TFormActualizarPrecios::ButtonActualizarClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString question = dm.qLocalize(QStringLiteral(
        "Esta herramienta aumenta o disminuye el precio de los productos. ¿Está seguro que desea continuar?. "));
    if (!qv::forms::confirmed(this, windowTitle(), question))
        return;
    try {
        qv::forms::ActualizarPrecios(dm, cxCalcEditMargen->value());
    } catch (const qv::data::DatabaseError &e) {
        // The dialog stays open after a database error, with the margin still in the box for
        // another try.
        dm.qShowMessage(e.message());
        return;
    }
    accept();
}
