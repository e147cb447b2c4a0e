/*
 * Sets up the shared document editor for the quotes table and its key, and adds one check box
 * bound to the Traspasado column.
 */
#include "documents/tformpresupuestos.h"

#include "forms/base/dbcontrols.h"
#include "platform/ui/layoutcontrol.h"

TFormPresupuestos::TFormPresupuestos(QWidget *owner)
    : TFormFacturacion(owner)
{
    setObjectName(QStringLiteral("FormPresupuestos"));
    sTabla = QStringLiteral("PRESUPUESTOS");
    sClave = QStringLiteral("ID_PRESUPUESTOS");
    auto *box = new qv::forms::DBCheckBox(this);
    box->setObjectName(QStringLiteral("DBCheckBoxTraspasado"));
    box->setText(QStringLiteral("Traspasado"));
    box->setBinding(DataSourceMaster, QStringLiteral("Traspasado"));
    // The box joins a group looked up by name, so the base constructor must have created it.
    dxLayoutControl->addItem(QStringLiteral("LayoutTraspasado"), QString(), box,
                             dxLayoutControl->group(QStringLiteral("dxLayoutGroupCondiciones")));
}
