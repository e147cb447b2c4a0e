/*
 * Configures the shared document list for purchase invoices. The constructor only supplies values
 * and objects: the table, the number prefixes, the report and the editor, which the inherited list
 * code then works with. No method is overridden here.
 */
#include "documents/tqdbformlistgastos.h"

#include "core/datamodulemain.h"
#include "documents/tformgastos.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"

TQDBFormListGastos::TQDBFormListGastos(QWidget *parent)
    : TQDBFormListFacturacion(parent)
{
    setObjectName(QStringLiteral("TQDBFormListGastos"));
    setWindowTitle(QStringLiteral("Facturas de compra"));
    // This one name also fixes the key ID_GASTOS and the lines table GASTOS_DATOS, so the calls
    // below rely on it having run.
    setDocumentTable(QStringLiteral("GASTOS"));
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("factura de compra"));
    sActionNameCaller = QStringLiteral("ActionListGastos");
    sDocID = QStringLiteral("GC1");
    sSerie = QStringLiteral("G");
    sInformeBase = QStringLiteral("1.fr3");
    pFormEdit = new TFormGastos(this);
    // Called once the table and the editor are both in place.
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("FacturaProveedor"), QStringLiteral("Factura")},
                                         {QStringLiteral("FechaOperacion"), QStringLiteral("Fecha Operación")},
                                         {QStringLiteral("ConceptoGasto"), QStringLiteral("Tipo de gasto")},
                                         {QStringLiteral("Deducible"), QStringLiteral("Gasto deducible")},
                                         {QStringLiteral("CuotaDeducible"), QStringLiteral("Cuota deducible")}});
}
