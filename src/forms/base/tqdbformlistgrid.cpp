// The list's grid as the user shapes it: its filter, the menus of its column headers and its
// context menu.
#include "forms/base/tqdbformlist.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/listfilterbar.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gridlayoutstore.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

using qv::forms::dm;
using qv::forms::FilterColumn;
using qv::forms::ListFilter;

namespace {

// Menu commands use this count to keep at least one column on screen.
int shownColumns(const QHeaderView *header)
{
    return header->count() - header->hiddenSectionCount();
}

// Ticking a column of the chooser keeps the menu open, so that several columns are shown or
// hidden in one go; a click elsewhere or Esc closes it.
class TickKeepsMenuOpen : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the event before QMenu sees it, and that is what keeps the menu
    // open; the action is triggered here instead.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        QAction *ticked = nullptr;
        if (menu && event->type() == QEvent::MouseButtonRelease)
            ticked = menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (menu && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                ticked = menu->activeAction();
        }
        // Separators, empty space, disabled entries and entries without a tick keep the menu's
        // usual behaviour.
        if (!ticked || !ticked->isCheckable() || !ticked->isEnabled())
            return false;
        ticked->trigger();
        return true;
    }
};

} // namespace

// Needs the toolbar actions, the grid and the filter box to exist already, since it takes their
// pointers as they are now.
void TQDBFormList::createGridMenus()
{
    dxBarPopupMenu1 = new QMenu(this);
    dxBarPopupMenu1->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    // The toolbar's own actions: the same states and rights wherever they are reached.
    const QList<QList<QAction *>> groups = {{DataSetInsert1, DataSetEdit1, DataSetDelete1}, {ActionBuscar, ActionRefrescar},
                                            {ActionSeleccionar}, {ActionConsultarRegistros}, {ActionAjustarGrid},
                                            {ActionPrintGrid}, {ActionExcel}};
    for (const QList<QAction *> &group : groups) {
        // The separator goes before a group, and not before the first one, so the menu neither
        // starts nor ends with a line.
        if (!dxBarPopupMenu1->actions().isEmpty())
            dxBarPopupMenu1->addSeparator();
        dxBarPopupMenu1->addActions(group);
    }
    QTableView *view = cxGrid1ServerModeTableView1;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
        // The menu acts on the row it was opened on.
        if (const QModelIndex at = view->indexAt(pos); at.isValid())
            view->setCurrentIndex(at);
        // The position comes in viewport coordinates, which exclude the headers; mapping it from
        // the view itself would shift the menu.
        dxBarPopupMenu1->popup(view->viewport()->mapToGlobal(pos));
    });
    view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view->horizontalHeader(), &QWidget::customContextMenuRequested, this, &TQDBFormList::showColumnMenu);

    connect(cxGrid1FilterBox, &qv::forms::ListFilterBar::conditionAdded, this, &TQDBFormList::addFilterCondition);
    connect(cxGrid1FilterBox, &qv::forms::ListFilterBar::filterCleared, this, [this] {
        // A copy is cleared, not m_filter itself: setGridFilter rebuilds the current condition
        // from m_filter if the server refuses the new one.
        ListFilter none = m_filter;
        none.clear();
        setGridFilter(none);
    });
}

// Sets up one timer that fits the visible rows, and connects to it whatever can change the text,
// the column widths or the rows in view. The view must already have its model, because the model's
// signals are connected here once.
void TQDBFormList::growRowsWithText()
{
    // Only the rows in view are measured, once the view has settled: a paged list is never read
    // whole to size its rows.
    QTableView *view = cxGrid1ServerModeTableView1;
    view->setWordWrap(true);
    auto *fit = new QTimer(this);
    fit->setSingleShot(true);
    // A zero interval waits until pending events are handled. Each further signal restarts the
    // timer, so a burst, such as many columns resized at once, costs one pass.
    fit->setInterval(0);
    connect(fit, &QTimer::timeout, view, [view] {
        // rowAt gives -1 when the list has no rows, and there is nothing to fit.
        const int first = view->rowAt(0);
        if (first < 0)
            return;
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        // When the rows end above the bottom edge, rowAt gives -1 there and the model's last row
        // is used: five rows in a viewport with space for twenty are fitted from 0 to 4.
        const int last = bottom < 0 ? view->model()->rowCount() - 1 : bottom;
        // Growing a row can change the scroll range, which starts the timer again; the passes end
        // once the heights no longer change.
        for (int row = first; row <= last; ++row)
            view->resizeRowToContents(row);
    });
    const auto later = [fit] { fit->start(); };
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, fit, later);
    // The range follows the view's height: more rows come into view.
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, fit, later);
    // A narrower column wraps its text over more lines, so widths matter as much as content.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, fit, later);
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, fit, later);
    connect(model, &QAbstractItemModel::layoutChanged, fit, later);
    connect(model, &QAbstractItemModel::rowsInserted, fit, later);
    connect(model, &QAbstractItemModel::dataChanged, fit, later);
}

void TQDBFormList::showColumnMenu(const QPoint &pos)
{
    QHeaderView *header = cxGrid1ServerModeTableView1->horizontalHeader();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cxGridPopupMenu1"));
    // The menu is built anew at each opening, because its entries depend on the column, the sort
    // and the filter of that moment, and it frees itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillColumnMenu(menu, header->logicalIndexAt(pos));
    menu->popup(header->mapToGlobal(pos));
}

// Fills the header menu for one logical column. With -1 the commands that need a column are left
// out, and those for the whole grid remain.
void TQDBFormList::fillColumnMenu(QMenu *menu, int logical)
{
    QTableView *view = cxGrid1ServerModeTableView1;
    QHeaderView *header = view->horizontalHeader();
    // The menu owns each action and is also the context of its handler, so both go when the menu
    // is deleted.
    const auto item = [menu](const char *name, const char *icon, const QString &caption, auto handler) {
        QAction *a = menu->addAction(qv::ui::commandIcon(QString::fromLatin1(icon)), caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, menu, handler);
        return a;
    };
    // Logical indexes follow the model's field order, however the user has dragged the columns, so
    // they index fieldNames directly.
    const QString field = logical >= 0 ? dxServerModeFireDACDataSource1->fieldNames().value(logical) : QString();
    if (logical >= 0) {
        item("ActionOrdenAscendente", "view-sort-ascending", qv::i18n::tr("Orden ascendente"),
             [view, logical] { view->sortByColumn(logical, Qt::AscendingOrder); });
        item("ActionOrdenDescendente", "view-sort-descending", qv::i18n::tr("Orden descendente"),
             [view, logical] { view->sortByColumn(logical, Qt::DescendingOrder); });
    }
    // Back to the list's own order (its key).
    item("ActionQuitarOrden", "edit-clear", qv::i18n::tr("Quitar orden"), [header] { header->setSortIndicator(-1, Qt::AscendingOrder); })
        ->setEnabled(header->sortIndicatorSection() >= 0);
    // The filter knows only the columns offerFilterColumns gave it, so a column hidden by the
    // user's rights gets no filter command.
    if (m_filter.column(field)) {
        menu->addSeparator();
        item("ActionFiltrarColumna", "edit-find", qv::i18n::tr("Filtrar por esta columna..."),
             [this, field] { cxGrid1FilterBox->chooseColumn(field); });
    }
    menu->addSeparator();
    if (logical >= 0) {
        // The last column shown stays: a grid without columns could not be given one back.
        item("ActionOcultarColumna", "list-remove", qv::i18n::tr("Ocultar esta columna"),
             [view, header, logical] {
                 // Counted again at the click: the column chooser in this same menu stays open
                 // while columns are unticked, so the count taken when the entry was enabled may
                 // be out of date.
                 if (shownColumns(header) > 1)
                     view->setColumnHidden(logical, true);
             })
            ->setEnabled(shownColumns(header) > 1);
    }
    addColumnChooser(menu);
    menu->addSeparator();
    if (logical >= 0)
        item("ActionAjustarColumna", "zoom-fit-best", qv::i18n::tr("Ajustar esta columna"),
             [view, logical] { view->resizeColumnToContents(logical); });
    // This is the toolbar's shared action. Adding an existing action does not give the menu
    // ownership, so it survives the menu's deletion.
    menu->addAction(ActionAjustarGrid);
}

void TQDBFormList::addColumnChooser(QMenu *menu)
{
    QTableView *view = cxGrid1ServerModeTableView1;
    QMenu *chooser = menu->addMenu(qv::i18n::tr("Columnas"));
    chooser->setObjectName(QStringLiteral("MenuColumnas"));
    // The chooser is the filter's parent and frees it along with itself.
    chooser->installEventFilter(new TickKeepsMenuOpen(chooser));
    // A column the user's rights hide is never offered.
    const QStringList hiddenByRights = invisibleFields();
    const QStringList fields = dxServerModeFireDACDataSource1->fieldNames();
    const QHeaderView *header = view->horizontalHeader();
    // Walks the columns as they stand on screen, so the chooser lists them in the user's order.
    // Hiding and captions need the logical index: a column with logical index 3 dragged to the
    // front is visual 0 and still logical 3.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString field = fields.value(logical);
        if (hiddenByRights.contains(field, Qt::CaseInsensitive))
            continue;
        QAction *a = chooser->addAction(dxServerModeFireDACDataSource1->headerData(logical, Qt::Horizontal).toString());
        a->setObjectName(QStringLiteral("Columna") + field);
        a->setCheckable(true);
        a->setChecked(!view->isColumnHidden(logical));
        connect(a, &QAction::toggled, menu, [view, logical](bool shown) { view->setColumnHidden(logical, !shown); });
    }
    // The last column shown stays: a grid without columns could not be given one back.
    const auto lastStays = [chooser, header] {
        // With two columns shown, both entries can be unticked; after one is, the other is
        // disabled until some column is ticked again.
        for (QAction *a : chooser->actions())
            a->setEnabled(!a->isChecked() || shownColumns(header) > 1);
    };
    // Connected after the handlers that show or hide the column. Qt calls slots in the order of
    // connection, so the count is already up to date when lastStays reads it.
    for (QAction *a : chooser->actions())
        connect(a, &QAction::toggled, chooser, lastStays);
    // Sets the starting state, for a grid that opens with a single column shown.
    lastStays();
}

void TQDBFormList::offerFilterColumns()
{
    const qv::data::PagedTableModel *model = dxServerModeFireDACDataSource1;
    const QStringList hiddenByRights = invisibleFields();
    QList<FilterColumn> columns;
    const QStringList fields = model->fieldNames();
    for (int c = 0; c < fields.size(); ++c) {
        const QString &field = fields.at(c);
        // Field names become part of the filter's SQL, so a name that is not a valid identifier is
        // not offered, nor is one the rights hide.
        if (hiddenByRights.contains(field, Qt::CaseInsensitive) || !qv::data::Dialect::isValidIdentifier(field))
            continue;
        columns << FilterColumn{field, model->headerData(c, Qt::Horizontal).toString(), model->fieldType(c)};
    }
    // The filter and its box get the same list, so the box cannot offer a column the filter does
    // not know.
    m_filter.setColumns(columns);
    cxGrid1FilterBox->setColumns(columns);
}

// Looks up the table's search columns once and keeps the answer, even when there are none. An
// exception during the look-up leaves the outer optional empty, and the next call tries again.
const std::optional<qv::data::SearchIndexColumns> &TQDBFormList::searchCopy()
{
    // Both branches give an inner optional, so even "no search copy" fills the outer one.
    // Assigning a bare std::nullopt would empty the outer one and repeat the look-up at each
    // filter.
    if (!m_searchCopy)
        m_searchCopy = searchTable().isEmpty() ? std::nullopt : qv::data::SearchIndex::of(connection(), searchTable());
    return *m_searchCopy;
}

// Tries the new condition on the model first and takes it into m_filter only once the server has
// accepted it. Adding, clearing and restoring conditions all pass through here.
bool TQDBFormList::setGridFilter(const ListFilter &filter)
{
    qv::data::PagedTableModel *model = dxServerModeFireDACDataSource1;
    const qv::data::Dialect &dialect = connection().dialect();
    try {
        const qv::forms::SqlCondition condition = filter.condition(dialect, searchCopy());
        model->setFilter(condition.text, condition.values);
    } catch (const qv::data::DatabaseError &e) {
        qWarning("Filter refused by the database: %s", qPrintable(e.message()));
        // m_filter still holds the filter in force, so its condition can be rebuilt and given back
        // to the model.
        const qv::forms::SqlCondition before = m_filter.condition(dialect, searchCopy());
        try {
            model->setFilter(before.text, before.values);
        } catch (const qv::data::DatabaseError &) {
            // The list keeps the rows it showed; its own refresh reports the fault.
        }
        qv::ui::Dialogs::error(this, dm().sSoftware, qv::i18n::tr("No se pudo aplicar el filtro: %1").arg(e.message()));
        return false;
    }
    // From here on the server has accepted the filter: the member, the text in the box and the
    // rows shown change together.
    m_filter = filter;
    cxGrid1FilterBox->showFilter(m_filter.description());
    showReadRows();
    return true;
}

void TQDBFormList::addFilterCondition(const qv::forms::FilterCondition &condition)
{
    ListFilter next = m_filter;
    // When add refuses the condition, the copy is dropped and no query runs.
    if (next.add(condition))
        setGridFilter(next);
}

QString TQDBFormList::gridLayoutFile() const
{
    // The lists share this one file; filters are told apart by the object names of the window and
    // of its grid.
    return QDir(dm().sPath).filePath(QStringLiteral("layout.ini"));
}

void TQDBFormList::restoreGridFilter()
{
    const QString kept =
        qv::ui::GridLayoutStore(gridLayoutFile()).filter(objectName(), cxGrid1ServerModeTableView1->objectName());
    if (kept.isEmpty())
        return;
    // Starting from a copy of m_filter brings along the columns offered to this user, so
    // offerFilterColumns has to run before this.
    ListFilter filter = m_filter;
    filter.restore(kept);
    // If nothing of the kept text could be restored, the rows already read stay and no second
    // query is made.
    if (!filter.isEmpty())
        setGridFilter(filter);
}

void TQDBFormList::storeGridFilter()
{
    // A list never shown never read its kept filter: it has none of its own to keep.
    if (m_firstShow)
        return;
    qv::ui::GridLayoutStore store(gridLayoutFile());
    // A frozen store is left untouched. Otherwise an empty filter is written as well, so one the
    // user cleared does not come back at the next opening.
    if (!store.isFrozen())
        store.storeFilter(objectName(), cxGrid1ServerModeTableView1->objectName(), m_filter.stored());
}

// The filter is written only when the list closes, so changes made while it is open reach the file
// once, in their final state.
void TQDBFormList::FormClose()
{
    TQDBForm::FormClose();
    storeGridFilter();
}
