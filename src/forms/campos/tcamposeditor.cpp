/*
 * Shows the rows of CAMPOS in a grid and lets the user create, change or delete one at a time. The
 * model is a copy in memory: reload() fills it from the database and setState() then brings cell
 * flags, edit triggers and toolbar actions into line with the current state. Accepting a row first
 * commits the cell still open, gathers the cells into a CampoRow and hands that to the service,
 * and a successful write ends in another reload(). When the service throws on accepting, the row
 * stays open for correction. Cancelling is a plain reload(), since nothing has been written until
 * then.
 */
#include "forms/campos/tcamposeditor.h"

#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv::campos {

namespace {

// The order must match TCamposEditor::Column, because reload() appends one item per name and the
// rest of the code finds cells by the enum: "Etiqueta" is at index 4, which is ColEtiqueta. The
// same list gives the header labels.
const QStringList kFieldNames = {
    QStringLiteral("ID_CAMPOS"), QStringLiteral("Tabla"), QStringLiteral("Campo"), QStringLiteral("Tipo"),
    QStringLiteral("Etiqueta"), QStringLiteral("Clase"), QStringLiteral("Componente"),
    QStringLiteral("Deshabilitado"), QStringLiteral("Valores"), QStringLiteral("Propiedades")};

// Fixed choices for the table and type columns, a memo for values and properties.
class CamposDelegate : public QStyledItemDelegate
{
public:
    // The editor pointer is borrowed. The grid owns the delegate and the editor owns the grid, so
    // the pointer stays valid while cells are being edited.
    CamposDelegate(const TCamposEditor *editor, QObject *parent)
        : QStyledItemDelegate(parent), m_editor(editor)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        switch (index.column()) {
        case TCamposEditor::ColTabla:
        case TCamposEditor::ColTipo: {
            auto *combo = new QComboBox(parent);
            // The choices are fetched as the cell opens, so a later fillTableChoices() shows up
            // the next time a table cell is edited.
            combo->addItems(index.column() == TCamposEditor::ColTabla ? m_editor->tableChoices() : fieldTypes());
            return combo;
        }
        case TCamposEditor::ColValores:
        case TCamposEditor::ColPropiedades:
            return new QPlainTextEdit(parent);
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        // findText() gives -1 for a text that is not in the list, and the combo then opens with
        // nothing chosen. This is how an empty cell of a new row starts.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(text));
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            memo->setPlainText(text);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Combos and memos are told apart by widget class, so the name check is reached by the
        // plain editor of ColCampo and the other columns keep the default handling.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText());
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            model->setData(index, memo->toPlainText());
        else if (index.column() == TCamposEditor::ColCampo)
            setCampo(editor, model, index);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // A name the column could not take is refused as it is typed, not only when the row is accepted.
    void setCampo(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
    {
        // Refusing works by leaving the model alone: after the message the method returns before
        // setModelData(), so the cell keeps the text it had before.
        const auto *line = qobject_cast<QLineEdit *>(editor);
        const QString error = line ? campoNameError(line->text()) : QString();
        // An empty name passes here so that the user can clear the cell and move on; the service's
        // check refuses a missing value when the row is accepted.
        if (line && !line->text().isEmpty() && !error.isEmpty()) {
            qv::ui::Dialogs::instance().message(editor, QMessageBox::Critical, qv::i18n::tr("Campos"), error,
                                                QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    const TCamposEditor *m_editor;
};

} // namespace

TCamposEditor::TCamposEditor(qv::data::Connection &db, QWidget *parent)
    : QWidget(parent), m_service(db), m_model(new QStandardItemModel(0, ColumnCount, this)), m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("CamposEditor"));
    auto *toolBar = new QToolBar(qv::i18n::tr("Campos"), this);
    toolBar->setObjectName(QStringLiteral("ToolBarCampos"));
    // The actions must exist before reload() runs at the end of the constructor, because it ends
    // in updateActions(), which uses all five pointers.
    m_insert = addAction(QStringLiteral("DataSetInsert1"), QStringLiteral("Crear"), &TCamposEditor::DataSetInsert1Execute);
    m_edit = addAction(QStringLiteral("DataSetEdit1"), QStringLiteral("Modificar"), &TCamposEditor::DataSetEdit1Execute);
    m_delete = addAction(QStringLiteral("DataSetDelete1"), QStringLiteral("Eliminar"), &TCamposEditor::DataSetDelete1Execute);
    m_post = addAction(QStringLiteral("DataSetPost1"), QStringLiteral("Aceptar"), &TCamposEditor::DataSetPost1Execute);
    m_cancel = addAction(QStringLiteral("DataSetCancel1"), QStringLiteral("Cancelar"), &TCamposEditor::DataSetCancel1Execute);
    toolBar->addActions({m_insert, m_edit, m_delete, m_post, m_cancel});

    m_model->setHorizontalHeaderLabels(kFieldNames);
    m_model->setHeaderData(ColId, Qt::Horizontal, qv::i18n::tr("Id."));
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableViewCampos"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new CamposDelegate(this, m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Connected after setModel(), which gives the view its selection model; before that there is
    // none to connect to.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TCamposEditor::updateActions);
    // Hidden columns stay in the model: idAt() needs the key, and rowAt() reads class and
    // component back so that an update passes on the values they had.
    for (int column : {int(ColId), int(ColClase), int(ColComponente)})
        m_grid->setColumnHidden(column, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(m_grid);
    fillTableChoices();
    reload();
}

QAction *TCamposEditor::addAction(const QString &name, const QString &caption, void (TCamposEditor::*slot)())
{
    // Keyed by the action's object name, so a new action needs an entry here to get its picture.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("DataSetInsert1"), QStringLiteral("document-new")},
        {QStringLiteral("DataSetEdit1"), QStringLiteral("document-properties")},
        {QStringLiteral("DataSetDelete1"), QStringLiteral("edit-delete")},
        {QStringLiteral("DataSetPost1"), QStringLiteral("emblem-default")},
        {QStringLiteral("DataSetCancel1"), QStringLiteral("window-close")}};
    auto *action = new QAction(qv::ui::commandIcon(pictures.value(name)), qv::i18n::tr(caption), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TCamposEditor::fillTableChoices()
{
    m_tables = m_service.tableChoices();
}

void TCamposEditor::reload()
{
    qv::data::Query query(&m_service.connection());
    query.setObjectName(QStringLiteral("QueryCampos"));
    query.setSQL(QStringLiteral("select * from campos"));
    query.open();
    // Cleared once the query is open, so an exception from open() would leave the rows on show and
    // the state as they were.
    m_model->setRowCount(0);
    for (query.first(); !query.eof(); query.next()) {
        QList<QStandardItem *> items;
        // Fields are looked up by name, so the column order of "select *" does not matter. A
        // column the table lacks gives an empty cell, and the item is still added to keep the
        // later columns in place.
        for (const QString &name : kFieldNames) {
            auto *item = new QStandardItem;
            const auto *field = query.findField(name);
            if (name == QLatin1String("Deshabilitado")) {
                // A missing column or a false value gives an unticked box. The state is set in
                // both cases, so the box is drawn in every row.
                item->setCheckState(field && field->asBoolean() ? Qt::Checked : Qt::Unchecked);
            } else if (field && !field->isNull()) {
                // The key is stored as a number for idAt() and the rest as text. A null field
                // leaves the cell without data, which rowAt() reads as an empty string.
                item->setData(name == QLatin1String("ID_CAMPOS") ? QVariant(field->value().toLongLong())
                                                                 : QVariant(field->asString()),
                              Qt::EditRole);
            }
            items << item;
        }
        m_model->appendRow(items);
    }
    setState(State::Browse, -1);
}

// The one place that changes m_state and m_editRow. It goes over the flags of all cells, so the
// row edited before is locked again when another state begins; row is -1 when browsing.
void TCamposEditor::setState(State state, int row)
{
    m_state = state;
    m_editRow = row;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        for (int c = 0; c < ColumnCount; ++c) {
            QStandardItem *item = m_model->item(r, c);
            // updateField() leaves table, name and type as they are, so an edit locks those cells.
            // With row 3 in Edit, its label can be changed and its name cannot; in Insert both
            // can.
            const bool fixed = state == State::Edit && (c == ColTabla || c == ColCampo || c == ColTipo);
            const bool editable = r == row && state != State::Browse && c != ColId && !fixed;
            // The disabled flag is changed by its check box, not by a text editor. When it is not
            // checkable the box is still drawn but does not react to clicks.
            item->setEditable(editable && c != ColDeshabilitado);
            item->setCheckable(c == ColDeshabilitado && editable);
        }
    }
    // Set before the current cell moves below: with AllEditTriggers a cell opens for editing as it
    // becomes the current one.
    m_grid->setEditTriggers(state == State::Browse ? QAbstractItemView::NoEditTriggers
                                                   : QAbstractItemView::AllEditTriggers);
    // An insert starts at the table; an edit starts at the label, the first visible column it may
    // change.
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, state == State::Insert ? int(ColTabla) : int(ColEtiqueta)));
    updateActions();
}

// Runs after each state change and whenever the current cell moves, since changing and deleting
// also need a current row.
void TCamposEditor::updateActions()
{
    const bool browsing = m_state == State::Browse;
    const bool hasRow = currentRow() >= 0;
    m_insert->setEnabled(browsing);
    m_edit->setEnabled(browsing && hasRow);
    m_delete->setEnabled(browsing && hasRow);
    m_post->setEnabled(!browsing);
    m_cancel->setEnabled(!browsing);
}

int TCamposEditor::currentRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void TCamposEditor::DataSetInsert1Execute()
{
    // The method is public and can be called while its action is disabled; the guard keeps a
    // second row from being opened beside the first.
    if (m_state != State::Browse)
        return;
    // Every cell gets an item, even an empty one, because setState() and rowAt() use model items
    // without checking for null.
    QList<QStandardItem *> items;
    for (int c = 0; c < ColumnCount; ++c)
        items << new QStandardItem;
    items[ColDeshabilitado]->setCheckState(Qt::Unchecked);
    m_model->appendRow(items);
    setState(State::Insert, m_model->rowCount() - 1);
}

void TCamposEditor::DataSetEdit1Execute()
{
    if (m_state == State::Browse && currentRow() >= 0)
        setState(State::Edit, currentRow());
}

void TCamposEditor::DataSetPost1Execute()
{
    if (m_state == State::Browse)
        return;
    // A cell still being typed in counts as entered.
    QWidget *open = QApplication::focusWidget();
    // commitData is a protected slot of the view, hence the call by name. It runs the delegate's
    // setModelData(), so it has to come before rowAt(); a name refused there leaves the earlier
    // text in the row read next.
    if (open && m_grid->viewport()->isAncestorOf(open))
        QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget *, open));
    const CampoRow row = rowAt(m_editRow);
    QString notice;
    try {
        if (m_state == State::Insert) {
            if (!m_service.addField(row).columnCreated)
                notice = existingFieldMessage(row.tabla, row.campo);
        } else {
            m_service.updateField(idAt(m_editRow), row);
        }
    } catch (const qv::data::DatabaseError &e) {
        // State and edited row stay as they are, so the user can correct the values and accept
        // again.
        inform(e.message());
        return;
    }
    // The notice waits until the grid shows the stored row. Its text was built from the copy in
    // row, so the reload does not affect it.
    reload();
    if (!notice.isEmpty())
        inform(notice);
}

void TCamposEditor::DataSetCancel1Execute()
{
    if (m_state != State::Browse)
        reload();
}

void TCamposEditor::DataSetDelete1Execute()
{
    const int row = currentRow();
    if (m_state != State::Browse || row < 0)
        return;
    const auto answer = qv::ui::Dialogs::instance().message(
        this, QMessageBox::Information, qv::i18n::tr("Campos"), qv::i18n::tr("¿Desea eliminar este campo?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // No, Cancel and closing the question all leave the row in place.
    if (answer != QMessageBox::Yes)
        return;
    try {
        m_service.deleteField(idAt(row));
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::instance().message(this, QMessageBox::Critical, qv::i18n::tr("Campos"), e.message(),
                                            QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    reload();
}

// Gathers a row for the service. The short texts are trimmed, so " Web " becomes "Web"; values and
// properties are passed as typed, with their line breaks and outer spaces.
CampoRow TCamposEditor::rowAt(int row) const
{
    auto text = [&](int column) { return m_model->index(row, column).data(Qt::EditRole).toString().trimmed(); };
    CampoRow r;
    r.tabla = text(ColTabla);
    r.campo = text(ColCampo);
    r.tipo = text(ColTipo);
    r.etiqueta = text(ColEtiqueta);
    r.clase = text(ColClase);
    r.componente = text(ColComponente);
    r.valores = m_model->index(row, ColValores).data(Qt::EditRole).toString();
    r.propiedades = m_model->index(row, ColPropiedades).data(Qt::EditRole).toString();
    r.deshabilitado = m_model->item(row, ColDeshabilitado)->checkState() == Qt::Checked;
    return r;
}

qlonglong TCamposEditor::idAt(int row) const
{
    // An empty key cell, as in a new row, gives 0; the callers ask for rows that came from the
    // database.
    return m_model->index(row, ColId).data(Qt::EditRole).toLongLong();
}

void TCamposEditor::inform(const QString &text)
{
    qv::ui::Dialogs::instance().message(this, QMessageBox::NoIcon, qv::i18n::tr("Campos"), text, QMessageBox::Ok,
                                        QMessageBox::Ok);
}

} // namespace qv::campos
