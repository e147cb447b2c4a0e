/*
 * Lays out the two fields of a payment method on one page and lets the form close once the code is
 * filled.
 */
#include "forms/tqdbformformaspago.h"

#include "forms/editorkit.h"

TQDBFormFormasPago::TQDBFormFormasPago(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("QDBFormFormasPago"));
    qv::forms::addMasterSource(*this);
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    qv::forms::addEdit(*this, QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Código:"), page);
    qv::forms::addEdit(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre:"), page);
    qv::forms::addCloseButtons(*this);
}

// The base query is asked only when keyFieldsFilled accepts the code; otherwise canClose carries
// the refusal.
void TQDBFormFormasPago::FormCloseQuery(bool &canClose)
{
    if (qv::forms::keyFieldsFilled(*this, {QStringLiteral("ID_FORMAS_PAGO")}, canClose))
        TQDBForm::FormCloseQuery(canClose);
}
