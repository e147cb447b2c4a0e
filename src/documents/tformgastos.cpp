#include "documents/tformgastos.h"

#include "forms/base/dbcontrols.h"
#include "platform/ui/layoutcontrol.h"

TFormGastos::TFormGastos(QWidget *owner)
    : TFormFacturacion(owner)
{
    setObjectName(QStringLiteral("FormGastos"));
    sTabla = QStringLiteral("GASTOS");
    sClave = QStringLiteral("ID_GASTOS");
    auto *group = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupComercial"), QStringLiteral("Comercial"),
                                            qv::ui::LayoutGroup::Kind::Box, additionalPage());
    const QList<QStringList> fields = {{QStringLiteral("FacturaProveedor"), QStringLiteral("Factura:")},
                                       {QStringLiteral("Deducible"), QStringLiteral("Gasto deducible:")},
                                       {QStringLiteral("CuotaDeducible"), QStringLiteral("Cuota deducible:")},
                                       {QStringLiteral("ConceptoGasto"), QStringLiteral("Tipo de gasto:")},
                                       {QStringLiteral("FechaOperacion"), QStringLiteral("Fecha operación:")}};
    for (const QStringList &f : fields) {
        auto *edit = new qv::forms::DBEdit(this);
        edit->setObjectName(QStringLiteral("DBEdit") + f.at(0));
        edit->setBinding(DataSourceMaster, f.at(0));
        dxLayoutControl->addItem(QStringLiteral("Layout") + f.at(0), f.at(1), edit, group);
    }
}
