/*
 * Lists the quotes and turns the focused one into a sales invoice. The transfer checks that the
 * quote is not yet invoiced, asks for the operation date, validates the stored quote and only then
 * has the invoice written. Once it exists, the list is refreshed, the transfer is logged, the user
 * is told the new number and the tax register's sending is called. An error before or during the
 * writing ends the command with a message, and none of those later steps run.
 */
#include "documents/tqdbformlistpresupuestos.h"

#include "core/datamodulemain.h"
#include "documents/tformpresupuestos.h"
#include "forms/base/formhelpers.h"
#include "documents/documentrules.h"
#include "documents/documentvalidation.h"
#include "documents/quotetransfer.h"
#include "documents/tformgenerararchivos.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QTableView>
#include <QToolBar>

TQDBFormListPresupuestos::TQDBFormListPresupuestos(QWidget *parent)
    : TQDBFormListFacturacion(parent)
{
    setObjectName(QStringLiteral("TQDBFormListPresupuestos"));
    setWindowTitle(QStringLiteral("Presupuestos"));
    setDocumentTable(QStringLiteral("PRESUPUESTOS"));
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("presupuesto"));
    sActionNameCaller = QStringLiteral("ActionListPresupuestos");
    sDocID = QStringLiteral("PV1");
    sSerie = QStringLiteral("P");
    sInformeBase = QStringLiteral("10.fr3");
    ActionGenerar = new QAction(qv::ui::commandIcon(QStringLiteral("go-jump")), QStringLiteral("Traspasar"), this);
    ActionGenerar->setObjectName(QStringLiteral("ActionGenerar"));
    connect(ActionGenerar, &QAction::triggered, this, [this] { ActionGenerarExecute(); });
    addAction(ActionGenerar);
    dxBarManager1Bar1->addSeparator();
    dxBarManager1Bar1->addAction(ActionGenerar);
    const auto update = [this] { ActionGenerarUpdate(); };
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, update);
    connect(cxGrid1ServerModeTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, update);
    ActionGenerarUpdate();
    pFormEdit = new TFormPresupuestos(this);
    SetDataSources();
}

// Offers the transfer only with an open, filled list whose focused quote is not marked as
// Traspasado.
void TQDBFormListPresupuestos::ActionGenerarUpdate()
{
    const bool rows = dxServerModeFireDACDataSource1->isOpen() && dxServerModeFireDACDataSource1->rowCount() > 0;
    ActionGenerar->setEnabled(rows && !qGetCurrentValue(QStringLiteral("Traspasado")).toBool());
}

void TQDBFormListPresupuestos::ActionGenerarExecute()
{
    using qv::forms::dm;
    const QString k = qGetCurrentValue(sClave).toString();
    if (k.isEmpty())
        return;
    // Declared outside the try block because the steps after it need the invoice number it
    // receives.
    qv::documents::QuoteTransfer transfer;
    transfer.quote = k;
    try {
        // Asks the database and not the grid, whose rows may have been loaded before another user
        // transferred the quote.
        if (qv::documents::quoteInvoiced(*dm().Connection, k)) {
            qv::ui::Dialogs::information(this, dm().sSoftware, dm().qLocalize(QStringLiteral("Este presupuesto ya ha sido traspasado.")));
            return;
        }
        TFormGenerarArchivos dialog;
        dialog.tag = 1;
        // Cancelling the dialog leaves everything as it was, since nothing has been written yet.
        if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
            return;
        transfer.operationDate = dialog.date();
        // The invoice keeps the sub-series of its quote: the part found in the key after the base
        // "P" is put behind "F", so a result of "A" gives the series "FA".
        const QString serie = qv::documents::serieOfKey(
            k, qv::documents::seriesLines(dm().ConfigValue(QStringLiteral("Series")).toString()), {QStringLiteral("P")});
        // The issue date comes from the server, so a wrong clock on this computer does not affect
        // it; the user chooses only the operation date.
        transfer.issueDate = dm().GetServerDate();
        // The number is taken inside the transaction that writes the invoice.
        transfer.series = QStringLiteral("F") + serie;
        // Placed inside the try block so that a failing query in the validation is reported by the
        // same handler. validQuote() has already shown its own message when it returns false.
        if (!validQuote(k))
            return;
        transfer.invoice = qv::documents::transferQuote(*dm().Connection, dm().qVeriFactu.get(), transfer);
    } catch (const std::exception &e) {
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error al generar la factura del presupuesto ")) + k
                          + QStringLiteral(": ") + TDataModuleMain::ErrorMessage(e));
        return;
    }
    // Reloads the list so that it shows the quote's state after the transfer.
    ActionRefrescarExecute();
    auditTransfer(transfer.invoice);
    dm().qShowMessage(dm().qLocalize(QStringLiteral("Se ha creado la factura")) + u' ' + transfer.invoice + u'.');
    dm().qVeriFactuEnviar(false);
}

// Reads header and lines again from the database, so the check covers what is stored and not what
// the grid shows. An empty result means valid; any other text is shown with the quote's key.
// Database errors pass to the caller.
bool TQDBFormListPresupuestos::validQuote(const QString &k)
{
    using qv::forms::dm;
    qv::data::Query quote(dm().Connection);
    quote.setSQL(QStringLiteral("SELECT * FROM PRESUPUESTOS WHERE ID_PRESUPUESTOS = :k"));
    quote.setParam(QStringLiteral("k"), k);
    quote.open();
    qv::data::Query lines(dm().Connection);
    lines.setSQL(QStringLiteral("SELECT * FROM PRESUPUESTOS_DATOS WHERE ID_PRESUPUESTOS = :k ORDER BY Posicion"));
    lines.setParam(QStringLiteral("k"), k);
    lines.open();
    // Warnings stop a transfer too: the invoice is issued at once, with nobody to read them first.
    const QString result = qv::documents::ValidarDocumento(quote, lines);
    if (result.isEmpty())
        return true;
    dm().qShowMessage(dm().qLocalize(QStringLiteral("Error de validación en el presupuesto ")) + k + QStringLiteral(". ")
                      + result);
    return false;
}

// Logs the invoice from its stored rows, read back after the transfer. A database error here is
// caught and shown on its own: the invoice already exists, and the caller must still announce its
// number and go on to the register.
void TQDBFormListPresupuestos::auditTransfer(const QString &invoice)
{
    using qv::forms::dm;
    try {
        qv::data::Query header(dm().Connection);
        header.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :n"));
        header.setParam(QStringLiteral("n"), invoice);
        header.open();
        qv::data::Query lines(dm().Connection);
        lines.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS WHERE ID_INGRESOS = :n ORDER BY Posicion"));
        lines.setParam(QStringLiteral("n"), invoice);
        lines.open();
        dm().SaveLog(QStringLiteral("Traspasar documentos"), QStringLiteral("Crear Factura de venta"), &header, &lines);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}
