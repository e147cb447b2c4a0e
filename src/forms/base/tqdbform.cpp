/*
 * Base of the record windows: shows a dataset's fields in a customisable layout, remembers size
 * and arrangement, and saves or drops the edits on closing. Showing the window sizes it once, then
 * FormShow restores the layouts, loads the XML memos into their grids and applies the field
 * rights. Closing runs FormCloseQuery, which may ask, check the required fields and save through
 * the owning list, and then FormClose, which stores the layouts and gives the list and main window
 * back. The modal result ties these steps together: mrOk means save, and a refused close puts it
 * back to mrNone. The data module may be absent, and the steps that need it are then skipped.
 */
#include "forms/base/tqdbform.h"

#include "core/datamodulemain.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/datasettablemodel.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gridlayoutstore.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/ui/windowsizes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <QVBoxLayout>

using qv::data::ClientDataSet;
using qv::data::DataSet;
using qv::data::DataSource;
using qv::data::Field;

namespace {

// Null when there is no data module; the callers test for it.
TDataModuleMain *dm()
{
    return TDataModuleMain::instance();
}

} // namespace

// A list is kept as the owner but not made the parent, so the editor is a window of its own
// instead of a widget inside the list. With another owner, m_owner stays null and ownerList
// returns null, so nothing is saved through a list.
TQDBForm::TQDBForm(QWidget *owner)
    : QWidget(qobject_cast<TQDBFormList *>(owner) ? nullptr : owner)
    , m_owner(qobject_cast<TQDBFormList *>(owner) ? owner : nullptr)
{
    setObjectName(QStringLiteral("QDBForm"));
    dxLayoutControl = new qv::ui::LayoutControl(this, QStringLiteral("dxLayoutControlGroup_Root"));
    dxLayoutControl->setObjectName(QStringLiteral("dxLayoutControl"));
    // The fields scroll when the screen is too small for them; the buttons below stay in view.
    dxLayoutScroll = new QScrollArea(this);
    dxLayoutScroll->setObjectName(QStringLiteral("dxLayoutScroll"));
    dxLayoutScroll->setWidgetResizable(true);
    dxLayoutScroll->setFrameShape(QFrame::NoFrame);
    dxLayoutScroll->setWidget(dxLayoutControl);
    dxLayoutControl->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dxLayoutScroll, 1);

    ActionLayout = new QAction(QStringLiteral("Layout"), this);
    ActionLayout->setObjectName(QStringLiteral("ActionLayout"));
    ActionLayout->setShortcut(Qt::Key_F2);
    ActionLayout->setShortcutContext(Qt::WindowShortcut);
    connect(ActionLayout, &QAction::triggered, this, &TQDBForm::ActionLayoutExecute);
    ActionClose = new QAction(QStringLiteral("Close"), this);
    ActionClose->setObjectName(QStringLiteral("ActionClose"));
    ActionClose->setShortcut(Qt::Key_Escape);
    ActionClose->setShortcutContext(Qt::WindowShortcut);
    connect(ActionClose, &QAction::triggered, this, &TQDBForm::ActionCloseExecute);
    // The shortcuts work only once the actions belong to the widget.
    addActions({ActionLayout, ActionClose});
}

TQDBForm::~TQDBForm() = default;

TQDBFormList *TQDBForm::ownerList() const
{
    return qobject_cast<TQDBFormList *>(m_owner.data());
}

// Looks at direct children only, so the source of a form embedded in this one is not taken for its
// own.
DataSource *TQDBForm::dataSourceMaster() const
{
    return findChild<DataSource *>(QStringLiteral("DataSourceMaster"), Qt::FindDirectChildrenOnly);
}

bool TQDBForm::eventFilter(QObject *watched, QEvent *event)
{
    // A window that hides its fields (a list) hides their scroll area with them.
    if (watched == dxLayoutControl && dxLayoutScroll && dxLayoutScroll->widget() == dxLayoutControl) {
        // These two events come from the control's own hide and show, not from hiding the whole
        // window, so closing the window does not hide the scroll area for the next time.
        if (event->type() == QEvent::HideToParent)
            dxLayoutScroll->hide();
        else if (event->type() == QEvent::ShowToParent)
            dxLayoutScroll->show();
    }
    return QWidget::eventFilter(watched, event);
}

// A plain TQDBForm is told apart by its object name, as its class says nothing about which window
// it is. A derived class uses its class name, so all its instances share one stored size.
QString TQDBForm::sizeKey() const
{
    const QString className = qv::forms::className(this);
    return className == QLatin1String("TQDBForm") ? objectName() : className;
}

// Sizes and centres a window once, the first time it is shown. Embedded forms and lists are left
// alone, and since m_sized then stays false, FormClose does not store their size either.
void TQDBForm::fitToScreen()
{
    if (m_sized || !isWindow() || qobject_cast<TQDBFormList *>(this))
        return;
    m_sized = true;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the window's frame and title bar, which the window manager adds.
    const QRect available = screen->availableGeometry();
    const QSize room(available.width() - 16, available.height() - 48);
    // The fields' whole height and width, not the few lines a scroll area asks for. A size kept
    // from before (another screen, a window dragged down to its title bar) is never narrower than
    // the fields, which would scroll sideways, nor too low to show more than a few of them.
    dxLayoutControl->ensureBuilt();
    const QSize hint = sizeHint();
    const QSize content = dxLayoutControl->sizeHint();
    const QSize scroll = dxLayoutScroll->isHidden() ? QSize(0, 0) : dxLayoutScroll->sizeHint();
    // The window's own hint counts the scroll area's small height, so the hidden part of the
    // fields is added. With a hint of 500 x 300, fields of 800 x 900 and a scroll hint 200 high,
    // the result is 840 wide (800 + 40) and 1000 high (300 + 700).
    const QSize whole(std::max({hint.width(), content.width() + 40, 720}),
                      std::max(hint.height() + std::max(0, content.height() - scroll.height()), 480));
    const QSize stored = qv::ui::WindowSizes::stored(sizeKey());
    // If the fields need 840, a stored 600 x 200 becomes 840 x 480, while a stored size larger
    // than that is kept.
    const QSize size = stored.isValid() ? stored.expandedTo(QSize(whole.width(), 480)) : whole;
    // The minimum is itself cut to the room before it is applied, so the window never asks for
    // more than the screen offers.
    resize(size.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
    move(available.center() - QPoint(width() / 2, height() / 2));
}

void TQDBForm::configureWindow()
{
    if (dm())
        dm()->SetMainConfig(this, true);
}

// The configuration and the sizing are done once, FormShow at each show by the program.
// Spontaneous events, such as restoring a minimised window, must not run FormShow, which would
// reload the memo grids over the user's edits.
void TQDBForm::showEvent(QShowEvent *event)
{
    if (!m_configured) {
        m_configured = true;
        configureWindow();
    }
    fitToScreen();
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// FormCloseQuery may change the modal result and does the saving, so it comes before FormClose,
// which reads that result. A refused close leaves the window open and does not emit closed.
void TQDBForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

// Called at each show, when derived windows have already created their buttons; the flag keeps a
// second show from connecting them twice. A window without these buttons is left as it is.
void TQDBForm::bindButtons()
{
    if (m_buttonsBound)
        return;
    m_buttonsBound = true;
    const std::pair<const char *, int> buttons[] = {{"ButtonAceptar", mrOk}, {"ButtonCancelar", mrCancel}};
    for (const auto &[name, result] : buttons)
        if (auto *button = findChild<QAbstractButton *>(QString::fromLatin1(name)))
            connect(button, &QAbstractButton::clicked, this, [this, result = result] {
                // The result must be set before close, which runs FormCloseQuery at once and
                // decides by it whether to save.
                setModalResult(result);
                close();
            });
}

void TQDBForm::FormShow()
{
    // A window shown again must not start with the result of its previous closing, or Escape would
    // be taken as an acceptance.
    setModalResult(mrNone);
    bindButtons();
    if (dm())
        dm()->qShowAnimate(true);
    SetGridLayout(this, false);
    sFileLayout = layoutFileName();
    // Stays 0 unless a stored layout is actually restored; otherwise it holds that file's
    // modification time in milliseconds.
    dFileLayoutAge = 0;
    if (dxLayoutControl->isVisibleTo(this) && QFileInfo::exists(sFileLayout)
        && dxLayoutControl->restoreFrom(sFileLayout, QStringLiteral("AnyForm")))
        dFileLayoutAge = QFileInfo(sFileLayout).lastModified().toMSecsSinceEpoch();
    if (dxLayoutControl->isVisibleTo(this)) {
        // Loads the XML memos into their grids. Windows that hide their fields skip this and the
        // focus, just as they skip writing back when closing.
        NoDBAwareComponents(this, false);
        bOnActivate = false;
        if (dxLayoutControl->firstItem()) {
            dxLayoutControl->focusFirstItem();
            bOnActivate = true;
        }
    }
    followFieldRights();
    TQDBFormList *list = ownerList();
    if (list && dxLayoutControl->isVisibleTo(this) && dataSourceMaster())
        list->ScriptEvent(QStringLiteral("FormShow"),
                          QStringLiteral("Tabla=") + sTabla + QStringLiteral(", Clave=") + sOldKeyValue);
    // Catches windows still wider than the screen, for instance lists, which fitToScreen does not
    // size.
    if (const QScreen *screen = this->screen(); screen && screen->availableGeometry().width() < width())
        showMaximized();
}

// Applies the dataset's read-only and visible flags to the controls bound to the master dataset.
// Controls on other datasets, or on a field it does not have, keep their state.
void TQDBForm::followFieldRights()
{
    DataSource *master = dataSourceMaster();
    DataSet *data = master ? master->dataSet() : nullptr;
    if (!data || !data->isActive())
        return;
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        auto *binding = dynamic_cast<qv::forms::DataBinding *>(w);
        if (!binding || !binding->dataSource() || binding->dataSource()->dataSet() != data)
            continue;
        const Field *f = data->findField(binding->dataField());
        if (!f)
            continue;
        // With Tag 3 the enabled state is not touched here, though hidden fields are still cut off
        // below.
        if (Tag() != 3)
            w->setEnabled(!f->readOnly);
        if (!f->visible) {
            // Unbinding keeps the value of a field the user may not see out of the control. At
            // later shows the loop passes over it, as it no longer has a source.
            binding->setBinding(nullptr, QString());
            w->setEnabled(false);
        }
    }
}

// The class name loses its first letter: a class TFormClientes gives sPath +
// "/LayoutFormClientes.ini". A plain TQDBForm uses its object name whole.
QString TQDBForm::layoutFileName() const
{
    const QString className = qv::forms::className(this);
    const QString middle = className == QLatin1String("TQDBForm") ? objectName() : className.mid(1);
    return (dm() ? dm()->sPath : QString()) + QStringLiteral("/Layout") + middle + QStringLiteral(".ini");
}

// Counts both changes already logged and a record still being edited. Only client datasets are
// looked at; a source on another kind of dataset, or on none, counts as unchanged.
bool TQDBForm::hasPendingChanges() const
{
    const auto changed = [](const DataSet *set) {
        const auto *cds = qobject_cast<const ClientDataSet *>(set);
        return cds && cds->isActive() && (cds->changeCount() > 0 || cds->modified());
    };
    const QList<DataSource *> sources = findChildren<DataSource *>();
    for (const DataSource *source : sources)
        if (changed(source->dataSet()))
            return true;
    // Grids of XML memo columns edit client datasets without a provider that no data source
    // of this window shows; their edits count too.
    const QList<ClientDataSet *> own = findChildren<ClientDataSet *>();
    for (const ClientDataSet *cds : own)
        if (changed(cds))
            return true;
    return false;
}

// Works in three steps: ask about unsaved edits, check the required fields, save. A step that
// fails clears canClose and returns or ends there, with the modal result back at mrNone after a
// failed check or save, so that the next close starts afresh.
void TQDBForm::FormCloseQuery(bool &canClose)
{
    if (modalResult() != mrOk && hasPendingChanges()) {
        const QString question = dm() ? dm()->qLocalize(QStringLiteral("¿Desea guardar los cambios?"))
                                      : QStringLiteral("¿Desea guardar los cambios?");
        const auto answer = qv::ui::Dialogs::question(this, windowTitle(), question,
                                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                      QMessageBox::Yes);
        if (answer == QMessageBox::Cancel) {
            canClose = false;
            return;
        }
        // Yes takes the same path as the accept button, including the required fields. No leaves
        // the result as it is, so the check and the save below are skipped.
        if (answer == QMessageBox::Yes)
            setModalResult(mrOk);
    }
    DataSource *master = dataSourceMaster();
    DataSet *data = master ? master->dataSet() : nullptr;
    // Without a master dataset, or with a read-only one, there is nothing to check or save and the
    // window simply closes.
    const bool writable = data && !data->readOnly();
    if (modalResult() == mrOk && Tag() != 3 && writable) {
        const QList<MissingField> missing = missingFields(data);
        if (!missing.isEmpty()) {
            if (dm())
                dm()->qShowMessage(missingMessage(missing));
            // The message names all the missing fields, but the focus goes to the first one found.
            focusField(*missing.first().set, missing.first().field, missing.first().row);
            setModalResult(mrNone);
            canClose = false;
            return;
        }
    }
    TQDBFormList *list = ownerList();
    if (modalResult() == mrOk && list && writable) {
        // The script event runs before the memos are written back and the updates applied. The
        // memos must reach the dataset before qApplyUpdates, or their edits would not be part of
        // the save.
        list->ScriptEvent(QStringLiteral("FormCloseQuery"),
                          QStringLiteral("Tabla=") + sTabla + QStringLiteral(", Clave=") + sOldKeyValue);
        if (dxLayoutControl->isVisibleTo(this))
            NoDBAwareComponents(this, true);
        // A failed save keeps the editor open with the user's edit, to be mended or cancelled.
        if (!list->qApplyUpdates()) {
            setModalResult(mrNone);
            canClose = false;
        }
    }
}

void TQDBForm::FormClose()
{
    // A maximised size is not stored, so the last normal size is kept for the next time.
    if (m_sized && !isMaximized())
        qv::ui::WindowSizes::store(sizeKey(), size());
    if (dm())
        dm()->qShowAnimate(modalResult() == mrOk);
    bOnActivate = false;
    // Only a customisation (F2) changes the arrangement; a read-only file keeps it frozen.
    if (dxLayoutControl->isVisibleTo(this)) {
        // Customising ends first, so the arrangement is stored in its final state, and only if it
        // has changed.
        dxLayoutControl->setCustomizing(false);
        if (dxLayoutControl->isChanged() && !qv::ui::LayoutControl::isFrozen(sFileLayout))
            dxLayoutControl->storeTo(sFileLayout, QStringLiteral("AnyForm"));
    }
    SetGridLayout(this, true);
    if (QWidget *main = qv::forms::mainWindow())
        main->setEnabled(true);
    // The list and the main window are enabled again whatever the result. An accepted close of a
    // writable dataset has already called qApplyUpdates in FormCloseQuery; the other results call
    // it here.
    if (TQDBFormList *list = ownerList()) {
        list->setEnabled(true);
        if (modalResult() != mrOk)
            list->qApplyUpdates();
    }
}

// Goes through all the rows and, for each, its own fields before its nested datasets, which are
// checked by the same method. The order matters because FormCloseQuery focuses the first entry.
// The walk uses the dataset's own cursor, so the current record changes.
QList<TQDBForm::MissingField> TQDBForm::missingFields(DataSet *pSource) const
{
    if (!pSource || !pSource->isActive() || !dm())
        return {};
    const QStringList required = qv::forms::fieldListLines(dm()->ConfigValue(QStringLiteral("Obligatorios")).toString());
    if (required.isEmpty())
        return {};
    QList<MissingField> missing;
    const QString prefix = qv::forms::tablePrefix(*pSource);
    for (pSource->first(); !pSource->eof(); pSource->next()) {
        for (int i = 0; i < pSource->fieldCount(); ++i) {
            const Field *f = pSource->field(i);
            // Fields the user cannot fill in are never reported. Nested datasets are no value
            // themselves; their rows are checked below.
            if (f->readOnly || f->autoIncrement || f->dataType() == qv::data::FieldType::DataSet)
                continue;
            // The setting lists fields with their table prefix, so the same field name can be
            // required in one table and not in another. Record numbers start at 1 and grid rows at
            // 0: record 3 is stored as row 2.
            if (qv::forms::hasLine(required, prefix + f->fieldName()) && f->asString().isEmpty())
                missing << MissingField{pSource, f->fieldName(), pSource->recNo() - 1};
        }
        for (int i = 0; i < pSource->fieldCount(); ++i)
            if (DataSet *nested = pSource->field(i)->nestedDataSet())
                missing << missingFields(nested);
    }
    return missing;
}

// Empty text when nothing is missing.
QString TQDBForm::ValidateFields(DataSet *pSource) const
{
    return missingMessage(missingFields(pSource));
}

QString TQDBForm::missingMessage(const QList<MissingField> &missing)
{
    QStringList captions;
    // A field empty in several rows is named once, at the place where it was first found.
    for (const MissingField &m : missing) {
        const QString caption = fieldCaption(*m.set, m.field);
        if (!captions.contains(caption))
            captions << caption;
    }
    return requiredFieldsMessage(captions);
}

// One caption gives "Nombre es obligatorio", two give "Son obligatorios: Nombre, NIF", and none
// gives an empty text. Only the fixed parts are localised here; the captions come ready to show.
QString TQDBForm::requiredFieldsMessage(const QStringList &captions)
{
    const auto localized = [](const QString &text) { return dm() ? dm()->qLocalize(text) : text; };
    if (captions.isEmpty())
        return {};
    if (captions.size() == 1)
        return captions.first() + localized(QStringLiteral(" es obligatorio"));
    return localized(QStringLiteral("Son obligatorios: ")) + captions.join(QStringLiteral(", "));
}

// The field's own label wins. Otherwise the caption is looked up by table and field, the table
// being derived from the dataset's first field.
QString TQDBForm::fieldCaption(const DataSet &set, const QString &field)
{
    const Field *f = set.findField(field);
    if (f && !f->displayLabel.isEmpty())
        return f->displayLabel;
    const QString table = set.fieldCount() > 0 ? qv::forms::keyTable(set.field(0)->fieldName()) : QString();
    return qv::forms::columnCaption(table, field);
}

// Tries the controls bound to the field first, then the grids showing the dataset. Datasets are
// compared by identity, since master and detail may have fields of the same name. When neither
// shows the field, the focus stays where it is.
void TQDBForm::focusField(const DataSet &set, const QString &field, int row)
{
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const auto *binding = dynamic_cast<const qv::forms::DataBinding *>(w);
        if (!binding || !binding->dataSource() || binding->dataSource()->dataSet() != &set
            || binding->dataField().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        qv::ui::bringToFront(w);
        w->setFocus();
        return;
    }
    const QList<QAbstractItemView *> grids = findChildren<QAbstractItemView *>();
    for (QAbstractItemView *grid : grids) {
        const auto *model = qobject_cast<const qv::forms::DataSetTableModel *>(grid->model());
        if (!model || model->dataSet() != &set || model->columnOf(field) < 0)
            continue;
        qv::ui::bringToFront(grid);
        grid->setFocus();
        // Only a grid needs the row; a bound control has no row of its own to choose.
        grid->setCurrentIndex(model->index(row, model->columnOf(field)));
        return;
    }
}

// Without an open master dataset there are no memos to load or write, and the grids are left as
// they are.
void TQDBForm::NoDBAwareComponents(QObject *ParentControl, bool bClose)
{
    DataSource *master = dataSourceMaster();
    DataSet *data = master ? master->dataSet() : nullptr;
    if (data && data->isActive())
        qv::forms::moveXmlMemos(this, ParentControl, *data, bClose);
}

// Loads the memos into the grids' datasets when bClose is false and writes them back when it is
// true. A grid without its dataset, or whose keyword names no field of data, is not a memo grid
// and is passed over.
void qv::forms::moveXmlMemos(QObject *owner, QObject *parent, DataSet &data, bool bClose)
{
    // A grid G editing an XML memo column has the client dataset G + "CDS", the column's name as
    // its help keyword (what's this) and the empty packet as its hint (tool tip).
    const QList<QAbstractItemView *> grids = parent->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *grid : grids) {
        auto *rows = owner->findChild<ClientDataSet *>(grid->objectName() + QStringLiteral("CDS"));
        Field *memo = rows ? data.findField(grid->whatsThis()) : nullptr;
        if (!memo)
            continue;
        if (!bClose) {
            const QString packet = memo->asString();
            try {
                // An empty memo cannot be loaded as a packet, so the empty packet in the tool tip
                // is used instead.
                rows->setXmlData(packet.isEmpty() ? grid->toolTip() : packet);
            } catch (const qv::data::DatabaseError &e) {
                // A damaged memo is shown as empty rows and reported; it is kept until the user saves.
                if (TDataModuleMain *module = TDataModuleMain::instance())
                    module->qShowMessage(e.message());
                rows->setXmlData(grid->toolTip());
            }
            continue;
        }
        // The row being edited is settled and the change log merged, in this order, before the
        // packet is read, so the memo gets the final rows.
        rows->checkBrowseMode();
        rows->mergeChangeLog();
        data.edit();
        // No rows are written as an empty text, not as an empty packet, which matches what the
        // loading branch expects.
        memo->setValue(rows->isEmpty() ? QString() : rows->xmlData());
    }
}

void TQDBForm::SetGridLayout(QObject *ParentControl, bool bSave)
{
    qv::forms::setGridLayouts(ParentControl, objectName(), bSave);
}

// Each grid is stored under the window's name and its own, so renaming either loses the stored
// layout. Grids without a name or a model are skipped.
void qv::forms::setGridLayouts(QObject *parent, const QString &windowName, bool bSave)
{
    const TDataModuleMain *module = TDataModuleMain::instance();
    if (!module)
        return;
    qv::ui::GridLayoutStore store(QDir(module->sPath).filePath(QStringLiteral("layout.ini")));
    // A frozen file only stops the saving; its layouts are still restored.
    if (bSave && store.isFrozen())
        return;
    const QList<QAbstractItemView *> views = parent->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        if (view->objectName().isEmpty() || !view->model())
            continue;
        if (bSave)
            store.store(view, windowName, view->objectName());
        else
            store.restore(view, windowName, view->objectName());
    }
}

// Adds one bound control for each field of the source's dataset, in field order. A field NOMBRE
// gets the control EditNOMBRE inside the item LayoutEditNOMBRE, names that stored layouts can
// refer to.
void TQDBForm::AddFieldControls(DataSource *source)
{
    const DataSet *data = source->dataSet();
    for (int i = 0; i < data->fieldCount(); ++i) {
        const Field *f = data->field(i);
        if (f->dataType() == qv::data::FieldType::DataSet)
            continue;
        // A user-defined field has its own control already.
        const TQDBFormList *list = ownerList();
        // For a list on table Clientes and a field NOMBRE, the item looked for is
        // LayoutClientesNOMBRE.
        if (list && dxLayoutControl->item(QStringLiteral("Layout") + list->sTabla + f->fieldName()))
            continue;
        const QString caption = fieldCaption(*data, f->fieldName());
        if (f->dataType() == qv::data::FieldType::Boolean) {
            auto *box = new qv::forms::DBCheckBox(dxLayoutControl);
            box->setObjectName(QStringLiteral("Edit") + f->fieldName());
            box->setText(caption);
            box->setBinding(source, f->fieldName());
            // A check box shows its caption itself, so its item gets none; the other controls get
            // it with a colon.
            dxLayoutControl->addItem(QStringLiteral("Layout") + box->objectName(), QString(), box);
        } else {
            auto *edit = new qv::forms::DBEdit(dxLayoutControl);
            edit->setObjectName(QStringLiteral("Edit") + f->fieldName());
            edit->setBinding(source, f->fieldName());
            dxLayoutControl->addItem(QStringLiteral("Layout") + edit->objectName(), caption + QLatin1Char(':'), edit);
        }
    }
}

// With a frozen layout file F2 does nothing, since FormClose would not store the new arrangement.
void TQDBForm::ActionLayoutExecute()
{
    if (!qv::ui::LayoutControl::isFrozen(sFileLayout))
        dxLayoutControl->setCustomizing(!dxLayoutControl->isCustomizing());
}

// Does not touch the modal result, which is mrNone since FormShow, so FormCloseQuery asks when
// there are pending edits.
void TQDBForm::ActionCloseExecute()
{
    // A window shown as a tab of the main window closes with its tab, which asks the window first.
    if (auto *tab = qobject_cast<QMdiSubWindow *>(parentWidget()))
        tab->close();
    else
        close();
}
