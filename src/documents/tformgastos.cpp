/*
 * Turns the general document editor into the one for the GASTOS table. The constructor sets the
 * table and key column, then adds a box to the additional page with a captioned control for each
 * listed field, bound to the header data source of the base class. The expense type gets a combo
 * filled from the data module's concepts, and the other fields get plain edits.
 */
#include "documents/tformgastos.h"

#include "core/datamodulemain.h"
#include "forms/base/codecombobox.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "platform/ui/layoutcontrol.h"

#include <QStandardItemModel>

TFormGastos::TFormGastos(QWidget *owner)
    : TFormFacturacion(owner)
{
    setObjectName(QStringLiteral("FormGastos"));
    sTabla = QStringLiteral("GASTOS");
    sClave = QStringLiteral("ID_GASTOS");
    auto *group = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupComercial"), QStringLiteral("Comercial"),
                                            qv::ui::LayoutGroup::Kind::Box, additionalPage());
    // Each entry is a field name and its caption. The field name also forms the object names:
    // "Deducible" gives the edit DBEditDeducible inside the item LayoutDeducible.
    const QList<QStringList> fields = {{QStringLiteral("FacturaProveedor"), QStringLiteral("Factura:")},
                                       {QStringLiteral("Deducible"), QStringLiteral("Gasto deducible:")},
                                       {QStringLiteral("CuotaDeducible"), QStringLiteral("Cuota deducible:")},
                                       {QStringLiteral("ConceptoGasto"), QStringLiteral("Tipo de gasto:")},
                                       {QStringLiteral("FechaOperacion"), QStringLiteral("Fecha operación:")}};
    for (const QStringList &f : fields) {
        // Null is the mark for "no special control", which makes the block below build a plain
        // edit.
        QWidget *control = f.at(0) == QLatin1String("ConceptoGasto") ? expenseTypes() : nullptr;
        if (!control) {
            auto *edit = new qv::forms::DBEdit(this);
            edit->setObjectName(QStringLiteral("DBEdit") + f.at(0));
            edit->setBinding(DataSourceMaster, f.at(0));
            control = edit;
        }
        dxLayoutControl->addItem(QStringLiteral("Layout") + f.at(0), f.at(1), control, group);
    }
}

QWidget *TFormGastos::expenseTypes()
{
    const QStandardItemModel *concepts = qv::forms::dm().FDMemTableGastos();
    QList<std::pair<QString, QString>> choices;
    // Without a concepts model the loop is skipped and the combo is still created and bound, only
    // with no choices. Each row needs an item in columns 0 and 1, since both are dereferenced.
    for (int row = 0; concepts && row < concepts->rowCount(); ++row)
        choices.append({concepts->item(row, 0)->text(), concepts->item(row, 1)->text()});
    cxDBLookupComboBoxConceptoGasto = new qv::forms::CodeComboBox(choices, this);
    cxDBLookupComboBoxConceptoGasto->setObjectName(QStringLiteral("cxDBLookupComboBoxConceptoGasto"));
    cxDBLookupComboBoxConceptoGasto->setTypingFilters(true);
    cxDBLookupComboBoxConceptoGasto->setBinding(DataSourceMaster, QStringLiteral("ConceptoGasto"));
    return cxDBLookupComboBoxConceptoGasto;
}
