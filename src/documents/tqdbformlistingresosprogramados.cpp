/*
 * Configures the shared document list for scheduled invoices, with their own table, first code and
 * editor. Unlike the sales list, it sets no series or report here. The inherited commands for
 * printing and sending are hidden.
 */
#include "documents/tqdbformlistingresosprogramados.h"

#include "core/datamodulemain.h"
#include "documents/tformingresosprogramados.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"

#include <QAction>

TQDBFormListIngresosProgramados::TQDBFormListIngresosProgramados(QWidget *parent)
    : TQDBFormListFacturacion(parent)
{
    setObjectName(QStringLiteral("TQDBFormListIngresosProgramados"));
    setWindowTitle(QStringLiteral("Facturas automáticas"));
    setDocumentTable(QStringLiteral("INGRESOS_PROGRAMADOS"));
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("factura automática"));
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListIngresosProgramados");
    // Hiding is enough for the menus and toolbar, since the inherited actions themselves continue
    // to exist.
    for (QAction *a : {ActionImprimir, ActionEnviar, ActionPrintN})
        a->setVisible(false);
    pFormEdit = new TFormIngresosProgramados(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("Fecha"), QStringLiteral("Próxima fecha")},
                                         {QStringLiteral("DiaEmision"), QStringLiteral("Día")}});
}
