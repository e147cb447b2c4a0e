/*
 * Turns the shared invoice editor into one for invoices that repeat by month. The constructor
 * points the base class at its own table and key, then adds a group bound to DataSourceMaster:
 * issue day, one box per month column and next date. FormShow and the button that ticks the months
 * write to the header dataset, not to the controls.
 */
#include "documents/tformingresosprogramados.h"

#include "core/datamodulemain.h"
#include "documents/documentrules.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/base/formhelpers.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/layoutcontrol.h"

#include <QLabel>
#include <QPushButton>

TFormIngresosProgramados::TFormIngresosProgramados(QWidget *owner)
    : TFormFacturacion(owner)
{
    setObjectName(QStringLiteral("FormIngresosProgramados"));
    // Both names are set after the base constructor has run, so that constructor cannot rely on
    // them.
    sTabla = QStringLiteral("INGRESOS_PROGRAMADOS");
    sClave = QStringLiteral("ID_INGRESOS_PROGRAMADOS");
    dxLayoutControl->setItemShown(QStringLiteral("LayoutFecha"), false);
    auto *group = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupPeriodicidad"), QStringLiteral("Periodicidad"),
                                            qv::ui::LayoutGroup::Kind::Box, additionalPage());
    auto *dayRow = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupDiaEmision"), QString(), qv::ui::LayoutGroup::Kind::Row, group);
    cxDBSpinEditDia = new qv::forms::DBSpinEdit(1, 31, this);
    cxDBSpinEditDia->setObjectName(QStringLiteral("cxDBSpinEditDia"));
    cxDBSpinEditDia->setBinding(DataSourceMaster, QStringLiteral("DiaEmision"));
    dxLayoutControl->addItem(QStringLiteral("LayoutDiaEmision"), QStringLiteral("Facturar el dia:"), cxDBSpinEditDia, dayRow);
    auto *eachMonth = new QLabel(QStringLiteral("de cada mes"), this);
    eachMonth->setObjectName(QStringLiteral("LabelDeCadaMes"));
    dxLayoutControl->addItem(QStringLiteral("LayoutDeCadaMes"), QString(), eachMonth, dayRow, qv::ui::CaptionPosition::Hidden);
    // Each name from monthColumns() serves as bound column, caption and suffix of the object
    // names, so renaming a column changes all of these together.
    for (const QString &month : qv::documents::monthColumns()) {
        auto *box = new qv::forms::DBCheckBox(this);
        box->setObjectName(QStringLiteral("DBCheckBox") + month);
        box->setText(month);
        box->setBinding(DataSourceMaster, month);
        dxLayoutControl->addItem(QStringLiteral("Layout") + month, QString(), box, group);
    }
    auto *all = new QPushButton(QStringLiteral("Todos los meses"), this);
    all->setObjectName(QStringLiteral("cxButton1"));
    connect(all, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    dxLayoutControl->addItem(QStringLiteral("LayoutTodos"), QString(), all, group);
    auto *next = new qv::forms::DBEdit(this);
    next->setObjectName(QStringLiteral("DBEditProximaFecha"));
    // Fecha holds the next issue date here, which is why the LayoutFecha item is hidden above.
    next->setBinding(DataSourceMaster, QStringLiteral("Fecha"));
    dxLayoutControl->addItem(QStringLiteral("LayoutProximaFecha"), QStringLiteral("Próxima factura:"), next, group);
}

// The base class goes first, so the values written here win. They are written only when Tag() is 1
// and there is a header: no date, day 1, no month ticked.
void TFormIngresosProgramados::FormShow()
{
    TFormFacturacion::FormShow();
    qv::data::DataSet *h = header();
    if (Tag() != 1 || !h)
        return;
    h->edit();
    h->setValue(QStringLiteral("Fecha"), QVariant());
    h->setValue(QStringLiteral("DiaEmision"), 1);
    for (const QString &month : qv::documents::monthColumns())
        h->setValue(month, false);
}

void TFormIngresosProgramados::cxButton1Click()
{
    qv::data::DataSet *h = header();
    // In view mode the record must stay untouched, so the button does nothing.
    if (!h || viewMode())
        return;
    h->edit();
    for (const QString &month : qv::documents::monthColumns())
        h->setValue(month, true);
}
