/*
 * Edits a user group and its rights rows through two data sources, one for the group and one for
 * the rows. On showing a new or changed group, CompletarPermisos compares the rows with the rights
 * catalogue and appends those missing, switched off. The grid edits single rows, while the two
 * toolbar actions rewrite Permitir in the whole set through setPermitir. These and the completion
 * run inside changeRights, which silences the grid and handles database errors, so new bulk
 * changes belong there too.
 */
#include "forms/tqdbformgrupos.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/base/datasettablemodel.h"
#include "forms/rightscatalogue.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"

#include <QAction>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using qv::data::DataSet;

namespace {

// The model takes in the key columns too, though the grid hides them. Columns are later found by
// name with columnOf, so no position is fixed in the code below.
const QStringList kRightsColumns = {QStringLiteral("ID_GRUPOS_DATOS"), QStringLiteral("ID_GRUPOS"),
                                    QStringLiteral("Objeto"),          QStringLiteral("Texto"),
                                    QStringLiteral("Permitir"),        QStringLiteral("SinSolapar")};

// Rights rows hold booleans that older rows may have left empty: empty is "not allowed".
bool isOn(const DataSet &set, const QString &field)
{
    const qv::data::Field *f = set.findField(field);
    return f && !f->isNull() && f->asBoolean();
}

} // namespace

TQDBFormGrupos::TQDBFormGrupos(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("FormGrupos"));
    setWindowTitle(QStringLiteral("Grupos de usuarios"));
    // Both sources must exist before createFields and createRightsGrid, which bind their controls
    // to them.
    DataSourceMaster = new qv::data::DataSource(this);
    DataSourceMaster->setObjectName(QStringLiteral("DataSourceMaster"));
    DataSourceDetalles = new qv::data::DataSource(this);
    DataSourceDetalles->setObjectName(QStringLiteral("DataSourceDetalles"));
    createFields();
    createRightsGrid();
    qv::forms::addCloseButtons(*this);
}

void TQDBFormGrupos::createFields()
{
    auto *codigo = new qv::forms::DBEdit;
    codigo->setObjectName(QStringLiteral("EditID_GRUPOS"));
    codigo->setReadOnly(true);
    codigo->setBinding(DataSourceMaster, QStringLiteral("ID_GRUPOS"));
    dxLayoutControl->addItem(QStringLiteral("LayoutEditID_GRUPOS"), QStringLiteral("Código:"), codigo);
    auto *nombre = new qv::forms::DBEdit;
    nombre->setObjectName(QStringLiteral("EditNombre"));
    nombre->setBinding(DataSourceMaster, QStringLiteral("Nombre"));
    dxLayoutControl->addItem(QStringLiteral("LayoutEditNombre"), QStringLiteral("Nombre de grupo:"), nombre);
}

void TQDBFormGrupos::createRightsGrid()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelPermisos"));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    auto *toolbar = new QToolBar(panel);
    toolbar->setObjectName(QStringLiteral("dxBarManagerPermisos"));
    ActionPermitirTodo = toolbar->addAction(qv::ui::commandIcon(QStringLiteral("changes-allow")), QStringLiteral("Permitir todo"), this, [this] { ActionPermitirTodoExecute(); });
    ActionPermitirTodo->setObjectName(QStringLiteral("ActionPermitirTodo"));
    ActionInvertirValores =
        toolbar->addAction(qv::ui::commandIcon(QStringLiteral("object-flip-vertical")), QStringLiteral("Invertir valores"), this, [this] { ActionInvertirValoresExecute(); });
    ActionInvertirValores->setObjectName(QStringLiteral("ActionInvertirValores"));
    box->addWidget(toolbar);

    cxGridDetalles = new QTableView(panel);
    cxGridDetalles->setObjectName(QStringLiteral("cxGridDetalles"));
    m_rightsModel = new qv::forms::DataSetTableModel(DataSourceDetalles, kRightsColumns, cxGridDetalles);
    // Permitir and SinSolapar stay editable; the other columns identify or describe the right.
    m_rightsModel->setReadOnlyFields({QStringLiteral("ID_GRUPOS_DATOS"), QStringLiteral("ID_GRUPOS"),
                                      QStringLiteral("Objeto"), QStringLiteral("Texto")});
    m_rightsModel->setHeaderData(m_rightsModel->columnOf(QStringLiteral("SinSolapar")), Qt::Horizontal,
                                 QStringLiteral("Sin solapar"));
    connect(m_rightsModel, &qv::forms::DataSetTableModel::valueRefused, this, [](const QString &why) { qv::forms::dm().qShowMessage(why); });
    cxGridDetalles->setModel(m_rightsModel);
    for (const char *hidden : {"ID_GRUPOS_DATOS", "ID_GRUPOS", "Objeto"})
        cxGridDetalles->setColumnHidden(m_rightsModel->columnOf(QString::fromLatin1(hidden)), true);
    cxGridDetalles->horizontalHeader()->setSectionResizeMode(m_rightsModel->columnOf(QStringLiteral("Texto")),
                                                             QHeaderView::Stretch);
    cxGridDetalles->setSelectionBehavior(QAbstractItemView::SelectRows);
    box->addWidget(cxGridDetalles, 1);
    dxLayoutControl->addItem(QStringLiteral("LayoutGridDetalles"), QString(), panel);
}

void TQDBFormGrupos::FormShow()
{
    TQDBForm::FormShow();
    // Viewing or deleting a group changes nothing in it.
    if (Tag() == 1 || Tag() == 2)
        CompletarPermisos();
}

// Running it again adds nothing, since rights already present are skipped. A catalogue entry with
// an empty objeto is left out, and putting new names into present makes a repeated entry count
// once. The cursor ends on the first row.
void TQDBFormGrupos::CompletarPermisos()
{
    changeRights([](DataSet &set) {
        QSet<QString> present;
        for (set.first(); !set.eof(); set.next())
            present.insert(set.value(QStringLiteral("Objeto")).toString());
        // Actions come before tabs, each in the order the main window has them.
        QList<qv::forms::RightItem> items;
        // Two passes sort by kind and keep the catalogue order within it: tab A, action B, tab C,
        // action D becomes B, D, A, C.
        for (bool tabs : {false, true})
            for (const qv::forms::RightItem &item : qv::forms::rightsCatalogue())
                if (item.isTab == tabs)
                    items << item;
        for (const qv::forms::RightItem &item : items) {
            if (item.objeto.isEmpty() || present.contains(item.objeto))
                continue;
            present.insert(item.objeto);
            set.append();
            set.setValue(QStringLiteral("Objeto"), item.objeto);
            set.setValue(QStringLiteral("Texto"), item.texto);
            set.setValue(QStringLiteral("Permitir"), false);
            set.post();
        }
        set.first();
    });
}

// The function next gets the current state and gives the new one, with an empty Permitir passed as
// false. Rows are posted one by one, so a failure on the third leaves the first two changed.
void TQDBFormGrupos::setPermitir(const std::function<bool(bool)> &next)
{
    changeRights([&next](DataSet &set) {
        if (set.readOnly())
            return;
        for (set.first(); !set.eof(); set.next()) {
            set.edit();
            set.setValue(QStringLiteral("Permitir"), next(isOn(set, QStringLiteral("Permitir"))));
            set.post();
        }
    });
}

// Does nothing without an open data set, and that return comes before disableControls, so the
// disable and enable calls stay paired.
void TQDBFormGrupos::changeRights(const std::function<void(DataSet &)> &change)
{
    DataSet *set = DataSourceDetalles->dataSet();
    if (!set || !set->isActive())
        return;
    set->disableControls();
    try {
        change(*set);
    } catch (const qv::data::DatabaseError &e) {
        // An error can strike with a row still in edit or insert; cancel drops that row's pending
        // values. Rows posted earlier in the same run are kept.
        if (set->state() != qv::data::DataSetState::Browse)
            set->cancel();
        qv::forms::dm().qShowMessage(e.message());
    }
    // Reached after success and after a caught database error alike; without it the grid would
    // stop following the data set.
    set->enableControls();
}

void TQDBFormGrupos::ActionPermitirTodoExecute()
{
    setPermitir([](bool) { return true; });
}

void TQDBFormGrupos::ActionInvertirValoresExecute()
{
    // A row with an empty Permitir counts as off and so becomes on.
    setPermitir([](bool on) { return !on; });
}
