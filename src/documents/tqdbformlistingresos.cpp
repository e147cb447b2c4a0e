/*
 * Runs the list of sales invoices, adding credit notes, corrective invoices, copy types and a
 * pictured state column to the shared document list. Model resets and row changes re-evaluate the
 * two correction commands, and a reset also relocates the state column. Both corrections go
 * through the inherited copy command, with flags and data of the original placed in the editor
 * beforehand. Printing and sending meet in one method, which picks the report and copy type and
 * then either previews the document or exports a PDF and mails it.
 */
#include "documents/tqdbformlistingresos.h"

#include "core/datamodulemain.h"
#include "documents/documentrules.h"
#include "documents/estadodelegate.h"
#include "documents/tformingresos.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "taxregister/tqverifactu.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using qv::forms::dm;

TQDBFormListIngresos::TQDBFormListIngresos(QWidget *parent)
    : TQDBFormListFacturacion(parent)
{
    setObjectName(QStringLiteral("TQDBFormListIngresos"));
    setWindowTitle(QStringLiteral("Facturas de venta"));
    setDocumentTable(QStringLiteral("INGRESOS"));
    sElemento = dm().qLocalize(QStringLiteral("factura de venta"));
    sActionNameCaller = QStringLiteral("ActionListIngresos");
    sDocID = QStringLiteral("FV1");
    sSerie = QStringLiteral("F");
    sInformeBase = QStringLiteral("2.fr3");
    ActionAbonar = new QAction(qv::ui::commandIcon(QStringLiteral("edit-undo")), QStringLiteral("Crear abono de la factura seleccionada"), this);
    ActionAbonar->setObjectName(QStringLiteral("ActionAbonar"));
    ActionRectificar = new QAction(qv::ui::commandIcon(QStringLiteral("document-revert")), QStringLiteral("Crear rectificativa de la factura seleccionada"), this);
    ActionRectificar->setObjectName(QStringLiteral("ActionRectificar"));
    connect(ActionAbonar, &QAction::triggered, this, [this] { ActionAbonarExecute(); });
    connect(ActionRectificar, &QAction::triggered, this, [this] { ActionRectificarExecute(); });
    addActions({ActionAbonar, ActionRectificar});
    addCopyMenus();
    // The two commands depend on the focused row as well as on there being rows at all, so both a
    // model reset and a move of the current row must trigger the check.
    const auto update = [this] { ActionAbonarUpdate(); };
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, update);
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, [this] { showEstadoAsImages(); });
    connect(cxGrid1ServerModeTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, update);
    connect(cxGrid1ServerModeTableView1, &QTableView::clicked, this,
            [this](const QModelIndex &index) { cxGrid1ServerModeTableView1CellClick(index); });
    // No signal has reached the new connections yet, so the initial state is set by hand.
    ActionAbonarUpdate();
    pFormEdit = new TFormIngresos(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("FechaOperacion"), QStringLiteral("Fecha operación")},
                                         {QStringLiteral("TipoRectificativa"), QStringLiteral("TR")}});
}

// Keeps the picture delegate on the column that currently holds Estado. If the field moves from
// column 4 to column 6, column 4 gets its default drawing back, column 6 receives the delegate and
// 6 is remembered for the next reset.
void TQDBFormListIngresos::showEstadoAsImages()
{
    // The columns follow the list's query, so the pictured column is found again on every reset.
    const QStringList fields = dxServerModeFireDACDataSource1->fieldNames();
    int column = -1;
    for (int i = 0; i < fields.size() && column < 0; ++i)
        if (fields.at(i).compare(QLatin1String("Estado"), Qt::CaseInsensitive) == 0)
            column = i;
    // Also covers a list that had no Estado column and still has none, as both values are then -1.
    if (column == m_estadoColumn)
        return;
    // Without this, whichever field now occupies the old position would be drawn as a state
    // picture.
    if (m_estadoColumn >= 0)
        cxGrid1ServerModeTableView1->setItemDelegateForColumn(m_estadoColumn, nullptr);
    if (column >= 0) {
        // Created once and reused on later resets. The view does not take ownership of a delegate,
        // so this list is its parent.
        if (!m_estadoDelegate)
            m_estadoDelegate = new EstadoDelegate(this);
        cxGrid1ServerModeTableView1->setItemDelegateForColumn(column, m_estadoDelegate);
    }
    m_estadoColumn = column;
}

void TQDBFormListIngresos::addCopyMenus()
{
    // "Crear" offers the credit note and the corrective invoice; "Imprimir" and "Enviar" the copies.
    auto *create = new QMenu(this);
    create->addActions({ActionAbonar, ActionRectificar});
    // widgetForAction() gives null for an action that is not on the toolbar; the menu is then
    // simply not attached.
    if (auto *button = qobject_cast<QToolButton *>(dxBarManager1Bar1->widgetForAction(DataSetInsert1))) {
        button->setMenu(create);
        // A click on the button itself still runs its own action; only the arrow beside it opens
        // the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    const auto copies = [this](QAction *owner, bool send) {
        auto *menu = new QMenu(this);
        for (const char *caption : {"Original", "Copia", "Duplicado"}) {
            const QString text = QString::fromLatin1(caption);
            QAction *entry = menu->addAction(owner->icon(), text);
            // The mode is part of the name, so the two menus stay distinguishable:
            // "dxBarButtonCopia" prints and "dxBarButtonEnviarCopia" sends.
            entry->setObjectName(QStringLiteral("dxBarButton") + (send ? QStringLiteral("Enviar") : QString()) + text);
            // The text and mode are captured by value because both locals are gone by the time the
            // entry is triggered.
            connect(entry, &QAction::triggered, this, [this, text, send] {
                dm().qShowAnimate(true);
                // The original travels as an empty type, the same value printFocused() and
                // sendFocused() pass; the other two captions are localized first.
                Imprimir(text == QLatin1String("Original") ? QString() : dm().qLocalize(text), send);
            });
        }
        if (auto *button = qobject_cast<QToolButton *>(dxBarManager1Bar1->widgetForAction(owner))) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    };
    copies(ActionImprimir, false);
    copies(ActionEnviar, true);
}

TFormIngresos *TQDBFormListIngresos::editor() const
{
    return qobject_cast<TFormIngresos *>(pFormEdit);
}

// Allows corrections only for an issued invoice: the model must be open and hold rows, and the
// focused key must not be a draft key.
void TQDBFormListIngresos::ActionAbonarUpdate()
{
    const bool rows = dxServerModeFireDACDataSource1->isOpen() && dxServerModeFireDACDataSource1->rowCount() > 0;
    const bool issued = rows && !qv::documents::isDraftKey(qGetCurrentValue(sClave).toString());
    ActionAbonar->setEnabled(issued);
    ActionRectificar->setEnabled(issued);
}

// Creates the credit note as a copy of the focused invoice. The original's key and date are handed
// to the editor before the copy starts.
void TQDBFormListIngresos::ActionAbonarExecute()
{
    TFormIngresos *form = editor();
    // The method is public and can be called without the action, so the enabled state is checked
    // here again.
    if (!form || !ActionAbonar->isEnabled())
        return;
    form->bAbonar = true;
    form->sDocumentoOriginal = qGetCurrentValue(sClave).toString();
    form->dFechaExpedicionOriginal = qGetCurrentValue(QStringLiteral("Fecha")).toDate();
    DataSetAction(QStringLiteral("COPY"));
    // The flag is up only during the DataSetAction() call, so a later plain copy does not start as
    // a credit note.
    form->bAbonar = false;
}

// Works like ActionAbonarExecute(), but with its own flag and with the operation date of the
// original as well.
void TQDBFormListIngresos::ActionRectificarExecute()
{
    TFormIngresos *form = editor();
    if (!form || !ActionRectificar->isEnabled())
        return;
    form->bRectificar = true;
    form->sDocumentoOriginal = qGetCurrentValue(sClave).toString();
    form->dFechaExpedicionOriginal = qGetCurrentValue(QStringLiteral("Fecha")).toDate();
    const QDate operation = qGetCurrentValue(QStringLiteral("FechaOperacion")).toDate();
    // An invoice without an operation date falls back to its issue date: issued on the 5th with
    // FechaOperacion empty, it passes on the 5th for both.
    form->dFechaOperacionOriginal = operation.isValid() ? operation : form->dFechaExpedicionOriginal;
    DataSetAction(QStringLiteral("COPY"));
    form->bRectificar = false;
}

// Serves both printing and sending of the focused invoice, and does nothing when no row gives a
// key. For sending, the recipient is resolved first, so no PDF is produced for a customer without
// an address.
void TQDBFormListIngresos::Imprimir(const QString &sTipo, bool bEnviar)
{
    const QString key = qGetCurrentValue(sClave).toString();
    if (key.isEmpty())
        return;
    const QString subject = dm().ConfigValue(QStringLiteral("EmailAsuntoFactura")).toString();
    const QString body = dm().ConfigValue(QStringLiteral("EmailCuerpoFactura")).toString();
    qv::data::Query party(dm().Connection);
    QString to;
    if (bEnviar) {
        try {
            // The row serves twice: it gives the e-mail address here, and later fills the
            // variables of subject and body, with the invoice key beside the customer's columns.
            party.setSQL(QStringLiteral("SELECT c.*, i.ID_INGRESOS FROM INGRESOS i INNER JOIN CLIENTES c "
                                        "ON c.ID_CLIENTES = i.ID_CLIENTES WHERE i.ID_INGRESOS = :clave"));
            party.setParam(QStringLiteral("clave"), key);
            party.open();
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(e.message());
            return;
        }
        // The inner join gives no row when the invoice has no matching customer. That case ends
        // like a blank address, with the name in the message taken from the list instead.
        to = party.isEmpty() ? QString() : party.fieldByName(QStringLiteral("Email")).asString();
        if (to.trimmed().isEmpty()) {
            const QString name = party.isEmpty() ? qGetCurrentValue(QStringLiteral("Nombre")).toString()
                                                 : party.value(QStringLiteral("Nombre")).toString();
            qv::ui::Dialogs::information(this, dm().sSoftware,
                                         name + dm().qLocalize(QStringLiteral(" no dispone de dirección de correo electrónico.")));
            return;
        }
    }
    const QString pdf = exportFileName(key);
    // A draft overrides the requested type: asking for "Copia" of a draft still marks it as
    // "Borrador".
    const QString tipo = qv::documents::isDraftKey(key) ? dm().qLocalize(QStringLiteral("Borrador")) : sTipo;
    // Corrective invoices have a report of their own; the others use the list's base report.
    const QString report = qGetCurrentValue(QStringLiteral("Rectificativa")).toBool() ? QStringLiteral("3.fr3") : sInformeBase;
    if (!bEnviar) {
        ImprimirDocumento(report, sTabla, linesTable(), sClave, key, tipo, QString(), QString());
        return;
    }
    // Mailing goes ahead only with a Ready result. The detail is shown only if filled, because an
    // empty one means the user has already been told the reason.
    if (const DocumentPdf document = ExportarDocumentoPDF(report, sTabla, linesTable(), sClave, key, tipo, pdf); !document) {
        if (!document.detail.isEmpty())
            dm().qShowMessage(document.detail);
        return;
    }
    // If the variables cannot be filled in, the configured text is sent as it stands.
    dm().SendEmail(to, dm().FillVars(party, subject).value_or(subject), dm().FillVars(party, body).value_or(body), pdf,
                   true);
}

// Reacts only to the Estado column, found by field name because column positions can change.
// Accepted invoices, a missing register object and an empty explanation all end without a message.
void TQDBFormListIngresos::cxGrid1ServerModeTableView1CellClick(const QModelIndex &index)
{
    if (!index.isValid()
        || dxServerModeFireDACDataSource1->fieldNames().value(index.column()).compare(QLatin1String("Estado"), Qt::CaseInsensitive) != 0)
        return;
    if (dxServerModeFireDACDataSource1->value(index.row(), QStringLiteral("Estado")).toString() == QLatin1String("Aceptada"))
        return;
    const TQVeriFactu *register_ = dm().qVeriFactu.get();
    if (!register_)
        return;
    try {
        const QString key = dxServerModeFireDACDataSource1->value(index.row(), sClave).toString();
        const QString text = register_->ObtenerInformacionError(key);
        if (!text.isEmpty())
            dm().qShowMessage(text);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}
