/*
 * Runs SQL typed by the user and shows the result in a filterable grid, with the focused cell's
 * text below it. Text changes and the run button both lead to runSelect for a single SELECT;
 * another statement goes through a confirmation in runStatement. A successful SELECT replaces
 * QuerySQL and the grid model together. Clicking a cell sets m_focusedField and moves the query to
 * that record, and the three binary buttons depend on both.
 */
#include "tools/sqladmin/tformsqladmin.h"

#include "core/datamodulemain.h"
#include "forms/base/datasettablemodel.h"
#include "forms/base/editorrepository.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"
#include "platform/data/fielddef.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Dereferenced without a check, so the data module must exist before this form is created and for
// as long as it is used.
TDataModuleMain &dm()
{
    return *TDataModuleMain::instance();
}

} // namespace

TFormSQLAdmin::TFormSQLAdmin(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormSQLAdmin"));
    setWindowTitle(QStringLiteral("SQL Admin"));
    setAttribute(Qt::WA_DeleteOnClose);
    QuerySQL = new qv::data::Query(dm().Connection, this);
    QuerySQL->setObjectName(QStringLiteral("QuerySQL"));
    // Read-only is the resting state of the query; writeFocused lifts it for a single write.
    QuerySQL->setReadOnly(true);
    DataSourceSQL = new qv::data::DataSource(this);
    DataSourceSQL->setDataSet(QuerySQL);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Seleccionar una tabla:"), this);
    cxComboBoxTable = new QComboBox(this);
    cxComboBoxTable->setObjectName(QStringLiteral("cxComboBoxTable"));
    cxComboBoxTable->setMinimumWidth(220);
    label->setBuddy(cxComboBoxTable);
    ButtonEjecutar = new QPushButton(qv::ui::commandIcon(QStringLiteral("system-run")), QStringLiteral("Ejecutar"), this);
    ButtonEjecutar->setObjectName(QStringLiteral("ButtonEjecutar"));
    ButtonExportar = new QPushButton(qv::ui::commandIcon(QStringLiteral("x-office-spreadsheet")), QStringLiteral("Exportar"), this);
    ButtonExportar->setObjectName(QStringLiteral("ButtonExportar"));
    ButtonSeleccionar = new QPushButton(qv::ui::commandIcon(QStringLiteral("document-open")), QStringLiteral("Seleccionar"), this);
    ButtonSeleccionar->setObjectName(QStringLiteral("ButtonSeleccionar"));
    ButtonVer = new QPushButton(qv::ui::commandIcon(QStringLiteral("text-x-preview")), QStringLiteral("Ver"), this);
    ButtonVer->setObjectName(QStringLiteral("ButtonVer"));
    ButtonVaciar = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-clear")), QStringLiteral("Vaciar"), this);
    ButtonVaciar->setObjectName(QStringLiteral("ButtonVaciar"));
    // Off until cellFocused finds a Blob cell, because the buttons act on the focused field.
    enableBinaryButtons(false);
    top->addWidget(label);
    top->addWidget(cxComboBoxTable);
    top->addStretch(1);
    top->addWidget(ButtonSeleccionar);
    top->addWidget(ButtonVer);
    top->addWidget(ButtonVaciar);
    top->addWidget(ButtonEjecutar);
    top->addWidget(ButtonExportar);

    cxMemoSQL = new QPlainTextEdit(this);
    cxMemoSQL->setObjectName(QStringLiteral("cxMemoSQL"));
    FindPanel = new QLineEdit(this);
    FindPanel->setObjectName(QStringLiteral("FindPanel"));
    FindPanel->setPlaceholderText(QStringLiteral("Buscar..."));
    FindPanel->setClearButtonEnabled(true);
    cxGridSQL = new QTableView(this);
    cxGridSQL->setObjectName(QStringLiteral("cxGridSQL"));
    cxGridSQL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridSQL->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_filter = new QSortFilterProxyModel(this);
    // Column -1 makes the filter search every column, so a row stays when one of its cells
    // matches.
    m_filter->setFilterKeyColumn(-1);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The grid sees the proxy's rows, so with a filter its row numbers are not record numbers;
    // cellFocused translates them.
    cxGridSQL->setModel(m_filter);
    // Number cells edit every digit they hold, in the interface language's notation.
    cxGridSQL->setItemDelegate(new qv::forms::FocusCellDelegate(cxGridSQL));
    cxDBMemoField = new QPlainTextEdit(this);
    cxDBMemoField->setObjectName(QStringLiteral("cxDBMemoField"));
    cxDBMemoField->setReadOnly(true);
    LabelEstado = new QLabel(this);
    LabelEstado->setObjectName(QStringLiteral("LabelEstado"));
    LabelEstado->setWordWrap(true);
    LabelEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QWidget(this);
    auto *gridLayout = new QVBoxLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(FindPanel);
    gridLayout->addWidget(cxGridSQL);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(cxMemoSQL);
    split->addWidget(grid);
    split->addWidget(cxDBMemoField);
    // Extra height goes to the grid, the pane at index 1.
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(LabelEstado);

    // Picking "clientes" writes "SELECT * FROM clientes;". The semicolon makes cxMemoSQLChange run
    // it at once, with no press of the button. activated comes from the user's choice and not from
    // filling the list, so opening the form runs nothing.
    connect(cxComboBoxTable, &QComboBox::activated, this, [this](int index) {
        cxMemoSQL->setPlainText(QStringLiteral("SELECT * FROM ") + cxComboBoxTable->itemText(index) + QLatin1Char(';'));
    });
    connect(cxMemoSQL, &QPlainTextEdit::textChanged, this, &TFormSQLAdmin::cxMemoSQLChange);
    connect(ButtonEjecutar, &QPushButton::clicked, this, &TFormSQLAdmin::ButtonEjecutarClick);
    connect(ButtonExportar, &QPushButton::clicked, this, [this] { dm().ExportGrid(cxGridSQL); });
    connect(ButtonSeleccionar, &QPushButton::clicked, this, &TFormSQLAdmin::ButtonSeleccionarClick);
    connect(ButtonVer, &QPushButton::clicked, this, &TFormSQLAdmin::ButtonVerClick);
    connect(ButtonVaciar, &QPushButton::clicked, this, &TFormSQLAdmin::ButtonVaciarClick);
    // A fixed string is matched literally, so a dot or an asterisk in the search box has no
    // special meaning.
    connect(FindPanel, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);
    connect(cxGridSQL, &QTableView::clicked, this, &TFormSQLAdmin::cellFocused);

    dm().SetMainConfig(this, true);
    resize(900, 650);
    // Left for last because a database error is written to LabelEstado, which must exist by then.
    listTables();
}

// With "dbo.clientes", "dbo.ventas" and "otro.notas" the first dot is at 3, the prefix is "dbo."
// and the result is "clientes", "ventas" and "otro.notas". Names of another owner keep theirs, so
// they can still be queried. A first name without a dot leaves the whole list as it is.
QStringList TFormSQLAdmin::shortNames(const QStringList &names)
{
    if (names.isEmpty())
        return names;
    // The owner prefix is read off the first name and cut from all of them.
    const qsizetype dot = names.first().indexOf(QLatin1Char('.'));
    if (dot < 0)
        return names;
    const QString prefix = names.first().left(dot + 1);
    QStringList cut;
    for (const QString &name : names)
        cut << (name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    return cut;
}

void TFormSQLAdmin::listTables()
{
    try {
        qv::data::Connection &connection = *dm().Connection;
        QStringList names = connection.dialect().tables(connection) + connection.dialect().views(connection);
        // Sorting comes before the cut, so the prefix is taken from the alphabetically first name
        // of tables and views together.
        names.sort(Qt::CaseInsensitive);
        cxComboBoxTable->addItems(shortNames(names));
    } catch (const qv::data::DatabaseError &e) {
        showStatus(e.message());
    }
}

void TFormSQLAdmin::enableBinaryButtons(bool enabled)
{
    for (QPushButton *button : {ButtonSeleccionar, ButtonVer, ButtonVaciar})
        button->setEnabled(enabled);
}

void TFormSQLAdmin::showStatus(const QString &text)
{
    LabelEstado->setText(text);
}

void TFormSQLAdmin::cxMemoSQLChange()
{
    const QString sql = cxMemoSQL->toPlainText();
    // The semicolon is the sign that the text is complete. While it is there, each further edit
    // comes through here again and runs the SELECT anew.
    if (!sql.contains(QLatin1Char(';')))
        return;
    // Only a whole SELECT runs on its own; a statement that changes data waits for "Ejecutar",
    // so a half-typed DELETE never reaches the database.
    if (!qv::data::isSingleSelect(sql)) {
        showStatus(qv::i18n::tr("Pulse \"Ejecutar\" para ejecutar esta sentencia."));
        return;
    }
    try {
        runSelect(sql);
    } catch (const qv::data::DatabaseError &e) {
        // While typing, an error is the normal state of a half-written query: said, not shown.
        showStatus(e.message());
    }
}

// Throws when the query fails, leaving the previous result on screen, and returns true otherwise.
// The two callers catch the error and differ in how loudly they report it.
bool TFormSQLAdmin::runSelect(const QString &sql)
{
    // A separate query: the shown result stays when this one fails.
    auto *next = new qv::data::Query(dm().Connection, this);
    next->setObjectName(QStringLiteral("QuerySQL"));
    next->setReadOnly(true);
    next->setSQL(sql);
    // The capped form that runs hides the table: binary values are written to the typed one.
    next->setUpdateTableName(next->updateTableName());
    try {
        // Both limits go with the query: kRowCap bounds the rows and kTimeoutMs the time, so a
        // careless SELECT on a large table does not hold the form.
        qv::data::openReadOnly(*next, {kRowCap, kTimeoutMs});
    } catch (...) {
        // The form owns the new query, so without this each failed attempt while typing would stay
        // in memory until the form closes.
        delete next;
        throw;
    }
    // The old query is deleted last, once the data source and the grid model have moved to the new
    // one and nothing here refers to it.
    qv::data::Query *previous = QuerySQL;
    QuerySQL = next;
    DataSourceSQL->setDataSet(QuerySQL);
    rebuildGrid();
    delete previous;
    // Reaching the cap is read as a cut result, so a table with exactly kRowCap rows also gets the
    // "first rows" text.
    const int rows = QuerySQL->recordCount();
    showStatus(rows >= kRowCap ? qv::i18n::tr("%1 filas (se muestran las primeras %1)").arg(rows)
                               : qv::i18n::tr("%1 filas").arg(rows));
    return true;
}

// Gives the grid a new model for the current result. Call it after DataSourceSQL points at the new
// query, since the model is built on that source.
void TFormSQLAdmin::rebuildGrid()
{
    QAbstractItemModel *old = m_filter->sourceModel();
    auto *model = new qv::forms::DataSetTableModel(DataSourceSQL, m_filter);
    connect(model, &qv::forms::DataSetTableModel::valueRefused, this, [this](const QString &why) { showStatus(why); });
    // The proxy gets the new model before the old one is deleted, so it is not left on a dead
    // model. The first time there is no old one and the delete does nothing.
    m_filter->setSourceModel(model);
    delete old;
    cxGridSQL->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    // The focused cell belonged to the previous result, whose columns may differ, so the field,
    // its text and the buttons are reset until the next click.
    cxDBMemoField->clear();
    m_focusedField.clear();
    enableBinaryButtons(false);
}

void TFormSQLAdmin::ButtonEjecutarClick()
{
    const QString sql = cxMemoSQL->toPlainText().trimmed();
    if (sql.isEmpty())
        return;
    try {
        // The same test as while typing, but here the semicolon is optional and other statements
        // go on to the confirmation.
        if (qv::data::isSingleSelect(sql))
            runSelect(sql);
        else
            runStatement(sql);
    } catch (const qv::data::DatabaseError &e) {
        // The user asked for this run, so the error also opens a box, unlike the one met while
        // typing.
        showStatus(e.message());
        qv::ui::Dialogs::instance().message(this, QMessageBox::Critical, dm().sSoftware, e.message(), QMessageBox::Ok,
                                            QMessageBox::Ok);
    }
}

void TFormSQLAdmin::runStatement(const QString &sql)
{
    const QString question = qv::i18n::tr("Esta sentencia puede cambiar o borrar datos de la base de datos:")
                             + QStringLiteral("\n\n") + sql + QStringLiteral("\n\n") + qv::i18n::tr("¿Desea ejecutarla?");
    // No is the default button, so pressing Enter by reflex does not run the statement.
    const auto answer = qv::ui::Dialogs::instance().message(this, QMessageBox::Warning, dm().sSoftware, question,
                                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        showStatus(qv::i18n::tr("Sentencia no ejecutada."));
        return;
    }
    // An error leaves from here to ButtonEjecutarClick. A negative count is shown as 0.
    const qint64 changed = dm().Connection->execSQL(sql);
    showStatus(qv::i18n::tr("Sentencia ejecutada. Filas afectadas: %1").arg(qMax<qint64>(changed, 0)));
}

void TFormSQLAdmin::cellFocused()
{
    const QModelIndex shown = cxGridSQL->currentIndex();
    // Two positions are kept: the one in the filtered grid, to restore the focus, and the one in
    // the source model, to find the record.
    const QModelIndex index = m_filter->mapToSource(shown);
    auto *model = qobject_cast<qv::forms::DataSetTableModel *>(m_filter->sourceModel());
    m_focusedField = index.isValid() && model ? model->fieldName(index.column()) : QString();
    // Without a field or a record there is nothing to show, and the record must not be moved.
    if (m_focusedField.isEmpty() || QuerySQL->isEmpty())
        return;
    // Moving the record redraws the grid, which forgets its focused cell: it is put back.
    QuerySQL->setRecNo(index.row() + 1);
    cxGridSQL->setCurrentIndex(m_filter->index(shown.row(), shown.column()));
    const qv::data::Field &f = QuerySQL->fieldByName(m_focusedField);
    // Binary content has no readable text, so the memo stays empty and the buttons are the way to
    // reach it.
    const bool binary = f.dataType() == qv::data::FieldType::Blob;
    enableBinaryButtons(binary);
    cxDBMemoField->setPlainText(binary ? QString() : f.asString());
}

void TFormSQLAdmin::ButtonVerClick()
{
    const QString field = m_focusedField;
    // The checks run in this order because fieldByName needs a field name and an open query.
    if (field.isEmpty() || !QuerySQL->isActive() || QuerySQL->fieldByName(field).isNull()) {
        qv::ui::Dialogs::information(this, dm().sSoftware, QStringLiteral("No existe recurso asociado."));
        return;
    }
    // Each view overwrites the same file in the data folder, and the extension is .txt whatever
    // the value holds.
    const QString file = dm().sPath + QStringLiteral("/temp.txt");
    QSaveFile out(file);
    // The file is opened for the user only after commit() has put it in place whole.
    if (!out.open(QIODevice::WriteOnly) || out.write(QuerySQL->fieldByName(field).asBytes()) < 0 || !out.commit()) {
        qv::ui::Dialogs::error(this, dm().sSoftware,
                               qv::i18n::tr("No se puede guardar el archivo %1: %2").arg(file, out.errorString()));
        return;
    }
    dm().OpenUrl(QUrl::fromLocalFile(file));
}

void TFormSQLAdmin::ButtonSeleccionarClick()
{
    // Unlike viewing and emptying, a null value is accepted here, since this is how an empty cell
    // gets its content.
    if (m_focusedField.isEmpty() || !QuerySQL->isActive() || QuerySQL->isEmpty())
        return;
    const QString path = qv::ui::Dialogs::instance().openFileName(this, QStringLiteral("Seleccionar"), dm().sPath, QString());
    if (path.isEmpty())
        return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qv::ui::Dialogs::error(this, dm().sSoftware,
                               qv::i18n::tr("No se puede leer el archivo %1: %2").arg(path, in.errorString()));
        return;
    }
    // The whole file is held in memory. An empty file still makes a valid value, so it is stored
    // as zero bytes and does not clear the field.
    const QByteArray bytes = in.readAll();
    if (writeFocused(bytes))
        showStatus(qv::i18n::tr("Archivo %1 guardado en %2.").arg(QDir::toNativeSeparators(path), m_focusedField));
}

void TFormSQLAdmin::ButtonVaciarClick()
{
    const QString field = m_focusedField;
    if (field.isEmpty() || !QuerySQL->isActive() || QuerySQL->isEmpty() || QuerySQL->fieldByName(field).isNull()) {
        qv::ui::Dialogs::information(this, dm().sSoftware, QStringLiteral("No existe recurso asociado."));
        return;
    }
    // An invalid QVariant is the agreed sign for clearing the field to null.
    if (writeFocused(QVariant()))
        showStatus(qv::i18n::tr("%1 vaciado.").arg(field));
}

// Writes to the focused field of the current record and reports a DatabaseError itself, in the
// status line and in a box, so callers add a message just for success.
bool TFormSQLAdmin::writeFocused(const QVariant &value)
{
    const QString field = m_focusedField;
    try {
        // A row is found again by its key: without the whole primary key in the result the write
        // could reach other rows holding the same values, so it is refused.
        qv::data::Connection &connection = *dm().Connection;
        const QString table = QuerySQL->updateTableName();
        if (table.isEmpty())
            throw qv::data::DatabaseError(qv::i18n::tr("No se sabe en qué tabla guardar el valor."));
        QStringList keys;
        for (const qv::data::FieldDef &column : connection.dialect().columns(connection, table))
            if (column.primaryKey)
                keys << column.name;
        if (keys.isEmpty())
            throw qv::data::DatabaseError(
                qv::i18n::tr("La tabla %1 no tiene clave primaria: no se puede guardar el valor.").arg(table));
        // Each part of the key must be present: with a key of "id" and "linea", a result holding
        // "id" alone is refused.
        for (const QString &key : keys)
            if (!QuerySQL->findField(key))
                throw qv::data::DatabaseError(
                    qv::i18n::tr("El resultado no incluye la columna %1 de la clave de %2: no se puede guardar el valor.")
                        .arg(key, table));
        // Lifted after the checks, so a refused write leaves the query read-only throughout; both
        // ways out of the inner block set it back.
        QuerySQL->setReadOnly(false);
        try {
            QuerySQL->edit();
            if (value.isValid())
                QuerySQL->fieldByName(field).setValue(value);
            else
                QuerySQL->fieldByName(field).clear();
            QuerySQL->post();
        } catch (...) {
            // A failed post can leave the record in edit state, and the half-made change is
            // dropped. If the query is already back in Browse there is nothing to cancel.
            if (QuerySQL->state() != qv::data::DataSetState::Browse)
                QuerySQL->cancel();
            QuerySQL->setReadOnly(true);
            // Passed on so the outer handler can report a DatabaseError; another kind of exception
            // goes on to the caller.
            throw;
        }
        QuerySQL->setReadOnly(true);
        return true;
    } catch (const qv::data::DatabaseError &e) {
        showStatus(e.message());
        qv::ui::Dialogs::error(this, dm().sSoftware, e.message());
        return false;
    }
}
