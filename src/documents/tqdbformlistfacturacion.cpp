/*
 * Keeps a list of commercial documents together with their lines, and adds printing, mailing,
 * reminders, locking and numbering to the base list. One table name yields the key and the SQL of
 * both levels. Opening the header dataset binds the nested lines and their handlers, whose changes
 * go to a script event that the save runs once more. Moving the focus recalculates the lock flag,
 * which governs the edit and delete commands and the checks on saving. A deletion asks the
 * database again instead of relying on that flag.
 */
#include "documents/tqdbformlistfacturacion.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "documents/documentrules.h"
#include "documents/tformfacturacion.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tformgenericquery.h"
#include "platform/ui/commandicons.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/script/scripterror.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using qv::data::ClientDataSet;
using qv::data::DataSet;
using qv::data::Field;
using qv::forms::dm;

namespace {

const QString kSharedScript = QStringLiteral("f.25.fs");

// Table and column names cannot be bound as SQL parameters, so the ones pasted into a statement go
// through this check first; values are bound instead.
QString checked(const QString &name)
{
    return qv::data::Dialect::checkedIdentifier(name);
}

// Every stored Posicion of the lines, read without moving their cursor (which may be inserting).
QList<double> positionsOf(const DataSet &lines)
{
    // Reads the row set directly. Rows too short for the column and null positions are left out,
    // so stored positions 1, null and 3 give 1 and 3; a dataset without Posicion gives an empty
    // list.
    QList<double> positions;
    const Field *position = lines.findField(QStringLiteral("Posicion"));
    if (!position)
        return positions;
    const int column = lines.fieldNames().indexOf(position->fieldName());
    for (const auto &row : lines.rowSet().rows)
        if (column < row->values.size() && !row->values.at(column).isNull())
            positions << row->values.at(column).toDouble();
    return positions;
}

} // namespace

TQDBFormListFacturacion::TQDBFormListFacturacion(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListFacturacion"));
    setWindowTitle(QStringLiteral("Facturacion"));
    QueryDetalles = new qv::data::Query(dm().Connection, this);
    QueryDetalles->setObjectName(QStringLiteral("QueryDetalles"));
    QueryDetalles->setMasterSource(DSMaster);
    DataSourceDetalles = new qv::data::DataSource(this);
    DataSourceDetalles->setObjectName(QStringLiteral("DataSourceDetalles"));
    // Needs QueryDetalles to exist already, because the lines SQL is set on it.
    setDocumentTable(QStringLiteral("INGRESOS"));

    // The base handler is copied before the member is overwritten, then called first, so the
    // base's work on the opened set is done when bindLines() looks for the nested lines.
    auto baseAfterOpen = ClientDataSetMaster->onAfterOpen;
    ClientDataSetMaster->onAfterOpen = [this, baseAfterOpen](DataSet &set) {
        if (baseAfterOpen)
            baseAfterOpen(set);
        bindLines();
    };
    createDetailGrid();
    // Checked in the deletion's own transaction, whichever command or script deletes: an issued
    // invoice leaves no hole in its series, a transferred quote stays beside its invoice.
    const auto baseBeforeDelete = ClientDataSetMaster->onBeforeDelete;
    ClientDataSetMaster->onBeforeDelete = [this, baseBeforeDelete](qv::data::DataSet &set) {
        if (baseBeforeDelete)
            baseBeforeDelete(set);
        // An empty text lets the deletion go on. Anything else is thrown as a DatabaseError, which
        // leaves the handler before the row is deleted and carries the reason to the caller.
        const QString refusal = DeletionRefusal(set.value(sClave).toString());
        if (!refusal.isEmpty())
            throw qv::data::DatabaseError(refusal);
    };

    // The lock follows the focused document.
    const auto update = [this] { DataSetEdit1Update(); };
    // A reset or newly arrived rows can change what the commands apply to without the current row
    // changing, so the lock is worked out on these signals too.
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, update);
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::rowsInserted, this, update);
    // The selection model is the one the view holds at this moment. Qt gives a view another one on
    // setModel(), so this connection would not follow a later change of model.
    connect(cxGrid1ServerModeTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        DataSetEdit1Update();
        if (ActionVerDetalles->isChecked())
            reopenDetails();
    });

    // The document commands replace the record ones of the base list.
    for (QAction *a : {ActionImprimir, ActionEnviar, ActionReminder})
        disconnect(a, &QAction::triggered, nullptr, nullptr);
    // Connected after the loop above, which cuts every receiver of triggered; in the opposite
    // order these commands would do nothing.
    connect(ActionImprimir, &QAction::triggered, this, [this] { printFocused(); });
    connect(ActionEnviar, &QAction::triggered, this, [this] { sendFocused(); });
    connect(ActionReminder, &QAction::triggered, this, [this] { remindFocused(); });
    ActionImprimir->setVisible(true);
    ActionEnviar->setVisible(true);
}

// Points the list at one document table and derives the rest from its name: INGRESOS gives the key
// ID_INGRESOS. Changing sTabla alone would leave the key and both statements on the former table.
void TQDBFormListFacturacion::setDocumentTable(const QString &table)
{
    sTabla = table;
    sClave = QStringLiteral("ID_") + table;
    setRecordSql(QStringLiteral("SELECT * FROM ") + checked(table));
    // Both uses of %2 receive the key, so INGRESOS filters with ID_INGRESOS = :ID_INGRESOS. The
    // parameter bears the name of the master's key column, and Posicion gives the lines their
    // order.
    QueryDetalles->setSQL(QStringLiteral("SELECT * FROM %1 WHERE %2 = :%2 ORDER BY Posicion")
                              .arg(checked(linesTable()), checked(sClave)));
}

void TQDBFormListFacturacion::createDetailGrid()
{
    ActionPrintN = new QAction(qv::ui::commandIcon(QStringLiteral("document-print")), QStringLiteral("Impresión múltiple..."), this);
    ActionPrintN->setObjectName(QStringLiteral("ActionPrintN"));
    connect(ActionPrintN, &QAction::triggered, this, [this] { ActionPrintNExecute(); });
    ActionVerDetalles = new QAction(qv::ui::commandIcon(QStringLiteral("view-restore")), QStringLiteral("Ver detalles"), this);
    ActionVerDetalles->setObjectName(QStringLiteral("ActionVerDetalles"));
    ActionVerDetalles->setCheckable(true);
    connect(ActionVerDetalles, &QAction::triggered, this, [this] { ActionVerDetallesExecute(); });
    ActionBuscarContenido = new QAction(qv::ui::commandIcon(QStringLiteral("edit-find-replace")), QStringLiteral("Buscar en el contenido..."), this);
    ActionBuscarContenido->setObjectName(QStringLiteral("ActionBuscarContenido"));
    connect(ActionBuscarContenido, &QAction::triggered, this, [this] { ActionBuscarContenidoExecute(); });
    for (QAction *a : {ActionPrintN, ActionVerDetalles, ActionBuscarContenido})
        addAction(a);
    dxBarManager1Bar1->addSeparator();
    dxBarManager1Bar1->addActions({ActionBuscarContenido, ActionVerDetalles, ActionPrintN});

    QueryDatos = new qv::data::PagedTableModel(dm().Connection, this);
    QueryDatos->setObjectName(QStringLiteral("QueryDatos"));
    // The caption callback asks linesTable() whenever it runs instead of holding a name captured
    // here, so it follows a later setDocumentTable().
    QueryDatos->setPresenters(&qv::forms::cellData, [this](const QString &field, const QString &caption) {
        return qv::forms::headerCaption(linesTable(), field, caption);
    });
    cxGridDetalles = new QTableView(this);
    cxGridDetalles->setObjectName(QStringLiteral("cxGridDetalles"));
    cxGridDetalles->setModel(QueryDatos);
    cxGridDetalles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list's grid and the lines share the space, the lines below, hidden until asked for.
    auto *box = static_cast<QVBoxLayout *>(layout());
    SplitterDetalles = new QSplitter(Qt::Vertical, this);
    SplitterDetalles->setObjectName(QStringLiteral("SplitterDetalles"));
    // The list's grid moves from the form's layout into the splitter, which then takes its place
    // in the same layout. The cast above is unchecked: the base form must have a QVBoxLayout.
    box->removeWidget(cxGrid1ServerModeTableView1);
    SplitterDetalles->addWidget(cxGrid1ServerModeTableView1);
    SplitterDetalles->addWidget(cxGridDetalles);
    box->addWidget(SplitterDetalles, 1);
    cxGridDetalles->hide();
}

// Runs after each opening of the header set, so it must bear repetition: the data source and keys
// are set again each time, the handlers once for each lines dataset.
void TQDBFormListFacturacion::bindLines()
{
    ClientDataSet *lines = ClientDataSetMaster->nestedDataSet(QStringLiteral("QueryDetalles"));
    // Another dataset object has none of the handlers below, so the flag falls and they are
    // installed on it. The same object keeps those it has.
    if (lines != ClientDataSetDetalles) {
        ClientDataSetDetalles = lines;
        m_linesHandlersSet = false;
    }
    DataSourceDetalles->setDataSet(lines);
    SetDataSources();
    // The header key comes first and the line key second: ID_INGRESOS;ID_INGRESOS_DATOS for
    // invoices.
    SetPrimaryKeys(sClave + QStringLiteral(";") + sClave + QStringLiteral("_DATOS"));
    // With no nested dataset the data source has just been given null, and there is nothing to
    // hang handlers on.
    if (!lines || m_linesHandlersSet)
        return;
    lines->setObjectName(QStringLiteral("ClientDataSetDetalles"));
    if (Field *key = lines->findField(sClave + QStringLiteral("_DATOS"))) {
        key->inKey = true;
        key->autoIncrement = true;
    }
    m_linesHandlersSet = true;
    // The new line's position is worked out from those already stored. positionsOf() leaves the
    // cursor alone, which matters because this runs in the middle of an insertion.
    lines->onNewRecord = [this](DataSet &set) {
        SetAutoIncFields(set);
        if (Field *position = set.findField(QStringLiteral("Posicion")))
            position->setValue(qv::documents::nextPosition(positionsOf(set)));
    };
    // IVAPorDefecto governs both defaults: when it is off, this handler fills in neither the rate
    // nor the quantity of 1.
    lines->onAfterInsert = [](DataSet &set) {
        if (!dm().ConfigValue(QStringLiteral("IVAPorDefecto")).toBool())
            return;
        set.setValue(QStringLiteral("IVA"), dm().ConfigValue(QStringLiteral("IVAGeneral")));
        set.setValue(QStringLiteral("Cantidad"), 1);
    };
    // Posting or deleting a line is reported as a change of Cantidad, the same event beforeSave()
    // runs, so one script function handles both edits and the final calculation.
    lines->onAfterPost = [this](DataSet &) { linesChanged(QStringLiteral("Cantidad")); };
    lines->onAfterDelete = [this](DataSet &) { linesChanged(QStringLiteral("Cantidad")); };
}

// The script gets its arguments as a single text, such as "DataSet=ClientDataSetDetalles,
// Field=Cantidad" and a line break. The dataset name must match the one registered in
// loadSharedScript().
void TQDBFormListFacturacion::linesChanged(const QString &fieldName)
{
    ScriptEvent(QStringLiteral("DataChange"), QStringLiteral("DataSet=ClientDataSetDetalles, Field=") + fieldName
                                                  + QStringLiteral("\r\n"));
}

// The base part runs on every show, the rest on the first one, so the connection to the edit form
// is made once and the script is loaded once.
void TQDBFormListFacturacion::FormShow()
{
    TQDBFormList::FormShow();
    if (m_shown)
        return;
    m_shown = true;
    if (pFormEdit)
        connect(pFormEdit, &TQDBForm::closed, this, [this] { printAfterSave(); });
    // An empty record gives the lines dataset its fields, so the script can see it from the start.
    try {
        QMaster->close();
        // The condition is never true, so no document is fetched. The opening still fires
        // onAfterOpen and with it bindLines(), which is why it precedes loadSharedScript(): the
        // lines are registered there if they are bound by then. An error is shown and the form
        // carries on.
        QMaster->setSQL(sSQLEdit + QStringLiteral(" WHERE 1 = 0"));
        ClientDataSetMaster->close();
        ClientDataSetMaster->open();
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    loadSharedScript();
    if (dm().ConfigValue(QStringLiteral("VerDetalles")).toBool()) {
        // setChecked() emits toggled but not triggered, and the command is connected to triggered,
        // so its method has to be called by hand.
        ActionVerDetalles->setChecked(true);
        ActionVerDetallesExecute();
    }
    if (pFormEdit && dm().ConfigValue(QStringLiteral("MaximizarVentanas")).toBool())
        pFormEdit->setWindowState(Qt::WindowMaximized);
}

// Looks up the source, registers the datasets by name and compiles. When no source is found or
// reading it fails, qScript stays as it was and beforeSave() copes with its absence.
void TQDBFormListFacturacion::loadSharedScript()
{
    // The list's own script when it has one, else the document script shared by every kind.
    const QString own = qv::forms::className(this).mid(1) + QStringLiteral(".fs");
    QString name = own;
    std::optional<QString> source;
    try {
        // The file name is the class name without its first letter: TQDBFormListFacturacion gives
        // QDBFormListFacturacion.fs. The shared script is tried when this one does not exist; a
        // database error skips that second attempt.
        source = TQScript::LoadSource(connection(), own);
        if (!source) {
            name = kSharedScript;
            source = TQScript::LoadSource(connection(), kSharedScript);
        }
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    // Scripts come from the database only: a file of that name in the data folder, which anyone
    // may have left there, is neither run nor written.
    if (!source)
        return;
    qScript = std::make_unique<TQScript>();
    qScript->ClearScript();
    // Datasets are taken from the list and the edit form themselves, not from widgets nested
    // deeper. Each is known to the script by its object name, so renaming one breaks the scripts
    // that use it.
    QList<ClientDataSet *> datasets = findChildren<ClientDataSet *>(Qt::FindDirectChildrenOnly);
    if (pFormEdit)
        datasets << pFormEdit->findChildren<ClientDataSet *>(Qt::FindDirectChildrenOnly);
    for (ClientDataSet *set : datasets)
        qScript->AddObject(set->objectName(), set);
    if (ClientDataSetDetalles)
        qScript->AddObject(QStringLiteral("ClientDataSetDetalles"), ClientDataSetDetalles);
    if (dm().QueryConfiguracion)
        qScript->AddObject(QStringLiteral("QueryConfiguracion"), dm().QueryConfiguracion);
    // Compiled last, once the names the source may refer to have been registered.
    qScript->CompileScript(name, *source);
}

// Returning false stops the save after the user has been told why. The order matters: empty lines
// go first so that they affect neither the rate check nor the totals worked out by the script.
bool TQDBFormListFacturacion::beforeSave()
{
    // A locked document keeps the amounts it was issued with; only a document being written is checked.
    if (!ClientDataSetDetalles || !ClientDataSetDetalles->isActive() || (Tag() == 2 && bLock))
        return true;
    // A line "Crear" or Enter started and the user left holds nothing to state: it is not saved,
    // nor does its default rate count among the document's rates.
    qv::documents::dropEmptyLines(*ClientDataSetDetalles, sClave);
    QList<double> rates;
    // A document marked SinIVA counts each of its checked lines at rate 0, whatever rate the line
    // holds.
    const bool sinIVA = ClientDataSetMaster->findField(QStringLiteral("SinIVA"))
                        && ClientDataSetMaster->value(QStringLiteral("SinIVA")).toBool();
    // Gives the column's place in the row values, or -1 when the table lacks it, which the loop
    // below tests before reading.
    const auto column = [this](const QString &name) {
        const Field *f = ClientDataSetDetalles->findField(name);
        return f ? int(ClientDataSetDetalles->fieldNames().indexOf(f->fieldName())) : -1;
    };
    const int rate = column(QStringLiteral("IVA"));
    const int klassColumn = column(QStringLiteral("Clase"));
    for (const auto &row : ClientDataSetDetalles->rowSet().rows) {
        // Lines with a Clase take no part in the rate check. Two plain lines at 21 and one with a
        // Clase give the rates 21 and 21.
        if (klassColumn >= 0 && klassColumn < row->values.size() && !row->values.at(klassColumn).toString().isEmpty())
            continue;
        rates << (sinIVA || rate < 0 || rate >= row->values.size() ? 0.0 : row->values.at(rate).toDouble());
    }
    if (const QString refusal = qv::documents::vatRatesRefusal(rates); !refusal.isEmpty()) {
        dm().qShowMessage(refusal);
        return false;
    }
    // The totals are worked out once more as they are saved: a script that fails leaves nothing
    // half computed in the database.
    if (qScript && qScript->isCompiled() && qScript->hasFunction(QStringLiteral("DataChange"))) {
        // The script is called directly so that its ScriptError is caught here and turns into a
        // refused save. Without a compiled DataChange function the totals are saved as they stand.
        try {
            qScript->ExecScript(QStringLiteral("DataChange"),
                                QStringLiteral("DataSet=ClientDataSetDetalles, Field=Cantidad\r\n"));
        } catch (const qv::script::ScriptError &e) {
            dm().qShowMessage(dm().qLocalize(QStringLiteral("No se ha guardado el documento: ")) + e.message());
            return false;
        }
    }
    return true;
}

// True means the number is settled, whether kept or newly taken; false means this save has no
// number to take, as when an existing document is modified without being issued.
bool TQDBFormListFacturacion::takeNumberInSave(int attempt)
{
    auto *editor = qobject_cast<TFormFacturacion *>(pFormEdit);
    const std::optional<TFormFacturacion::KeyNumbering> numbering = editor ? editor->keyNumbering() : std::nullopt;
    if (!numbering || (Tag() != 1 && !numbering->issue))
        return false;
    // A new document keeps the number it showed while that number is free; an issue always
    // takes the number now, inside the transaction that writes it.
    if (!numbering->issue && attempt == 1 && !keyTaken(numbering->key))
        return true;
    // Reached by an issue, by a key already taken, or by a second attempt, which no longer trusts
    // the number shown. A numbering without a valid date uses the current moment.
    const QDateTime date = numbering->date.isValid() ? numbering->date : QDateTime::currentDateTime();
    const QString number = dm().GetInvoicingID(sTabla, sClave, numbering->series, date);
    // The number goes into the header row before the editor hears of it, so the form shows the key
    // that is being written.
    ClientDataSetMaster->edit();
    ClientDataSetMaster->fieldByName(sClave).setValue(number);
    ClientDataSetMaster->post();
    editor->numberTaken(number);
    return true;
}

// Sets bLock for the focused row and adapts the commands to it. beforeSave() reads the same flag,
// so it has to be up to date when an editor opens.
void TQDBFormListFacturacion::DataSetEdit1Update()
{
    const bool open = dxServerModeFireDACDataSource1->isOpen();
    const bool rows = open && dxServerModeFireDACDataSource1->rowCount() > 0;
    // A picker leaves Return unbound here, so the key does not open the editor.
    DataSetEdit1->setShortcut(isPicker() ? QKeySequence() : QKeySequence(Qt::Key_Return));
    // Restored before anything else; otherwise the reason given for a locked document would stay
    // on the command after moving to an unlocked one.
    DataSetDelete1->setToolTip(DataSetDelete1->text());
    // Scheduled documents are never locked, and an empty list has no row to judge.
    if (sTabla == QLatin1String("INGRESOS_PROGRAMADOS") || !rows) {
        bLock = false;
        DataSetEdit1->setText(dm().qLocalize(QStringLiteral("Modificar")));
        return;
    }
    const QString key = qGetCurrentValue(sClave).toString();
    const bool traspasado = qGetCurrentValue(QStringLiteral("Traspasado")).toBool();
    // This asks the database, so each change of focus in a list of invoices or tickets may cost a
    // query.
    const bool inRegister = focusedRegistered();
    bLock = qv::documents::documentLocked(sTabla, key, traspasado, pagadoBloquea(), inRegister);
    // Copiar keeps the base's verdict on the rights and rows; a locked document is not deleted,
    // and the disabled command says why.
    DataSetDelete1->setEnabled(DataSetCopy->isEnabled() && !bLock);
    if (bLock)
        DataSetDelete1->setToolTip(qv::documents::lockedDeletionRefusal(sTabla, key, inRegister));
    DataSetEdit1->setText(dm().qLocalize(bLock ? QStringLiteral("Actualizar") : QStringLiteral("Modificar")));
}

// Keeps three cases apart for the lock rule: an invalid value when the configuration is closed or
// lacks the column, a null boolean when the column is null, and otherwise the stored value.
QVariant TQDBFormListFacturacion::pagadoBloquea()
{
    if (dm().QueryConfiguracion->isActive())
        if (const Field *f = dm().QueryConfiguracion->findField(QStringLiteral("PagadoBloquea")))
            return f->isNull() ? QVariant(QMetaType(QMetaType::Bool)) : f->value();
    return {};
}

bool TQDBFormListFacturacion::focusedRegistered() const
{
    return registered(qGetCurrentValue(sClave).toString());
}

bool TQDBFormListFacturacion::registered(const QString &key) const
{
    // Documents of other tables, drafts and empty keys are answered without a query.
    if (sTabla != QLatin1String("INGRESOS") && sTabla != QLatin1String("TPV"))
        return false;
    if (key.isEmpty() || qv::documents::isDraftKey(key))
        return false;
    try {
        return dm().Connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM RF WHERE NumSerieFactura = :k"),
                                            {{QStringLiteral("k"), key}})
                   .toInt()
               > 0;
    } catch (const qv::data::DatabaseError &) {
        // Without a register table nothing is registered.
        return false;
    }
}

// An empty result permits the deletion; otherwise the text is the reason to show. The handler set
// in the constructor throws it.
QString TQDBFormListFacturacion::DeletionRefusal(const QString &key) const
{
    // The stored row decides, not the grid's copy of it: another installation may have
    // transferred the document since the list was read.
    bool traspasado = false;
    // Tables without a Traspasado column count as not transferred, and the query, which would fail
    // on them, is skipped.
    if (ClientDataSetMaster->findField(QStringLiteral("Traspasado")))
        traspasado = dm().Connection
                         ->selectValue(QStringLiteral("SELECT Traspasado FROM %1 WHERE %2 = :k")
                                           .arg(checked(sTabla), checked(sClave)),
                                       {{QStringLiteral("k"), key}})
                         .toBool();
    const bool inRegister = registered(key);
    if (sTabla == QLatin1String("INGRESOS_PROGRAMADOS")
        || !qv::documents::documentLocked(sTabla, key, traspasado, pagadoBloquea(), inRegister))
        return {};
    return qv::documents::lockedDeletionRefusal(sTabla, key, inRegister);
}

// Loads the lines of the focused document into the read-only grid, apart from the dataset being
// edited. Closing first lets the SQL and its key value be replaced.
void TQDBFormListFacturacion::reopenDetails()
{
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = :%2").arg(checked(linesTable()), checked(sClave));
    try {
        QueryDatos->close();
        QueryDatos->setSQL(sql, {{sClave, qGetCurrentValue(sClave)}});
        QueryDatos->setKeyFields({QStringLiteral("Posicion")});
        QueryDatos->open();
        // Lote is hidden while its label, EtiquetaLote, is empty. The column is looked up first
        // because a lines table may not have it.
        if (const int lote = QueryDatos->columnOf(QStringLiteral("Lote")); lote >= 0)
            cxGridDetalles->setColumnHidden(lote, dm().ConfigValue(QStringLiteral("EtiquetaLote")).toString().isEmpty());
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

void TQDBFormListFacturacion::ActionVerDetallesExecute()
{
    // Qt has already flipped the check mark when triggered arrives, so this is the new state.
    // Lines are read when they are to be seen; while hidden, a change of row does not reload them.
    const bool shown = ActionVerDetalles->isChecked();
    if (shown)
        reopenDetails();
    cxGridDetalles->setVisible(shown);
}

// Selects documents by their key in a subquery, so one with several matching lines appears once.
// The text %szText% passes through arg() untouched, since only a % followed by a number is
// replaced, and reaches the search dialog as a placeholder.
QString TQDBFormListFacturacion::contentCondition() const
{
    // Case is ignored on every server, as the list's own search does.
    const QString like = dm().Connection->dialect().likeOperator();
    QStringList likes;
    for (const char *column : {"ID_PRODUCTOS", "Lote", "Descripcion", "DescripcionRTF"})
        likes << QString::fromLatin1(column) + QLatin1Char(' ') + like + QStringLiteral(" '%szText%'");
    return QStringLiteral("%1 IN (SELECT %1 FROM %2 WHERE %3)")
        .arg(checked(sClave), checked(linesTable()), likes.join(QStringLiteral(" OR ")));
}

void TQDBFormListFacturacion::ActionBuscarContenidoExecute()
{
    TFormGenericQuery dialog(qv::forms::mainWindow());
    dialog.setWindowTitle(QStringLiteral("Buscar..."));
    dialog.PrepareQuery(this, QString(), searchFields(), QString(), contentCondition());
    dialog.LabelBusqueda->hide();
    qv::ui::Dialogs::instance().exec(&dialog);
}

void TQDBFormListFacturacion::ActionPrintNExecute()
{
    const WindowClass *printing = dm().FindAnyClass(QStringLiteral("TFormImprimir"));
    if (!printing) {
        dm().reportNotAvailable(ActionPrintN->text());
        return;
    }
    // The pointer deletes the window at the end of the method, including when it is not a QDialog
    // and so was never shown.
    std::unique_ptr<QWidget> window(printing->create(this));
    if (auto *dialog = qobject_cast<QDialog *>(window.get()))
        qv::ui::Dialogs::instance().exec(dialog);
}

// Opens the header and the lines as two queries and hands them to the report with the
// configuration. Previewing, printing and PDF export all come through here; a database error is
// shown and gives false.
bool TQDBFormListFacturacion::ImprimirDocumento(const QString &sInforme, const QString &sTablaDoc,
                                                const QString &sTablaDetalles, const QString &sClaveDoc,
                                                const QString &sClaveValor, const QString &sTipo,
                                                const QString &sExportarNombre, const QString &sFiltro)
{
    // The three purchase tables join with suppliers, all others with customers.
    const bool supplier = sTablaDoc == QLatin1String("GASTOS") || sTablaDoc == QLatin1String("PEDIDOS_COMPRA")
                          || sTablaDoc == QLatin1String("ALBARANES_COMPRA");
    const QString party = supplier ? QStringLiteral("PROVEEDORES") : QStringLiteral("CLIENTES");
    const QString partyKey = supplier ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES");
    try {
        // Left joins keep the document when its party or payment method is missing. Its key is
        // also returned as Numero, so a report can use one name for every kind of document.
        qv::data::Query header(dm().Connection);
        // The payment method prints by its name (FormaPago), not by its code.
        header.setSQL(QStringLiteral("SELECT d.%2 AS Numero, CAST(:tipo AS VARCHAR(40)) AS Tipo, p.Pais AS Pais, "
                                     "f.Nombre AS FormaPago, d.* "
                                     "FROM %1 d LEFT JOIN %3 p ON p.%4 = d.%4 "
                                     "LEFT JOIN FORMAS_PAGO f ON f.ID_FORMAS_PAGO = d.ID_FORMAS_PAGO "
                                     "WHERE d.%2 = :clave")
                          .arg(checked(sTablaDoc), checked(sClaveDoc), party, partyKey));
        header.setParam(QStringLiteral("tipo"), sTipo);
        header.setParam(QStringLiteral("clave"), sClaveValor);
        header.open();
        qv::data::Query lines(dm().Connection);
        lines.setSQL(QStringLiteral("SELECT * FROM %1 WHERE %2 = :clave ORDER BY Posicion")
                         .arg(checked(sTablaDetalles), checked(sClaveDoc)));
        lines.setParam(QStringLiteral("clave"), sClaveValor);
        lines.open();
        // Just the last part of the path is kept: A/B/2.fr3 becomes INFORMES/2.fr3 under the data
        // folder.
        const QString report = QDir(dm().sPath).filePath(QStringLiteral("INFORMES/") + QDir(sInforme).dirName());
        // Both queries are local and close on return, so the report must have finished with them
        // by then.
        return dm().qPreview(report, false, sFiltro, sExportarNombre, !bSinVistaPrevia,
                             {dm().QueryConfiguracion, &header, &lines});
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    return false;
}

// Compares the whole file name and ignores the folder: A/2.fr3 matches, 12.fr3 does not.
bool TQDBFormListFacturacion::isSignedReport(const QString &sInforme)
{
    const QString name = QFileInfo(sInforme).fileName();
    return name == QLatin1String("2.fr3") || name == QLatin1String("3.fr3");
}

// Success is the default DocumentPdf, which callers test as a condition. Each failure has its own
// code, and an empty detail means there is no text for the caller to show.
TQDBFormListFacturacion::DocumentPdf TQDBFormListFacturacion::ExportarDocumentoPDF(
    const QString &sInforme, const QString &sTablaDoc, const QString &sTablaDetalles, const QString &sClaveDoc,
    const QString &sClaveValor, const QString &sTipo, const QString &file)
{
    // A file left by an earlier send must never go out as this document.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return {DocumentPdf::NotReplaced, dm().qLocalize(QStringLiteral("No se puede reemplazar el archivo %1.")).arg(file)};
    const bool printed = ImprimirDocumento(sInforme, sTablaDoc, sTablaDetalles, sClaveDoc, sClaveValor, sTipo, file,
                                           QStringLiteral("PDF"));
    // The file decides, not the result of printing: a missing or empty one is a failure even when
    // printing reported success.
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        return {DocumentPdf::PrintFailed,
                printed ? dm().qLocalize(QStringLiteral("No se pudo generar el PDF de %1.")).arg(sClaveValor) : QString()};
    // Signing needs one of the two reports and both settings; with either setting empty the PDF is
    // delivered unsigned.
    const bool sign = isSignedReport(sInforme) && !dm().ConfigValue(QStringLiteral("FirmaCertificado")).toString().isEmpty()
                      && !dm().ConfigValue(QStringLiteral("FirmaCertificadoPassword")).toString().isEmpty();
    if (sign && !dm().PDFSignature(file, file)) {
        // A document meant to go signed is not left behind unsigned for anyone to pick up.
        QFile::remove(file);
        return {DocumentPdf::SigningFailed, QString()};
    }
    return {};
}

void TQDBFormListFacturacion::printFocused()
{
    // No file name or filter is passed, unlike the PDF export, which gives both.
    ImprimirDocumento(sInformeBase, sTabla, linesTable(), sClave, qGetCurrentValue(sClave).toString(), QString(),
                      QString(), QString());
}

// Finds the address, makes the PDF and then mails it. Any step that fails or is cancelled returns
// before SendEmail, so no message leaves without its document.
void TQDBFormListFacturacion::sendFocused()
{
    const QString key = qGetCurrentValue(sClave).toString();
    const bool quote = sTabla == QLatin1String("PRESUPUESTOS");
    const QString subject = dm().ConfigValue(quote ? QStringLiteral("EmailAsuntoPresupuesto") : QStringLiteral("EmailAsunto")).toString();
    const QString body = dm().ConfigValue(quote ? QStringLiteral("EmailCuerpoPresupuesto") : QStringLiteral("EmailCuerpo")).toString();
    const bool supplier = sTabla == QLatin1String("GASTOS");
    const QString party = supplier ? QStringLiteral("PROVEEDORES") : QStringLiteral("CLIENTES");
    const QString partyKey = supplier ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES");
    qv::data::Query query(dm().Connection);
    try {
        // Returns the party's columns plus the document's key, since the same row later fills the
        // variables of subject and body. A document without a matching party gives no row, and the
        // address is then asked for.
        query.setSQL(QStringLiteral("SELECT p.*, d.%2 FROM %1 d INNER JOIN %3 p ON p.%4 = d.%4 WHERE d.%2 = :clave")
                         .arg(checked(sTabla), checked(sClave), party, partyKey));
        query.setParam(QStringLiteral("clave"), key);
        query.open();
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    QString to = query.isEmpty() ? QString() : query.fieldByName(QStringLiteral("Email")).asString();
    if (to.trimmed().isEmpty()) {
        // A typed address serves this message and is not stored with the party. Cancelling or
        // leaving it blank ends the command.
        to = qv::ui::Dialogs::instance()
                 .inputText(this, dm().qLocalize(QStringLiteral("No tiene email asignado")), QStringLiteral("Email"),
                            QString(), QLineEdit::Normal)
                 .value_or(QString());
        if (to.trimmed().isEmpty())
            return;
    }
    const QString pdf = exportFileName(key);
    if (const DocumentPdf document = ExportarDocumentoPDF(sInformeBase, sTabla, linesTable(), sClave, key, QString(), pdf);
        !document) {
        if (!document.detail.isEmpty())
            dm().qShowMessage(document.detail);
        return;
    }
    // When the variables cannot be filled, the subject or body goes out as configured.
    dm().SendEmail(to, dm().FillVars(query, subject).value_or(subject), dm().FillVars(query, body).value_or(body), pdf,
                   true);
}

void TQDBFormListFacturacion::remindFocused()
{
    // The party is coded as a letter and its key: customer 15 gives C15, supplier 15 gives P15.
    // The customer wins if the list has both columns, and with neither the text stays empty.
    QString campo;
    if (dxServerModeFireDACDataSource1->columnOf(QStringLiteral("ID_CLIENTES")) >= 0)
        campo = QStringLiteral("C") + qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString();
    else if (dxServerModeFireDACDataSource1->columnOf(QStringLiteral("ID_PROVEEDORES")) >= 0)
        campo = QStringLiteral("P") + qGetCurrentValue(QStringLiteral("ID_PROVEEDORES")).toString();
    const QString key = qGetCurrentValue(sClave).toString();
    dm().CrearAlarma(sTabla, key, campo, qGetCurrentValue(QStringLiteral("Fecha")).toDate(),
                     sElemento + QLatin1Char(' ') + key, qGetCurrentValue(QStringLiteral("Nombre")).toString(), QString());
}

// Called when the edit form closes. The request is cleared before the result is looked at, so a
// cancelled edit does not leave a print waiting for the next close.
void TQDBFormListFacturacion::printAfterSave()
{
    if (!pFormEdit || !pFormEdit->bImprimir)
        return;
    pFormEdit->bImprimir = false;
    if (bMrOK)
        ActionImprimir->trigger();
}
