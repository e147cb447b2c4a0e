/*
 * Builds the list window of one table: a paged, read-only grid with a search box, a filter bar and
 * a toolbar, plus a separate record pipeline that the editor form is bound to. The constructor
 * creates the widgets and datasets, and the first FormShow applies the user's rights, reads the
 * rows, prepares the editor and loads the script. The grid's statement is composed in m_listSql,
 * which the refresh methods hand to the paged model. Both the direct and the background read
 * finish in showReadRows, which settles sorting, the current row and the enabled actions. Object
 * names matter throughout, as data sources, script objects and the logo are found by them.
 */
#include "forms/base/tqdbformlist.h"

#include "forms/base/camposcontrols.h"
#include "forms/base/columnpresentation.h"

#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "forms/base/configheader.h"
#include "forms/base/editoritems.h"
#include "forms/base/editorrepository.h"
#include "forms/base/formhelpers.h"
#include "forms/base/listfilterbar.h"
#include "forms/base/tformgenericquery.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using qv::data::ClientDataSet;
using qv::data::DataSet;
using qv::data::DataSource;
using qv::data::Field;

using qv::forms::dm;

namespace {

// Lines writable in issued documents when the configuration names none.
QStringList builtInEditables()
{
    const QStringList fields = {QStringLiteral("Pagado"),         QStringLiteral("Observaciones"),
                                QStringLiteral("TOTALPendiente"), QStringLiteral("ID_COMERCIALES"),
                                QStringLiteral("Comision"),       QStringLiteral("ID_FORMAS_PAGO"),
                                QStringLiteral("NumeroCuenta"),   QStringLiteral("BIC"),
                                QStringLiteral("IdUsuario")};
    // These entries carry an asterisk where the others name a field, so they stay out of the table
    // and field combinations below.
    const QStringList plazos = {QStringLiteral("PRESUPUESTOS_PLAZOS.*"), QStringLiteral("PEDIDOS_PLAZOS.*"),
                                QStringLiteral("ALBARANES_PLAZOS.*"), QStringLiteral("INGRESOS_PLAZOS.*"),
                                QStringLiteral("TPV_PLAZOS.*")};
    QStringList lines;
    // Each entry reads TABLE.Field: the first round starts with INGRESOS.Pagado and
    // INGRESOS.Observaciones, the second with PRESUPUESTOS.Pagado.
    for (const char *table : {"INGRESOS", "PRESUPUESTOS", "PEDIDOS", "ALBARANES", "TPV"}) {
        for (const QString &field : fields)
            lines << QString::fromLatin1(table) + QLatin1Char('.') + field;
        lines << plazos;
    }
    return lines;
}

} // namespace

// The order of the create calls is binding. They add their widgets to the same vertical layout, so
// it fixes the order on screen: header, toolbar, search box, filter bar, grid. createGrid also
// ends in updateActions, which uses the actions without testing them for null, so createActions
// has to run before it.
TQDBFormList::TQDBFormList(QWidget *parent)
    : TQDBForm(parent)
{
    setObjectName(QStringLiteral("QDBFormList"));
    dxLayoutControl->hide();
    createRecordPipeline();
    createHeader();
    createActions();
    createGrid();
    applyHeaderConfiguration();
    applyEditables();
    // A missing value becomes -1 so that it stays distinct from a configured 0, which asks for no
    // decimals; toInt() alone would give 0 for both.
    const auto decimals = [](const char *column) {
        const QVariant value = dm().ConfigValue(QString::fromLatin1(column));
        return value.isNull() || !value.isValid() ? -1 : value.toInt();
    };
    qv::forms::setMoneyDecimals(decimals("DecimalesMoneda"), decimals("DecimalesTotalMoneda"));
    if (dm().ConfigValue(QStringLiteral("Touch")).toBool())
        growRowsWithText();
}

void TQDBFormList::configureWindow()
{
    // The header shows the list's title unless the list gave it one of its own.
    if (LabelInfo->text().isEmpty())
        LabelInfo->setText(windowTitle());
    TQDBForm::configureWindow();
    qv::forms::placeHeaderLabel(PanelCabeceras, LabelInfo);
}

// The editor is a child of the list and would be deleted with it anyway. Deleting it here makes it
// go while the datasets its data sources point to still exist. The pointer is then cleared because
// the dataset handlers test it.
TQDBFormList::~TQDBFormList()
{
    delete m_searchDialog;
    delete pFormEdit;
    pFormEdit = nullptr;
}

// Records travel from QMaster through DataSetProvider into ClientDataSetMaster, and the controls
// reach them through DataSourceMaster. DSMaster exposes the query itself, as the master of detail
// queries. All of these objects are owned by the form.
void TQDBFormList::createRecordPipeline()
{
    QMaster = new qv::data::Query(dm().Connection, this);
    QMaster->setObjectName(QStringLiteral("QMaster"));
    DSMaster = new DataSource(this);
    DSMaster->setObjectName(QStringLiteral("DSMaster"));
    DSMaster->setAutoEdit(false);
    DSMaster->setDataSet(QMaster);
    DataSetProvider = new qv::data::DataSetProvider(this);
    DataSetProvider->setObjectName(QStringLiteral("DataSetProvider"));
    DataSetProvider->setDataSet(QMaster);
    ClientDataSetMaster = new ClientDataSet(this);
    ClientDataSetMaster->setObjectName(QStringLiteral("ClientDataSetMaster"));
    ClientDataSetMaster->setProvider(DataSetProvider);
    DataSourceMaster = new DataSource(this);
    DataSourceMaster->setObjectName(QStringLiteral("DataSourceMaster"));
    DataSourceMaster->setDataSet(ClientDataSetMaster);

    // Detail queries that hang on DSMaster are closed before the master opens again, so none stays
    // open on the previous record. The search goes through all levels of children, so queries
    // inside the editor are found too.
    QMaster->onBeforeOpen = [this](DataSet &) {
        for (qv::data::Query *q : findChildren<qv::data::Query *>())
            if (q->masterSource() == DSMaster)
                q->close();
    };
    QMaster->onAfterOpen = [](DataSet &set) {
        // The database and the editor's own check of required fields decide.
        for (int i = 0; i < set.fieldCount(); ++i)
            set.field(i)->required = false;
    };
    // This runs at each opening because it works on the fields of the opened set. SetPrimaryKeys
    // has to mark the identity fields before a record is added, since SetAutoIncFields goes by
    // those marks. A nested set that already has an onNewRecord handler keeps it.
    ClientDataSetMaster->onAfterOpen = [this](DataSet &set) {
        SetPrimaryKeys(sClave);
        for (const QString &name : invisibleFields())
            if (Field *f = set.findField(name))
                f->visible = false;
        // Lines of documents get provisional values for their identities as the record does.
        for (int i = 0; i < set.fieldCount(); ++i)
            if (DataSet *nested = set.field(i)->nestedDataSet(); nested && !nested->onNewRecord)
                nested->onNewRecord = [this](DataSet &d) { SetAutoIncFields(d); };
    };
    ClientDataSetMaster->onNewRecord = [this](DataSet &set) { SetAutoIncFields(set); };
    // The post is aborted in every case, but the message appears only if the editor exists and was
    // accepted with mrOk. Errors from other posts pass here without a message.
    ClientDataSetMaster->onPostError = [this](DataSet &, const qv::data::DatabaseError &e, qv::data::PostErrorAction &action) {
        if (pFormEdit && pFormEdit->modalResult() == mrOk)
            qv::ui::Dialogs::information(this, dm().sSoftware, e.message());
        action = qv::data::PostErrorAction::Abort;
    };
    connect(DataSourceMaster, &DataSource::dataChange, this, &TQDBFormList::DataSourceMasterDataChange);
}

void TQDBFormList::createHeader()
{
    PanelCabeceras = new QFrame(this);
    PanelCabeceras->setObjectName(QStringLiteral("PanelCabeceras"));
    auto *header = new QHBoxLayout(PanelCabeceras);
    auto *logo = new QLabel(PanelCabeceras);
    logo->setObjectName(QStringLiteral("ImageLogo"));
    header->addWidget(logo);
    header->addStretch(1);
    // Placed where the configuration says, over the logo if need be: no layout moves it.
    LabelInfo = new QLabel(PanelCabeceras);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    // The cast relies on the base form having installed a QVBoxLayout; with another kind of layout
    // it would be undefined behaviour.
    static_cast<QVBoxLayout *>(layout())->addWidget(PanelCabeceras);
}

// No member keeps the logo label, so it is looked up by the object name that createHeader gave it.
// The two names must stay equal.
void TQDBFormList::applyHeaderConfiguration()
{
    qv::forms::applyConfiguredHeader(PanelCabeceras, findChild<QLabel *>(QStringLiteral("ImageLogo")), LabelInfo);
}

void TQDBFormList::applyEditables()
{
    // With a configuration row that has the column, its list replaces the built-in one.
    if (dm().QueryConfiguracion->isActive() && dm().QueryConfiguracion->findField(QStringLiteral("Editables"))) {
        // The presence of the column decides, not its content: an empty value also replaces the
        // built-in list and leaves sEditables empty.
        sEditables = dm().ConfigValue(QStringLiteral("Editables")).toString();
        return;
    }
    QStringList lines = builtInEditables();
    // User-defined fields stay writable in locked documents.
    if (dm().Connection->isOpen()) {
        // If the user-defined fields can't be read, the error is shown and the method goes on, so
        // the built-in lines still reach sEditables.
        try {
            for (const qv::forms::CampoDef &def : qv::forms::allCampos(*dm().Connection))
                lines << def.tabla + QLatin1Char('.') + def.campo;
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(e.message());
        }
    }
    sEditables = lines.join(QLatin1Char('\n'));
}

void TQDBFormList::createActions()
{
    dxBarManager1Bar1 = new QToolBar(this);
    dxBarManager1Bar1->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    dxBarManager1Bar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto make = [this](const char *name, const QString &caption, const QString &hint, const QKeySequence &key,
                             std::function<void()> handler) {
        // The keys are the object names passed to make. An action without an entry here would ask
        // for a picture with an empty name.
        static const QHash<QString, QString> pictures = {
            {QStringLiteral("DataSetInsert1"), QStringLiteral("document-new")},
            {QStringLiteral("DataSetEdit1"), QStringLiteral("document-properties")},
            {QStringLiteral("DataSetDelete1"), QStringLiteral("edit-delete")},
            {QStringLiteral("DataSetCopy"), QStringLiteral("edit-copy")},
            {QStringLiteral("ActionBuscar"), QStringLiteral("edit-find")},
            {QStringLiteral("ActionRefrescar"), QStringLiteral("view-refresh")},
            {QStringLiteral("ActionSeleccionar"), QStringLiteral("emblem-default")},
            {QStringLiteral("ActionConsultarRegistros"), QStringLiteral("dialog-information")},
            {QStringLiteral("ActionAjustarGrid"), QStringLiteral("zoom-fit-best")},
            {QStringLiteral("ActionPrintGrid"), QStringLiteral("document-print")},
            {QStringLiteral("ActionReminder"), QStringLiteral("appointment-new")},
            {QStringLiteral("ActionExcel"), QStringLiteral("x-office-spreadsheet")},
            {QStringLiteral("ActionEnviar"), QStringLiteral("mail-send")},
            {QStringLiteral("ActionImprimir"), QStringLiteral("document-print")},
            {QStringLiteral("ActionWhatsapp"), QStringLiteral("call-start")}};
        auto *a = new QAction(qv::ui::commandIcon(pictures.value(QString::fromLatin1(name))), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setShortcut(key);
        // The shortcut works only while the focus is in this form or one of its children, so
        // several open lists can each use Insert, Delete or Return.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The animation call belongs to the action, not to the handler. Code that calls a handler
        // directly, as FormShow does with ActionRefrescarExecute, doesn't start it.
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] {
            dm().qShowAnimate(true);
            handler();
        });
        // Qt measures the shortcut context from the widgets an action was added to. Adding it to
        // the form makes the key work from the grid and the search box, not just from the toolbar.
        addAction(a);
        return a;
    };
    DataSetInsert1 = make("DataSetInsert1", QStringLiteral("Crear"), {}, Qt::Key_Insert,
                          [this] { DataSetAction(QStringLiteral("INSERT")); });
    DataSetEdit1 = make("DataSetEdit1", QStringLiteral("Modificar"), {}, Qt::Key_Return,
                        [this] { DataSetAction(QStringLiteral("UPDATE")); });
    DataSetDelete1 = make("DataSetDelete1", QStringLiteral("Eliminar"), {}, Qt::Key_Delete,
                          [this] { DataSetAction(QStringLiteral("DELETE")); });
    DataSetCopy = make("DataSetCopy", QStringLiteral("Copiar"), {}, {}, [this] { DataSetAction(QStringLiteral("COPY")); });
    ActionBuscar = make("ActionBuscar", QStringLiteral("Buscar"), QStringLiteral("Buscar..."),
                        QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ActionBuscarExecute(); });
    ActionRefrescar = make("ActionRefrescar", QStringLiteral("Refrescar"), QStringLiteral("Ver todos"),
                           QKeySequence(Qt::CTRL | Qt::Key_G), [this] { ActionRefrescarExecute(); });
    ActionSeleccionar = make("ActionSeleccionar", QStringLiteral("Seleccionar"), {}, {}, [this] {
        // The result is set before closing, so it is already mrOk when the window goes.
        setModalResult(mrOk);
        close();
    });
    ActionConsultarRegistros = make("ActionConsultarRegistros", QStringLiteral("Consultar número de registros"), {}, {},
                                    [this] { ActionConsultarRegistrosExecute(); });
    ActionAjustarGrid = make("ActionAjustarGrid", QStringLiteral("Ajustar rejilla de datos"), {}, {},
                             [this] { cxGrid1ServerModeTableView1->resizeColumnsToContents(); });
    // Printing the grid itself is not offered.
    ActionPrintGrid = make("ActionPrintGrid", QStringLiteral("Imprimir listado..."), {}, {}, [] {});
    ActionReminder = make("ActionReminder", QStringLiteral("Avisar"), {}, {}, [this] { ActionReminderExecute(); });
    ActionExcel = make("ActionExcel", QStringLiteral("Exportar"), {}, {}, [this] { ActionExcelExecute(); });
    ActionEnviar = make("ActionEnviar", QStringLiteral("Enviar"), {}, {}, [this] { ActionEnviarExecute(); });
    ActionImprimir = make("ActionImprimir", QStringLiteral("Imprimir"), {}, {}, [this] { ActionImprimirExecute(); });
    ActionWhatsapp = make("ActionWhatsapp", QStringLiteral("Whatsapp"), {}, {}, [this] { ActionWhatsappExecute(); });
    // These start hidden. setPicker shows ActionSeleccionar when the list is used for choosing a
    // record.
    for (QAction *a : {ActionSeleccionar, ActionEnviar, ActionImprimir, ActionWhatsapp})
        a->setVisible(false);

    const QList<QList<QAction *>> groups = {{DataSetInsert1, DataSetEdit1, DataSetDelete1}, {DataSetCopy},
                                            {ActionBuscar, ActionRefrescar}, {ActionSeleccionar},
                                            {ActionImprimir, ActionEnviar, ActionWhatsapp}, {ActionReminder},
                                            {ActionExcel}};
    for (const QList<QAction *> &group : groups) {
        // The separator is placed before a group rather than after it, so the bar neither starts
        // nor ends with one.
        if (!dxBarManager1Bar1->actions().isEmpty())
            dxBarManager1Bar1->addSeparator();
        dxBarManager1Bar1->addActions(group);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(dxBarManager1Bar1);
}

void TQDBFormList::createGrid()
{
    cxTextEditSearch = new QLineEdit(this);
    cxTextEditSearch->setObjectName(QStringLiteral("cxTextEditSearch"));
    cxTextEditSearch->setPlaceholderText(QStringLiteral("Buscar..."));
    TimerDelay = new QTimer(this);
    TimerDelay->setObjectName(QStringLiteral("TimerDelay"));
    // Each change of the text restarts the single-shot timer, so the search waits for a pause of
    // half a second. Keys pressed at 0, 200 and 400 ms lead to one timeout at about 900 ms.
    TimerDelay->setInterval(500);
    TimerDelay->setSingleShot(true);
    connect(cxTextEditSearch, &QLineEdit::textChanged, this, [this] { TimerDelay->start(); });
    cxTextEditSearch->installEventFilter(this);
    connect(TimerDelay, &QTimer::timeout, this, &TQDBFormList::TimerDelayTimer);

    dxServerModeFireDACDataSource1 = new qv::data::PagedTableModel(dm().Connection, this);
    dxServerModeFireDACDataSource1->setObjectName(QStringLiteral("dxServerModeFireDACDataSource1"));
    // Pages are also fetched outside a call to reopen, where no caller could catch an exception,
    // so the model reports such failures by signal.
    connect(dxServerModeFireDACDataSource1, &qv::data::PagedTableModel::fetchFailed, this,
            [](const QString &message) { dm().qShowMessage(message); });
    // The lambda reads sTabla when a caption is wanted, not now: a derived class's constructor has
    // not run its body yet and may still set the table.
    dxServerModeFireDACDataSource1->setPresenters(&qv::forms::cellData, [this](const QString &field, const QString &caption) {
        return qv::forms::headerCaption(sTabla, field, caption);
    });
    cxGrid1ServerModeTableView1 = new QTableView(this);
    cxGrid1ServerModeTableView1->setObjectName(QStringLiteral("cxGrid1ServerModeTableView1"));
    cxGrid1ServerModeTableView1->setModel(dxServerModeFireDACDataSource1);
    cxGrid1ServerModeTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1ServerModeTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1ServerModeTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1ServerModeTableView1->setItemDelegate(new qv::forms::FocusCellDelegate(cxGrid1ServerModeTableView1));
    // Rows come in key order until the user sorts by a column.
    cxGrid1ServerModeTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting makes Qt sort at once by the section the indicator shows, so the indicator
    // must already be at -1 here.
    cxGrid1ServerModeTableView1->setSortingEnabled(true);
    cxGrid1ServerModeTableView1->horizontalHeader()->setSortIndicatorShown(true);
    connect(cxGrid1ServerModeTableView1, &QTableView::doubleClicked, this,
            [this] { cxGrid1ServerModeTableView1CellDblClick(); });
    // Qt calls slots in the order they were connected. As setModel came first, the view and its
    // header have already taken in the reset when the captions are measured and a row is made
    // current.
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, [this] {
        fitColumnCaptions();
        updateActions();
    });
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::headerDataChanged, this, [this] { fitColumnCaptions(); });
    // Rows can arrive without a reset, and the first one is what enables the actions that need a
    // record.
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::rowsInserted, this, [this] { updateActions(); });
    cxGrid1FilterBox = new qv::forms::ListFilterBar(this);
    cxGrid1FilterBox->setObjectName(QStringLiteral("cxGrid1FilterBox"));
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->addWidget(cxTextEditSearch);
    box->addWidget(cxGrid1FilterBox);
    box->addWidget(cxGrid1ServerModeTableView1, 1);
    // Giving the focus to the form puts the cursor in the search box, so the user can type at
    // once.
    setFocusProxy(cxTextEditSearch);
    createGridMenus();
    updateActions();
}

// Columns are only widened, never narrowed: with a hint of 110, a section of 80 grows to 110 while
// one of 150 stays as it is.
void TQDBFormList::fitColumnCaptions()
{
    QHeaderView *header = cxGrid1ServerModeTableView1->horizontalHeader();
    const QAbstractItemModel *model = header->model();
    QStringList captions;
    for (int c = 0; c < model->columnCount(); ++c)
        captions << model->headerData(c, Qt::Horizontal).toString();
    // A refresh with unchanged captions stops here, so widths the user has set, even ones narrower
    // than the caption, survive it.
    if (captions == m_fittedCaptions)
        return;
    m_fittedCaptions = captions;
    // The hint measures the caption as the header draws it for a selected row's columns (bold),
    // with the sort indicator.
    for (int c = 0; c < header->count(); ++c)
        if (header->sectionSize(c) < header->sectionSizeHint(c))
            header->resizeSection(c, header->sectionSizeHint(c));
}

// The release is used because the press places the cursor and would drop a selection made earlier.
// The event is still passed on, so the search box handles it as usual.
bool TQDBFormList::eventFilter(QObject *watched, QEvent *event)
{
    // A click in the search box selects its text, so typing replaces the last search.
    if (watched == cxTextEditSearch && event->type() == QEvent::MouseButtonRelease)
        cxTextEditSearch->selectAll();
    return TQDBForm::eventFilter(watched, event);
}

// Sets the statement for single records and for the list alike. A list that needs a different grid
// statement calls setGridSql afterwards; in the opposite order this method would overwrite it.
void TQDBFormList::setRecordSql(const QString &sql)
{
    sSQLEdit = sql;
    sSQL = sql;
    m_listSql.setBase(sql);
}

void TQDBFormList::setGridSql(const QString &sql)
{
    sSQL = sql;
    m_listSql.setBase(sql);
}

void TQDBFormList::setPicker(bool picker)
{
    m_picker = picker;
    // Enter picks in a picker and opens the editor in a tab.
    DataSetEdit1->setShortcut(picker ? QKeySequence() : QKeySequence(Qt::Key_Return));
    // Return may belong to just one of the two actions. If both were enabled with the same key, Qt
    // would treat the shortcut as ambiguous and trigger neither.
    ActionSeleccionar->setShortcut(picker ? QKeySequence(Qt::Key_Return) : QKeySequence());
    ActionSeleccionar->setVisible(picker);
    updateActions();
}

// Works out the enabled state from scratch, so it has to be called after a change in the rows, the
// rights, the lock or the picker mode. An open list without rows still allows inserting, while
// editing, deleting and copying need a row.
void TQDBFormList::updateActions()
{
    const bool open = dxServerModeFireDACDataSource1 && dxServerModeFireDACDataSource1->isOpen();
    const bool rows = open && dxServerModeFireDACDataSource1->rowCount() > 0;
    // A row is made current before bLock is read below, because the change of row is what lets a
    // descendant set the lock.
    if (rows && !cxGrid1ServerModeTableView1->currentIndex().isValid())
        cxGrid1ServerModeTableView1->setCurrentIndex(dxServerModeFireDACDataSource1->index(0, 0));
    DataSetInsert1->setEnabled(open && !m_rightsLocked);
    for (QAction *a : {DataSetEdit1, DataSetDelete1, DataSetCopy})
        a->setEnabled(rows && !m_rightsLocked);
    // A descendant decides the lock as a row becomes current; a locked row is not deleted.
    if (bLock)
        DataSetDelete1->setEnabled(false);
    ActionSeleccionar->setEnabled(m_picker && rows);
    for (QAction *a : {ActionEnviar, ActionImprimir, ActionWhatsapp})
        a->setEnabled(rows);
    ActionExcel->setEnabled(!dm().ConfigValue(QStringLiteral("NoExportar")).toBool());
}

// The preparation runs once; later shows return at once, without calling the base method either.
// Rights, the own-records clause and the key fields come before the first read because they shape
// it. The steps that deal with columns come after it, when the model knows them.
void TQDBFormList::FormShow()
{
    if (!m_firstShow)
        return;
    m_firstShow = false;
    applyActionRights();
    applyOwnRecordsClause();
    QStringList keys{sClave};
    if (!sClave2.isEmpty())
        keys << sClave2;
    dxServerModeFireDACDataSource1->setKeyFields(keys);
    ActionRefrescarExecute();
    TQDBForm::FormShow();
    // From here on pFormEdit is not null, which the next line depends on.
    ensureEditor();
    pFormEdit->CreateRelatedComponents(sTabla, DataSourceMaster, pFormEdit->dxLayoutControl);
    AddAllFieldsToQueries();
    hideInvisibleColumns();
    offerFilterColumns();
    restoreGridFilter();
    // The script comes last because it is given the editor's datasets too. The first refresh above
    // therefore runs before any script is loaded.
    loadScript();
}

// The list follows the main window action that sActionNameCaller names: if that one is disabled,
// inserting, editing, deleting and copying are locked here. Without a main window, a name or a
// matching action nothing is locked. The state is read at the moment of the call and not tracked
// afterwards.
void TQDBFormList::applyActionRights()
{
    QWidget *main = qv::forms::mainWindow();
    const QAction *governing = main && !sActionNameCaller.isEmpty() ? main->findChild<QAction *>(sActionNameCaller) : nullptr;
    m_rightsLocked = governing && !governing->isEnabled();
    updateActions();
}

// A missing, closed or empty user query counts as nobody logged in. userGroup and userId then
// return an empty string, and no own-records clause or hidden fields apply.
bool TQDBFormList::loggedIn() const
{
    const qv::data::Query *user = dm().QueryUsuario;
    return user && user->isActive() && !user->isEmpty();
}

QString TQDBFormList::userGroup() const
{
    return loggedIn() ? dm().QueryUsuario->value(QStringLiteral("ID_GRUPOS")).toString() : QString();
}

QString TQDBFormList::userId() const
{
    return loggedIn() ? dm().QueryUsuario->value(QStringLiteral("ID_USUARIOS")).toString() : QString();
}

// Limits the list to the user's own records when the rights row for this list has SinSolapar set.
// Group 01 is exempt, and so is a user without a row for the calling action. The search moves the
// cursor of the shared user query to the row it finds.
void TQDBFormList::applyOwnRecordsClause()
{
    if (!loggedIn() || userGroup() == QLatin1String("01"))
        return;
    qv::data::Query *user = dm().QueryUsuario;
    if (!user->locate(QStringLiteral("Objeto"), {sActionNameCaller}, true))
        return;
    const Field *own = user->findField(QStringLiteral("SinSolapar"));
    // The user's id travels as a parameter, not as part of the SQL text, so it needs no quoting.
    if (own && own->asBoolean())
        m_listSql.setOwnRecordsClause({QStringLiteral("IdUsuario = :usuario"), {{QStringLiteral("usuario"), userId()}}});
}

// The pair is stored with the field first, the reverse of the arguments: hideWithField("A", "B")
// hides A whenever B is hidden. To affect the grid columns hidden at the first show, it must be
// called before that.
void TQDBFormList::hideWithField(const QString &column, const QString &field)
{
    m_companions.append({field, column});
}

QStringList TQDBFormList::invisibleFields() const
{
    if (!loggedIn() || !dm().QueryUsuario->findField(QStringLiteral("Invisibles")))
        return {};
    // Each rights row of the user's group may hide fields; all of them apply.
    QStringList fields;
    qv::data::Query *user = dm().QueryUsuario;
    // The user query is shared with the rest of the program, so its position is noted before the
    // loop and restored after it.
    const int at = user->recNo();
    for (user->first(); !user->eof(); user->next())
        fields << qv::forms::fieldsOfTable(qv::forms::fieldListLines(user->value(QStringLiteral("Invisibles")).toString()),
                                           sTabla);
    user->setRecNo(at);
    // Pairs are tried in the order they were registered, and a column added by one can trigger a
    // later one. With B hidden, the pair that hides A with B followed by the pair that hides C
    // with A hides all three; registered the other way round, C stays visible.
    for (const auto &[field, column] : m_companions)
        if (fields.contains(field, Qt::CaseInsensitive))
            fields << column;
    return fields;
}

void TQDBFormList::hideInvisibleColumns()
{
    for (const QString &name : invisibleFields()) {
        const int column = dxServerModeFireDACDataSource1->columnOf(name);
        // Hidden fields need not be part of the grid's statement; those without a column are
        // skipped. The method only hides, so a column hidden earlier isn't brought back.
        if (column >= 0)
            cxGrid1ServerModeTableView1->setColumnHidden(column, true);
    }
}

// An editor that a descendant has already assigned is kept, and m_genericEditor is set only for
// the one built here.
void TQDBFormList::ensureEditor()
{
    if (pFormEdit)
        return;
    // A table without an editor of its own gets the generic one, laid out from its columns.
    pFormEdit = new TQDBForm(this);
    pFormEdit->setObjectName(QStringLiteral("Form") + objectName());
    auto *source = new DataSource(pFormEdit);
    // SetDataSources pairs sources by name, so this name is what connects the generic editor to
    // ClientDataSetMaster.
    source->setObjectName(QStringLiteral("DataSourceMaster"));
    auto *buttons = new QHBoxLayout;
    for (const char *name : {"ButtonAceptar", "ButtonCancelar"}) {
        auto *button = new QPushButton(pFormEdit);
        button->setObjectName(QString::fromLatin1(name));
        const bool aceptar = QString::fromLatin1(name) == QLatin1String("ButtonAceptar");
        button->setText(aceptar ? QStringLiteral("Aceptar") : QStringLiteral("Cancelar"));
        qv::ui::setButtonPicture(button, aceptar ? qv::ui::ButtonPicture::Aceptar : qv::ui::ButtonPicture::Cancelar);
        buttons->addWidget(button);
    }
    static_cast<QVBoxLayout *>(pFormEdit->layout())->addLayout(buttons);
    SetDataSources();
    m_genericEditor = true;
}

// Gives each data source of the editor the dataset of the list's source with the same name. The
// dataset is assigned once, so the method must be called again if the list's own source is later
// given another one.
void TQDBFormList::SetDataSources()
{
    if (!pFormEdit)
        return;
    for (DataSource *editorSource : pFormEdit->findChildren<DataSource *>()) {
        // An unnamed source would match whichever of ours comes first.
        if (editorSource->objectName().isEmpty())
            continue;
        // Only direct children are considered. The editor is itself a child of the list, so a
        // deeper search could find the editor's own source and pair it with itself.
        if (auto *own = findChild<DataSource *>(editorSource->objectName(), Qt::FindDirectChildrenOnly))
            editorSource->setDataSet(own->dataSet());
    }
}

// Takes field names separated by semicolons: "ID;LINEA" marks two fields, and a trailing semicolon
// does no harm. The marks go to every dataset below the form that has a field of that name.
void TQDBFormList::SetPrimaryKeys(const QString &sPrimaryKeys)
{
    const QStringList names = sPrimaryKeys.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (DataSet *set : findChildren<DataSet *>())
        for (const QString &name : names)
            if (Field *f = set->findField(name)) {
                f->inKey = true;
                // Only whole-number keys count as automatic. A text key is marked as a key but
                // gets no provisional value in SetAutoIncFields.
                if (f->dataType() == qv::data::FieldType::Integer || f->dataType() == qv::data::FieldType::LargeInt)
                    f->autoIncrement = true;
            }
}

// Provisional values count downwards in the dataset's tag. Starting from a tag of 0, the first new
// record gets -1 and the next -2, so new records stay distinct from each other until they have
// real identities. Each dataset has its own counter.
void TQDBFormList::SetAutoIncFields(DataSet &set)
{
    for (int i = 0; i < set.fieldCount(); ++i) {
        Field *f = set.field(i);
        if (!f->autoIncrement)
            continue;
        f->readOnly = false;
        set.setTag(set.tag() - 1);
        // A value that is already there is kept, though the counter has moved on by then, which
        // merely leaves a gap in the provisional numbers.
        if (f->isNull())
            f->setValue(set.tag());
    }
}

void TQDBFormList::loadScript()
{
    const QString className = qv::forms::className(this);
    // The plain list class serves many tables, so there the object name tells the scripts apart. A
    // derived class uses its class name without the first letter: TFormClientes would look for
    // FormClientes.fs.
    const QString name = (className == QLatin1String("TQDBFormList") ? objectName() : className.mid(1)) + QStringLiteral(".fs");
    // Only the SCRIPTS row is run: a file of that name in the data folder is never read.
    std::optional<QString> source;
    try {
        source = TQScript::LoadSource(connection(), name);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    // Without a script qScript stays null, and ScriptEvent then returns at once.
    if (!source)
        return;
    qScript = std::make_unique<TQScript>();
    qScript->ClearScript();
    QList<ClientDataSet *> datasets = findChildren<ClientDataSet *>(Qt::FindDirectChildrenOnly);
    if (pFormEdit)
        datasets << pFormEdit->findChildren<ClientDataSet *>(Qt::FindDirectChildrenOnly);
    // The datasets are registered under their object names before compiling, so the script can
    // refer to them by those names.
    for (ClientDataSet *set : datasets)
        qScript->AddObject(set->objectName(), set);
    qScript->CompileScript(name, *source);
}

// A null field means the change isn't tied to a single field, and the script isn't told of it. For
// a field named Total of ClientDataSetMaster the argument is "DataSet=ClientDataSetMaster,
// Field=Total" followed by a line break.
void TQDBFormList::DataSourceMasterDataChange(Field *field)
{
    if (field)
        ScriptEvent(QStringLiteral("DataChange"), QStringLiteral("DataSet=") + field->dataSet()->objectName()
                                                      + QStringLiteral(", Field=") + field->fieldName() + QStringLiteral("\r\n"));
}

void TQDBFormList::ScriptEvent(const QString &sFunction, const QString &sArgument)
{
    if (!qScript || !qScript->isCompiled())
        return;
    try {
        qScript->ExecScript(sFunction, sArgument);
    } catch (const qv::script::ScriptError &e) {
        dm().qShowMessage(e.message());
    }
}

// Drops the search condition and the restriction to shown records, then reads again. The
// own-records clause isn't touched here, so a refresh doesn't widen what the user may see.
void TQDBFormList::ActionRefrescarExecute()
{
    if (qScript)
        ScriptEvent(QString(), QString());
    m_listSql.setSearchCondition({});
    m_listSql.clearShownRecords();
    try {
        reopen();
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

// The model gets the statement without its order because it does the ordering itself, by key or by
// the user's column; sSQL keeps the complete one. Database errors pass to the caller, as
// ActionRefrescarExecute shows.
void TQDBFormList::reopen()
{
    sSQL = m_listSql.sql();
    // An open grid is read again in place: one reset of the view.
    dxServerModeFireDACDataSource1->reopen(m_listSql.sqlWithoutOrder(), m_listSql.values());
    showReadRows();
}

quint64 TQDBFormList::reopenInBackground(qv::data::BackgroundReader::Done done)
{
    // The statement is copied now because m_listSql may change while the read is running. sSQL
    // takes it over only after success, so it keeps the earlier statement if the read fails. The
    // caller's done runs in both cases, after the list has been brought up to date.
    const QString sql = m_listSql.sql();
    const auto shown = [this, sql, done = std::move(done)](const qv::data::BackgroundReader::Outcome &outcome) {
        if (outcome.succeeded()) {
            sSQL = sql;
            showReadRows();
        }
        done(outcome);
    };
    return dxServerModeFireDACDataSource1->reopenInBackground(m_listSql.sqlWithoutOrder(), m_listSql.values(), shown);
}

void TQDBFormList::showReadRows()
{
    qv::data::PagedTableModel *model = dxServerModeFireDACDataSource1;
    // The model orders its first page by the user's sort only once it knows the columns: asked
    // for again when it differs, so the rows shown and the rows located agree.
    const QHeaderView *header = cxGrid1ServerModeTableView1->horizontalHeader();
    const int section = header->sortIndicatorSection();
    // A section of -1 means no sort by the user, and one beyond the last column may be left from
    // an earlier statement; both are ignored. If the header shows column 2 descending and the
    // model reports another column or order, the model is sorted again.
    if (section >= 0 && section < model->columnCount()
        && (section != model->sortColumn() || header->sortIndicatorOrder() != model->sortOrder()))
        model->sort(section, header->sortIndicatorOrder());
    // A list read again starts at its first row, as a freshly opened one does.
    if (model->rowCount() > 0) {
        cxGrid1ServerModeTableView1->setCurrentIndex(model->index(0, 0));
        cxGrid1ServerModeTableView1->scrollToTop();
    }
    updateActions();
}

qv::data::Connection &TQDBFormList::connection()
{
    return *dm().Connection;
}

// One index serves for the name, the caption, the visibility and the type, which relies on
// fieldNames following the order of the grid's columns.
QList<qv::forms::SearchField> TQDBFormList::searchFields() const
{
    QList<qv::forms::SearchField> fields;
    const QStringList names = dxServerModeFireDACDataSource1->fieldNames();
    for (int c = 0; c < names.size(); ++c)
        fields << qv::forms::SearchField{names.at(c),
                                         dxServerModeFireDACDataSource1->headerData(c, Qt::Horizontal).toString(),
                                         !cxGrid1ServerModeTableView1->isColumnHidden(c),
                                         dxServerModeFireDACDataSource1->fieldType(c)};
    return fields;
}

// Returns an invalid QVariant for an empty name, a column the grid lacks or no current row, so
// callers can ask without testing for these first.
QVariant TQDBFormList::qGetCurrentValue(const QString &sFieldName) const
{
    if (sFieldName.isEmpty() || dxServerModeFireDACDataSource1->columnOf(sFieldName) < 0)
        return {};
    const QModelIndex current = cxGrid1ServerModeTableView1->currentIndex();
    if (!current.isValid())
        return {};
    return dxServerModeFireDACDataSource1->value(current.row(), sFieldName);
}

void TQDBFormList::ActionConsultarRegistrosExecute()
{
    const int rows = dxServerModeFireDACDataSource1->recordCount();
    // The text is translated before the number goes in, so the phrase looked up is the same for
    // any count. Zero takes the plural form.
    const QString text = rows == 1 ? dm().qLocalize(QStringLiteral("Está visualizando 1 fila."))
                                   : dm().qLocalize(QStringLiteral("Está visualizando %s filas."))
                                         .replace(QLatin1String("%s"), QString::number(rows));
    qv::ui::Dialogs::information(this, dm().sSoftware, text);
}

// Triggering the action instead of calling its handler keeps the double click equal to the button,
// including the animation call.
void TQDBFormList::cxGrid1ServerModeTableView1CellDblClick()
{
    if (m_picker && ActionSeleccionar->isEnabled())
        ActionSeleccionar->trigger();
    else if (DataSetEdit1->isEnabled())
        DataSetEdit1->trigger();
}
