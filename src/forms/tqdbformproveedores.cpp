/*
 * Adds the supplier's billing fields to the shared party editor. They go into groupFacturacion,
 * which the base has made by then, and addTrailingPages() comes last so its pages follow.
 */
#include "forms/tqdbformproveedores.h"

#include "forms/editorkit.h"

TQDBFormProveedores::TQDBFormProveedores(QWidget *owner)
    : TFormTerceros(owner, QStringLiteral("ID_PROVEEDORES"), false)
{
    setObjectName(QStringLiteral("QDBFormProveedores"));
    qv::forms::addCheck(*this, QStringLiteral("SinIVA"), QStringLiteral("Facturar sin IVA"), groupFacturacion);
    qv::forms::addCheck(*this, QStringLiteral("ConIRPF"), QStringLiteral("Aplicar IRPF:"), groupFacturacion);
    qv::forms::addEdit(*this, QStringLiteral("IRPF"), QStringLiteral("IRPF:"), groupFacturacion);
    addTrailingPages();
}
