#include "documents/tqdbformlistpresupuestos.h"

#include "core/datamodulemain.h"
#include "documents/tformpresupuestos.h"
#include "forms/base/formhelpers.h"
#include "platform/data/pagedtablemodel.h"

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
    ActionGenerar = new QAction(QStringLiteral("Traspasar"), this);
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

void TQDBFormListPresupuestos::ActionGenerarUpdate()
{
    const bool rows = dxServerModeFireDACDataSource1->isOpen() && dxServerModeFireDACDataSource1->rowCount() > 0;
    ActionGenerar->setEnabled(rows && !qGetCurrentValue(QStringLiteral("Traspasado")).toBool());
}

void TQDBFormListPresupuestos::ActionGenerarExecute()
{
    qv::forms::dm().reportNotAvailable(ActionGenerar->text());
}
