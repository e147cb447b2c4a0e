/*
 * Edits one business document, such as a sales invoice, a quote or a purchase: a header, a grid of
 * lines, totals and payment, bound to two data sources. The constructor builds the widgets once;
 * FormShow then fits them to the table, the Tag and the state of the document. Cell delegates pass
 * typed text to handlers that move the line set to the row and post the change. newNumber, the
 * series box and cxButtonExpedirClick draw document numbers and record each in m_numbering, which
 * keyNumbering offers as long as the key stays the one given.
 */
#include "documents/tformfacturacion.h"

#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "core/services/datasethelpers.h"
#include "forms/base/datasettablemodel.h"
#include "documents/descriptiondelegate.h"
#include "documents/documenttypeahead.h"
#include "documents/richdescriptiondelegate.h"
#include "documents/documentvalidation.h"
#include "documents/tqdbformlistfacturacion.h"
#include "forms/bankaccountcheck.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/dblookupcombo.h"
#include "forms/base/editorrepository.h"
#include "forms/base/formhelpers.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/richtext/rtfreader.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QStringListModel>
#include <QEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QDropEvent>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using qv::data::DataSet;
using qv::data::Field;
using qv::forms::dm;

namespace {

// A sales key that begins with this text is a draft. The prefix decides whether "Expedir" is
// shown, which text a new number is asked for with, and whether attachments are open.
const QString kDraft = QStringLiteral("Borr");
const QString kGeneralPage = QStringLiteral("dxLayoutGroupDatosGenerales");
// The dragged line's key travels under this type, so nothing else dropped on the grid counts.
const char *const kLineMime = "application/x-quorvel-linea";

// An empty field name leaves the box unbound for now: the number box is made that way, because its
// key column is known only when FormShow runs.
qv::forms::DBEdit *boundEdit(QWidget *parent, qv::data::DataSource *source, const QString &name, const QString &field)
{
    auto *edit = new qv::forms::DBEdit(parent);
    edit->setObjectName(name);
    edit->setBinding(source, field);
    return edit;
}

// Wide enough for `sample` in the edit's own font: the row across the top leaves its boxes too
// little room to show a whole date, number or name.
void fitText(QLineEdit *edit, const QString &sample)
{
    // Sets a minimum, not a fixed width, so the layout can still widen the box. The margins are
    // added because the text is drawn inside them.
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(sample) + margins.left() + margins.right() + 12);
}

qv::forms::DBCheckBox *boundCheck(QWidget *parent, qv::data::DataSource *source, const QString &name,
                                  const QString &caption, const QString &field)
{
    auto *box = new qv::forms::DBCheckBox(parent);
    box->setObjectName(name);
    box->setText(caption);
    box->setBinding(source, field);
    return box;
}

// A cell edited as text whose value goes to `commit` with its row instead of straight into the
// field, saying whether Enter ended the edit. A memo editor for long texts (Enter breaks a line).
class TextCellDelegate : public qv::forms::FocusCellDelegate
{
public:
    using Commit = std::function<void(int row, const QString &text, bool enter)>;
    // For one edit Qt calls createEditor, then setEditorData, then eventFilter for the keys and
    // setModelData at the end. m_enter lives through that sequence: cleared at the start, set by
    // the last key, used up by the commit.
    TextCellDelegate(const QString &editorName, bool memo, Commit commit, QObject *parent)
        : FocusCellDelegate(parent), m_editorName(editorName), m_memo(memo), m_commit(std::move(commit))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        QWidget *editor = m_memo ? static_cast<QWidget *>(new QPlainTextEdit(parent)) : new QLineEdit(parent);
        editor->setObjectName(m_editorName);
        // An Enter left over from an edit that never committed must not count for this one.
        m_enter = false;
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // createEditor makes only these two kinds of editor, so whatever is not a memo can be cast
        // to a line edit.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            memo->setPlainText(index.data(Qt::EditRole).toString());
        else
            static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const auto *memo = qobject_cast<QPlainTextEdit *>(editor);
        const QString text = memo ? memo->toPlainText() : static_cast<QLineEdit *>(editor)->text();
        // Read and cleared in one step, so a second commit without a new Enter reports false.
        const bool enter = std::exchange(m_enter, false);
        // Unchanged text is passed on only after Enter: confirming a code as it stands must still
        // reach the handler, which may start the next line, while just leaving the cell writes
        // nothing.
        if (text != index.data(Qt::EditRole).toString() || enter)
            m_commit(index.row(), text, enter);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Runs before the base filter, which may commit the edit on this very key. Each key press
        // overwrites the flag, so only the last key counts; in a memo Enter is part of the text
        // and is not tracked.
        if (event->type() == QEvent::KeyPress && !m_memo) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            m_enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        return FocusCellDelegate::eventFilter(object, event);
    }

private:
    QString m_editorName;
    bool m_memo;
    Commit m_commit;
    // Mutable because Qt's delegate methods, createEditor and setModelData among them, are const.
    mutable bool m_enter = false;
};

// The lines' other cells: Enter that ends an edit is reported with the cell, once the edit has
// reached the line (the delegate commits it later in the same turn of the event loop).
class LineCellDelegate : public qv::forms::FocusCellDelegate
{
public:
    using Entered = std::function<void(int row, int column)>;
    LineCellDelegate(Entered entered, QObject *parent)
        : FocusCellDelegate(parent), m_entered(std::move(entered))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Kept as a persistent index: it follows its row when rows are inserted or removed, and
        // turns invalid if the row goes.
        m_editing = index;
        return FocusCellDelegate::createEditor(parent, option, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The base class acts on the key first; its answer is returned unchanged, so this filter
        // only watches.
        const bool handled = FocusCellDelegate::eventFilter(object, event);
        if (event->type() != QEvent::KeyPress || !m_editing.isValid())
            return handled;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Copied now, because by the time the timer fires the index may be invalid or belong
            // to another edit.
            const int row = m_editing.row();
            const int column = m_editing.column();
            // The delegate is the timer's context, so the call is dropped if the delegate is
            // destroyed before it fires.
            QTimer::singleShot(0, this, [this, row, column] { m_entered(row, column); });
        }
        return handled;
    }

private:
    Entered m_entered;
    mutable QPersistentModelIndex m_editing;
};

void putValue(DataSet &set, const QString &field, const QVariant &value)
{
    // A field the table lacks is skipped, and the set is not put into edit mode for it. That lets
    // callers name fields that only some document tables have.
    if (Field *f = set.findField(field)) {
        set.edit();
        f->setValue(value);
    }
}

} // namespace

TFormFacturacion::TFormFacturacion(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("FormFacturacion"));
    // The data sources come before the widgets, because each create step binds its controls to
    // them.
    DataSourceMaster = new qv::data::DataSource(this);
    DataSourceMaster->setObjectName(QStringLiteral("DataSourceMaster"));
    DataSourceDetalles = new qv::data::DataSource(this);
    DataSourceDetalles->setObjectName(QStringLiteral("DataSourceDetalles"));
    dxLayoutControlGroup1 = new QWidget(this);
    dxLayoutControlGroup1->setObjectName(QStringLiteral("dxLayoutControlGroup1"));
    auto *data = new QVBoxLayout(dxLayoutControlGroup1);
    data->setContentsMargins(0, 0, 0, 0);
    // The pages sit inside dxLayoutControlGroup1, so that cxButtonExpedirClick can disable them
    // all with one call.
    data->addWidget(dxLayoutScroll);
    static_cast<QVBoxLayout *>(layout())->addWidget(dxLayoutControlGroup1, 1);
    createHeader();
    createLines();
    createTotals();
    createButtons();
    Documentos = new qv::forms::DocumentsTab(*this);
}

TFormFacturacion::~TFormFacturacion()
{
    // Before any child goes: the focus moves while widgets are torn down, and the rich-text
    // popup of a line gives its lent panel back to the product editor, itself a child here.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (m_richDescriptionDelegate)
        static_cast<RichDescriptionDelegate *>(m_richDescriptionDelegate)->giveBackPanel();
}

void TFormFacturacion::createHeader()
{
    using Kind = qv::ui::LayoutGroup::Kind;
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, kGeneralPage, QStringLiteral("Datos generales"));
    // One row across the top: the document's number and date, the party, the conditions.
    auto *general = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupGeneral"), QString(), Kind::Row, page);
    auto *document = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupDocumento"), QStringLiteral("Documento"),
                                               Kind::Box, general);
    auto *party = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupTercero"), QStringLiteral("Datos fiscales"),
                                            Kind::Row, general);
    auto *partyLeft = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupTerceroNombre"), QString(), Kind::Plain, party);
    auto *partyRight = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupTerceroDireccion"), QString(), Kind::Plain, party);
    auto *conditions = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupCondiciones"), QStringLiteral("Condiciones"),
                                                 Kind::Box, general);

    DBEditFecha = boundEdit(this, DataSourceMaster, QStringLiteral("DBEditFecha"), QStringLiteral("Fecha"));
    dxLayoutControl->addItem(QStringLiteral("LayoutFecha"), QStringLiteral("Fecha:"), DBEditFecha, document);
    DBEditNumero = boundEdit(this, DataSourceMaster, QStringLiteral("DBEditNumero"), QString());
    // Stays locked until a double click, which eventFilter passes to DBEditNumeroDblClick.
    DBEditNumero->setReadOnly(true);
    DBEditNumero->installEventFilter(this);
    dxLayoutControl->addItem(QStringLiteral("LayoutNumero"), QStringLiteral("Número:"), DBEditNumero, document);
    fitText(DBEditFecha, QStringLiteral("00/00/0000"));
    fitText(DBEditNumero, QStringLiteral("WWW-000000"));
    cxComboBoxSerie = new QComboBox(this);
    cxComboBoxSerie->setObjectName(QStringLiteral("cxComboBoxSerie"));
    // currentIndexChanged also fires when code fills or selects the box. The flag keeps those
    // changes from drawing a new number.
    connect(cxComboBoxSerie, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_settingSerie)
            cxComboBoxSeriePropertiesEditValueChanged();
    });
    dxLayoutControl->addItem(QStringLiteral("LayoutSerie"), QStringLiteral("Serie:"), cxComboBoxSerie, document);

    cxDBLookupComboBoxNombre = boundEdit(this, DataSourceMaster, QStringLiteral("cxDBLookupComboBoxNombre"),
                                         QStringLiteral("Nombre"));
    auto *name = new QWidget(this);
    auto *nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(cxDBLookupComboBoxNombre, 1);
    auto *pick = new QToolButton(name);
    pick->setObjectName(QStringLiteral("ButtonSeleccionarTercero"));
    pick->setText(QStringLiteral("..."));
    pick->setIcon(qv::ui::commandIcon(QStringLiteral("edit-find")));
    connect(pick, &QToolButton::clicked, this, [this] { OnButtonClickProperties(1); });
    nameRow->addWidget(pick);
    dxLayoutControl->addItem(QStringLiteral("LayoutNombre"), QStringLiteral("Nombre fiscal:"), name, partyLeft);
    // Must follow the creation of the name box, since it attaches the completer and its signals to
    // it.
    watchPartyTyping();
    cxDBTextEditId = boundEdit(this, DataSourceMaster, QStringLiteral("cxDBTextEditId"), QStringLiteral("ID_CLIENTES"));
    dxLayoutControl->addItem(QStringLiteral("LayoutId"), QStringLiteral("Código:"), cxDBTextEditId, partyLeft);
    // The party's boxes show a usual name, address or town whole, however narrow the window.
    const QString usualName = QStringLiteral("Distribuciones Martínez S.L.");
    fitText(cxDBLookupComboBoxNombre, usualName);
    fitText(cxDBTextEditId, QStringLiteral("0000000000"));
    // The object is named from its field, so "NIF" gives DBEditNIF inside LayoutNIF. An empty
    // caption hides the label altogether, as for the town beside its postcode.
    const auto partyField = [this](const QString &field, const QString &caption, qv::ui::LayoutGroup *column,
                                   const QString &sample) {
        qv::forms::DBEdit *edit = boundEdit(this, DataSourceMaster, QStringLiteral("DBEdit") + field, field);
        fitText(edit, sample);
        dxLayoutControl->addItem(QStringLiteral("Layout") + field, caption, edit, column,
                                 caption.isEmpty() ? qv::ui::CaptionPosition::Hidden : qv::ui::CaptionPosition::Left);
    };
    partyField(QStringLiteral("NombreComercial"), QStringLiteral("Nombre comercial:"), partyLeft, usualName);
    partyField(QStringLiteral("NIF"), QStringLiteral("NIF:"), partyLeft, QStringLiteral("ESB00000000"));
    partyField(QStringLiteral("Direccion"), QStringLiteral("Dirección:"), partyRight,
               QStringLiteral("Avenida de la Constitución 125"));
    // Postcode and town share a line under one caption.
    auto *town = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupCiudad"), QString(), Kind::Row, partyRight);
    partyField(QStringLiteral("CodigoPostal"), QStringLiteral("CP y Ciudad:"), town, QStringLiteral("00000"));
    partyField(QStringLiteral("Ciudad"), QString(), town, QStringLiteral("Alcalá de Henares"));
    partyField(QStringLiteral("Provincia"), QStringLiteral("Provincia:"), partyRight, QStringLiteral("Santa Cruz de Tenerife"));

    // Each row holds the object name, the caption and the bound field, in that order.
    const QList<QStringList> checks = {{QStringLiteral("DBCheckBoxSinIVA"), QStringLiteral("Sin IVA"), QStringLiteral("SinIVA")},
                                       {QStringLiteral("DBCheckBoxPagado"), QStringLiteral("Pagado"), QStringLiteral("Pagado")},
                                       {QStringLiteral("DBCheckBoxConRetencion"), QStringLiteral("IRPF"), QStringLiteral("ConIRPF")},
                                       {QStringLiteral("DBCheckBoxRE"), QStringLiteral("RE"), QStringLiteral("ConRE")}};
    for (const QStringList &c : checks) {
        dxLayoutControl->addItem(QStringLiteral("Layout") + c.at(0), QString(),
                                 boundCheck(this, DataSourceMaster, c.at(0), c.at(1), c.at(2)), conditions,
                                 qv::ui::CaptionPosition::Hidden);
    }
    cxButtonAvanzado = new QPushButton(QStringLiteral("Avanzado.."), this);
    cxButtonAvanzado->setObjectName(QStringLiteral("cxButtonAvanzado"));
    qv::ui::setButtonPicture(cxButtonAvanzado, qv::ui::ButtonPicture::Avanzado);
    connect(cxButtonAvanzado, &QPushButton::clicked, this, [this] { cxButtonAvanzadoClick(); });
    dxLayoutControl->addItem(QStringLiteral("LayoutAvanzado"), QString(), cxButtonAvanzado, conditions,
                             qv::ui::CaptionPosition::Hidden);
    // A change reported without a field may concern the whole record, so it refreshes the totals
    // shown just as a change of one of the two options does.
    connect(DataSourceMaster, &qv::data::DataSource::dataChange, this, [this](Field *field) {
        if (!field || field->fieldName() == QLatin1String("ConIRPF") || field->fieldName() == QLatin1String("ConRE"))
            followTaxOptions();
    });
}

void TFormFacturacion::createLines()
{
    LinesBar = new QWidget(this);
    LinesBar->setObjectName(QStringLiteral("LinesBar"));
    auto *bar = new QHBoxLayout(LinesBar);
    bar->setContentsMargins(0, 0, 0, 0);
    // Builds one button of the bar and returns it, for the callers that need to enable it later.
    // The picture is looked up by object name, so a button whose name is not in the table gets an
    // empty picture name.
    const auto button = [this, bar](const char *name, const QString &caption, std::function<void()> handler) {
        static const QHash<QString, QString> pictures = {
            {QStringLiteral("dxBarDBNavInsert1"), QStringLiteral("list-add")},
            {QStringLiteral("dxBarDBNavEdit1"), QStringLiteral("accessories-text-editor")},
            {QStringLiteral("dxBarDBNavDelete1"), QStringLiteral("list-remove")},
            {QStringLiteral("dxBarDBNavPost1"), QStringLiteral("document-save")},
            {QStringLiteral("dxBarDBNavCancel1"), QStringLiteral("edit-undo")},
            {QStringLiteral("dxBarButtonUp"), QStringLiteral("go-up")},
            {QStringLiteral("dxBarButtonDown"), QStringLiteral("go-down")},
            {QStringLiteral("dxBarButtonInvertir"), QStringLiteral("object-flip-vertical")},
            {QStringLiteral("dxBarButtonImportar"), QStringLiteral("document-open")}};
        auto *b = new QToolButton(LinesBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(qv::ui::commandIcon(pictures.value(QString::fromLatin1(name))));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, std::move(handler));
        bar->addWidget(b);
        return b;
    };
    button("dxBarDBNavInsert1", QStringLiteral("Crear"), [this] { dxBarDBNavInsert1Click(); });
    button("dxBarDBNavEdit1", QStringLiteral("Modificar"), [this] { dxBarDBNavEdit1Click(); });
    button("dxBarDBNavDelete1", QStringLiteral("Eliminar"), [this] { dxBarDBNavDelete1Click(); });
    dxBarDBNavPost1 = button("dxBarDBNavPost1", QStringLiteral("Aceptar"), [this] { dxBarDBNavPost1Click(); });
    dxBarDBNavPost1->setToolTip(QStringLiteral("Grabar"));
    dxBarDBNavCancel1 = button("dxBarDBNavCancel1", QStringLiteral("Cancelar"), [this] { dxBarDBNavCancel1Click(); });
    button("dxBarButtonUp", QStringLiteral("Subir"), [this] { dxBarButtonUpClick(); });
    button("dxBarButtonDown", QStringLiteral("Bajar"), [this] { dxBarButtonDownClick(); });
    // The handler is empty because a click opens the menu: InstantPopup is set below.
    dxBarButtonImportar = button("dxBarButtonImportar", QStringLiteral("Importar"), [] {});
    auto *menu = new QMenu(dxBarButtonImportar);
    const QList<QPair<QString, QString>> sources = {{QStringLiteral("PRESUPUESTOS"), QStringLiteral("Presupuestos")},
                                                    {QStringLiteral("INGRESOS"), QStringLiteral("Facturas de venta")},
                                                    {QStringLiteral("GASTOS"), QStringLiteral("Gastos - Facturas de compra")}};
    for (const auto &[table, caption] : sources) {
        QAction *entry = menu->addAction(qv::ui::commandIcon(QStringLiteral("document-open")), caption);
        entry->setToolTip(table);
        // `table = table` makes a copy for the lambda: the loop's name is a structured binding and
        // is gone when the entry is chosen.
        connect(entry, &QAction::triggered, this, [this, table = table] { dxBarButtonImportarDocClick(table); });
    }
    dxBarButtonImportar->setMenu(menu);
    dxBarButtonImportar->setPopupMode(QToolButton::InstantPopup);
    bar->addStretch(1);

    // The model must be set on the view before the selection signals are connected: setModel gives
    // the view a new selection model, and a connection made earlier would stay with the old one.
    LinesModel = new qv::forms::DataSetTableModel(DataSourceDetalles, this);
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(LinesModel);
    // Quantities, prices and discounts edit every digit they hold (a price 0,125 stays so).
    cxGrid1DBTableView1->setItemDelegate(
        new LineCellDelegate([this](int row, int column) { LineCellEntered(row, column); }, cxGrid1DBTableView1));
    cxGrid1DBTableView1->verticalHeader()->hide();
    // After a reset the columns may be different ones, so which of them are hidden is decided
    // again.
    connect(LinesModel, &QAbstractItemModel::modelReset, this, [this] { showLineColumns(); });
    connect(LinesModel, &qv::forms::DataSetTableModel::valueRefused, this, [](const QString &why) { dm().qShowMessage(why); });
    // Installed on the application because cell editors are created and destroyed during use, and
    // the filter has to see their keys. It therefore receives the events of other widgets too and
    // has to test which one it is looking at.
    qApp->installEventFilter(this);
    // Lines are dragged by hand (lineDragEvent): the view's own drag would move model rows,
    // while a drop here renumbers positions.
    cxGrid1DBTableView1->setDragDropMode(QAbstractItemView::NoDragDrop);
    cxGrid1DBTableView1->viewport()->setAcceptDrops(true);
    // Keeps the current record on the selected line. Rows count from 0 and records from 1, so row
    // 4 is record 5; when the two already agree nothing is moved.
    connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Only the user's moves follow: a grid reset during an insert must not post it.
                DataSet *set = lines();
                if (set && set->state() == qv::data::DataSetState::Browse && current.isValid()
                    && set->recNo() != current.row() + 1)
                    set->setRecNo(current.row() + 1);
            });
    auto *group = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupLineas"), QStringLiteral("Lista de conceptos"),
                                            qv::ui::LayoutGroup::Kind::Box, dxLayoutControl->group(kGeneralPage));
    dxLayoutControl->addItem(QStringLiteral("LayoutLinesBar"), QString(), LinesBar, group);
    dxLayoutControl->addItem(QStringLiteral("LayoutLineas"), QString(), cxGrid1DBTableView1, group);
    // "Aceptar" and "Cancelar" act on the cell being edited: they are offered while there is one.
    connect(qApp, &QApplication::focusChanged, this, [this] { followLineEdit(); });
}

void TFormFacturacion::createTotals()
{
    // The totals read as one small table: a line per VAT rate (base, rate, tax, surcharge rate,
    // surcharge), and beside it the discount, the withholding, other amounts and the total.
    auto *totals = new QWidget(this);
    totals->setObjectName(QStringLiteral("PanelTotales"));
    auto *grid = new QGridLayout(totals);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Titles in column 7 are captions for the amount on their right and are aligned towards it;
    // the others are centred headings over a column.
    const auto title = [this, grid](const QString &name, const QString &text, int row, int column) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setAlignment(column == 7 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
        grid->addWidget(label, row, column);
        return label;
    };
    // An amount is disabled unless asked otherwise: only "Descuento" and "IRPF" are typed here,
    // the other figures are just shown.
    const auto amount = [this, grid](const QString &field, int row, int column, bool editable = false) {
        auto *edit = boundEdit(this, DataSourceMaster, QStringLiteral("DBEdit") + field, field);
        edit->setAlignment(Qt::AlignRight);
        edit->setEnabled(editable);
        edit->setMinimumWidth(editable ? 60 : 90);
        grid->addWidget(edit, row, column);
        return edit;
    };
    title(QStringLiteral("LabelBaseImponible"), QStringLiteral("Base Imponible"), 0, 1);
    title(QStringLiteral("LabelPorcentajeIVA"), QStringLiteral("% IVA"), 0, 2);
    title(QStringLiteral("LabelIVA"), QStringLiteral("IVA"), 0, 3);
    // Headings and cells of the surcharge columns are gathered in one list, so followTaxOptions
    // can show or hide them together.
    m_surchargeWidgets << title(QStringLiteral("LabelPorcentajeRE"), QStringLiteral("% RE"), 0, 4)
                       << title(QStringLiteral("LabelRE"), QStringLiteral("RE"), 0, 5);
    // The row number completes the field names: row 2 shows BaseImponible2, IVA2, TotalIVA2, RE2
    // and TotalRE2.
    for (int n = 1; n <= 3; ++n) {
        const QString rate = QString::number(n);
        amount(QStringLiteral("BaseImponible") + rate, n, 1);
        amount(QStringLiteral("IVA") + rate, n, 2);
        amount(QStringLiteral("TotalIVA") + rate, n, 3);
        m_surchargeWidgets << amount(QStringLiteral("RE") + rate, n, 4) << amount(QStringLiteral("TotalRE") + rate, n, 5);
    }
    grid->setColumnMinimumWidth(6, 12);
    title(QStringLiteral("LabelDescuento"), QStringLiteral("Descuento:"), 0, 7);
    amount(QStringLiteral("Descuento"), 0, 8, true);
    m_withholdingWidgets << title(QStringLiteral("LabelIRPF"), QStringLiteral("IRPF:"), 1, 7)
                         << amount(QStringLiteral("IRPF"), 1, 8, true) << amount(QStringLiteral("TotalIRPF"), 1, 9);
    m_otherAmountWidgets << title(QStringLiteral("LabelOtrasCantidades"), QStringLiteral("Otras cantidades:"), 2, 7)
                         << amount(QStringLiteral("OtrasCantidades"), 2, 9);
    title(QStringLiteral("LabelTotal"), QStringLiteral("Total:"), 3, 7);
    QLineEdit *total = amount(QStringLiteral("TOTAL"), 3, 9);
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    // Column 6 holds nothing: with a minimum width it parts the two blocks, and as the only
    // stretching column it takes up the spare room.
    grid->setColumnStretch(6, 1);

    auto *group = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupTotales"), QStringLiteral("Totales"),
                                            qv::ui::LayoutGroup::Kind::Box, dxLayoutControl->group(kGeneralPage));
    dxLayoutControl->addItem(QStringLiteral("LayoutTotales"), QString(), totals, group, qv::ui::CaptionPosition::Hidden);

    qv::ui::LayoutGroup *more = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupAdicionales"), QStringLiteral("Datos adicionales"));
    createPayment(more);
    dxLayoutControl->addItem(QStringLiteral("LayoutObservaciones"), QStringLiteral("Observaciones:"),
                             boundEdit(this, DataSourceMaster, QStringLiteral("DBMemoObservaciones"), QStringLiteral("Observaciones")),
                             more);
}

void TFormFacturacion::createPayment(qv::ui::LayoutGroup *page)
{
    auto *payment = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupFormaPago"), QStringLiteral("Forma de pago"),
                                              qv::ui::LayoutGroup::Kind::Box, page);
    // A query shared through the data module, not owned by this form.
    qv::data::Query *methods = dm().QueryFormasPago;
    cxDBLookupComboBoxFormaPago = qv::forms::addLookup(*this, QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Modo:"), methods,
                                                       QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Nombre"), payment);
    TQDBFormList::addPickerButton(
        cxDBLookupComboBoxFormaPago, QStringLiteral("TQDBFormListFormasPago"), QStringLiteral("ID_FORMAS_PAGO"),
        [methods] {
            // Read again once the picker is done, so that a payment method added there can be
            // found by the box.
            methods->close();
            methods->open();
        },
        [this](const QVariant &picked) { cxDBLookupComboBoxFormaPago->setFieldValue(picked); });
    // The account and its BIC on one line under one caption.
    auto *account = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupCuenta"), QString(), qv::ui::LayoutGroup::Kind::Row, payment);
    DBComboBoxNumeroCuenta = new qv::forms::DBTextComboBox(this);
    DBComboBoxNumeroCuenta->setObjectName(QStringLiteral("DBComboBoxNumeroCuenta"));
    DBComboBoxNumeroCuenta->setBinding(DataSourceMaster, QStringLiteral("NumeroCuenta"));
    fitText(DBComboBoxNumeroCuenta->lineEdit(), QStringLiteral("ES00 0000 0000 0000 0000 0000"));
    dxLayoutControl->addItem(QStringLiteral("LayoutNumeroCuenta"), QStringLiteral("IBAN / BIC:"), DBComboBoxNumeroCuenta, account);
    DBEditBIC = boundEdit(this, DataSourceMaster, QStringLiteral("DBEditBIC"), QStringLiteral("BIC"));
    // A BIC has 8 or 11 characters, so 11 is the most that can be needed.
    DBEditBIC->setMaxLength(11);
    fitText(DBEditBIC, QStringLiteral("WWWWWWWWWWW"));
    dxLayoutControl->addItem(QStringLiteral("LayoutBIC"), QString(), DBEditBIC, account, qv::ui::CaptionPosition::Hidden);
    m_accountCheck = new qv::forms::BankAccountCheck(DBComboBoxNumeroCuenta, DataSourceMaster, this);
    connect(DBComboBoxNumeroCuenta, &qv::forms::DBTextComboBox::editingFinished, this, [this] { DBComboBoxNumeroCuentaExit(); });
}

void TFormFacturacion::DBComboBoxNumeroCuentaExit()
{
    // An issued invoice keeps its account and BIC writable: only a delete shows them for nothing.
    if (Tag() != 3)
        m_accountCheck->left();
}

void TFormFacturacion::showPayment()
{
    // Documents that collect offer the company's own accounts to be paid into; a purchase invoice
    // holds the supplier's.
    DBComboBoxNumeroCuenta->setChoices(isCustomerDocument()
                                           ? qv::forms::fieldListLines(dm().ConfigValue(QStringLiteral("NumeroCuenta")).toString())
                                           : QStringList());
    m_accountCheck->shown();
}

qv::ui::LayoutGroup *TFormFacturacion::generalPage() const
{
    return dxLayoutControl->group(kGeneralPage);
}

qv::ui::LayoutGroup *TFormFacturacion::additionalPage() const
{
    return dxLayoutControl->group(QStringLiteral("dxLayoutGroupAdicionales"));
}

void TFormFacturacion::createButtons()
{
    auto *row = new QHBoxLayout;
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    // Stays hidden until cxButtonExpedirClick has something to announce; FormShow hides it again
    // for the next document.
    LabelInfo->hide();
    row->addWidget(LabelInfo, 1);
    const auto button = [this, row](const char *name, const QString &caption, qv::ui::ButtonPicture picture) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        qv::ui::setButtonPicture(b, picture);
        row->addWidget(b);
        return b;
    };
    using qv::ui::ButtonPicture;
    cxButtonValidar = button("cxButtonValidar", QStringLiteral("Validar"), ButtonPicture::Validar);
    cxButtonExpedir = button("cxButtonExpedir", QStringLiteral("Expedir"), ButtonPicture::Expedir);
    ButtonImprimir = button("ButtonImprimir", QStringLiteral("Imprimir"), ButtonPicture::Imprimir);
    ButtonAceptar = button("ButtonAceptar", QStringLiteral("Aceptar"), ButtonPicture::Aceptar);
    ButtonCancelar = button("ButtonCancelar", QStringLiteral("Cancelar"), ButtonPicture::Cancelar);
    connect(cxButtonValidar, &QPushButton::clicked, this, [this] { cxButtonValidarClick(); });
    connect(cxButtonExpedir, &QPushButton::clicked, this, [this] { cxButtonExpedirClick(); });
    connect(ButtonImprimir, &QPushButton::clicked, this, [this] { ButtonImprimirClick(); });
    // The buttons go into the form's own layout, outside dxLayoutControlGroup1, so they still work
    // after "Expedir" has disabled the pages.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void TFormFacturacion::showLineColumns()
{
    // Lines live in a table named after the document's: INGRESOS has INGRESOS_DATOS.
    const QString linesTable = sTabla + QStringLiteral("_DATOS");
    // The batch column appears only when the configuration gives a label for it.
    const bool lote = !dm().ConfigValue(QStringLiteral("EtiquetaLote")).toString().isEmpty();
    const bool otherAmounts = dm().ConfigValue(QStringLiteral("OtrasCantidades")).toBool();
    // Rich-text descriptions are edited in their own column.
    const bool rich = dm().ConfigValue(QStringLiteral("UsarRTF")).toBool();
    QHeaderView *columns = cxGrid1DBTableView1->horizontalHeader();
    for (int c = 0; c < LinesModel->columnCount(); ++c) {
        const QString field = LinesModel->fieldName(c);
        const bool richColumn = field.compare(QLatin1String("DescripcionRTF"), Qt::CaseInsensitive) == 0;
        // Three separate reasons hide a column: it is on the list of hidden ones, except the rich
        // description when rich text is in use; it is "Lote" without a label; or it is "Clase"
        // while other amounts are off.
        const bool hidden = (qv::forms::isHiddenLineColumn(linesTable, field) && !(rich && richColumn))
                            || (!lote && field.compare(QLatin1String("Lote"), Qt::CaseInsensitive) == 0)
                            || (!otherAmounts && field.compare(QLatin1String("Clase"), Qt::CaseInsensitive) == 0);
        // Set both ways, so a column hidden under an earlier configuration comes back.
        cxGrid1DBTableView1->setColumnHidden(c, hidden);
    }
    // The description starts wider than the figures beside it; the grid scrolls sideways where
    // the columns together are wider than the window.
    if (const int description = LinesModel->columnOf(QStringLiteral("Descripcion")); description >= 0)
        columns->resizeSection(description, 3 * columns->defaultSectionSize());
}

DataSet *TFormFacturacion::header() const
{
    return DataSourceMaster->dataSet();
}

DataSet *TFormFacturacion::lines() const
{
    return DataSourceDetalles->dataSet();
}

TQDBFormListFacturacion *TFormFacturacion::documentList() const
{
    // Null when the form was opened by something other than a document list; callers test it
    // before looking for a script.
    return qobject_cast<TQDBFormListFacturacion *>(ownerList());
}

bool TFormFacturacion::isSalesTable() const
{
    // These two tables start as drafts and are issued later; the others get their definitive
    // number at once.
    return sTabla == QLatin1String("INGRESOS") || sTabla == QLatin1String("TPV");
}

bool TFormFacturacion::isCustomerDocument() const
{
    // Judged by the column, not the table name, so a table with a customer key counts without
    // being listed here.
    return header() && header()->findField(QStringLiteral("ID_CLIENTES"));
}

bool TFormFacturacion::viewMode() const
{
    // Two things make the document read-only here: Tag 3, or a key field marked read-only. A
    // missing header does not, so callers test that for themselves.
    const Field *key = header() ? header()->findField(sClave) : nullptr;
    return Tag() == 3 || (key && key->readOnly);
}

QString TFormFacturacion::chosenSerie() const
{
    // No choice gives an empty series, which leaves just the prefix when a number is asked for.
    return cxComboBoxSerie->currentIndex() >= 0 ? cxComboBoxSerie->currentText() : QString();
}

QString TFormFacturacion::newNumber(const QString &serie)
{
    // With series "A", INGRESOS asks under "BorrA", while PRESUPUESTOS, whose letter is "P", asks
    // under "PA".
    const QString series = isSalesTable() ? kDraft + serie : sSerie + serie;
    const QString number = dm().GetInvoicingID(sTabla, sClave, series, QDateTime::currentDateTime());
    // No date and a false flag mark this as an ordinary number, not an issue. FormShow must have
    // set sSerie by now.
    noteNumbering(number, series, QDateTime(), false);
    return number;
}

void TFormFacturacion::noteNumbering(const QString &key, const QString &series, const QDateTime &date, bool issue)
{
    // Replaces the previous record: only the number drawn last matters for the save.
    m_numbering = KeyNumbering{key, series, date, issue};
}

std::optional<TFormFacturacion::KeyNumbering> TFormFacturacion::keyNumbering() const
{
    // The comparison with the current key is what makes the record valid, so a key changed in any
    // other way simply turns it off.
    const DataSet *h = header();
    const Field *key = h && h->isActive() ? h->findField(sClave) : nullptr;
    // A number typed by hand over the given one is the user's: kept as typed.
    if (!m_numbering || !key || key->asString() != m_numbering->key)
        return std::nullopt;
    return m_numbering;
}

void TFormFacturacion::numberTaken(const QString &key)
{
    // Only the key is replaced. Series, date and issue flag stay, so keyNumbering still matches
    // when the header holds the number finally taken.
    if (m_numbering)
        m_numbering->key = key;
}

void TFormFacturacion::cxButtonAvanzadoClick()
{
    DataSet *h = header();
    // Tables without this column have no operation keys to choose, and a read-only document may
    // not change them.
    if (!h || viewMode() || !h->findField(QStringLiteral("ClaveRegimen")))
        return;
    dm().qVeriFactuAsistenteClaves(h);
}

void TFormFacturacion::FormShow()
{
    DataSet *h = header();
    // A record left from the document shown before must not renumber this one.
    m_numbering.reset();
    // The letter that begins the keys of each table. TPV and the rest have none, so their numbers
    // start with the series itself.
    if (sTabla == QLatin1String("PRESUPUESTOS"))
        sSerie = QStringLiteral("P");
    else if (sTabla == QLatin1String("INGRESOS"))
        sSerie = QStringLiteral("F");
    else if (sTabla == QLatin1String("GASTOS"))
        sSerie = QStringLiteral("G");
    else
        sSerie.clear();
    // Undoes what "Expedir" disabled if the form was used before. applyViewMode below only
    // switches the series box and the issue button off, so they have to be enabled before it runs.
    dxLayoutControlGroup1->setEnabled(true);
    DBEditNumero->setBinding(DataSourceMaster, sClave);
    DBEditNumero->setReadOnly(true);
    // The box is filled under the guard flag, otherwise selecting the first series would draw a
    // number for the document just opened.
    const QStringList series = qv::documents::seriesLines(dm().ConfigValue(QStringLiteral("Series")).toString());
    m_settingSerie = true;
    cxComboBoxSerie->clear();
    cxComboBoxSerie->addItems(series);
    cxComboBoxSerie->setCurrentIndex(series.isEmpty() ? -1 : 0);
    m_settingSerie = false;
    cxComboBoxSerie->setVisible(!series.isEmpty());
    cxButtonAvanzado->setVisible(h && h->findField(QStringLiteral("ClaveRegimen")));
    // Stays empty for a new document, which has no earlier key to return to; showSeriesOfKey fills
    // it for the others.
    sClaveValor.clear();
    LabelInfo->clear();
    LabelInfo->hide();
    cxComboBoxSerie->setEnabled(true);
    cxButtonExpedir->setEnabled(true);
    DBEditFecha->setEnabled(true);
    applyViewMode();
    // Tag 1 is a new document. The defaults come before the key is read below, so a new sales
    // document already has its draft number when the visibility of "Expedir" is decided.
    if (Tag() == 1 && h)
        newDocumentDefaults();
    const QString key = h && h->findField(sClave) ? h->fieldByName(sClave).asString() : QString();
    cxButtonExpedir->setVisible(isSalesTable() && key.startsWith(kDraft));
    if (Tag() != 1)
        showSeriesOfKey();
    // Positions are written only when the document is being created or changed, never while it is
    // just viewed.
    if ((Tag() == 1 || Tag() == 2) && h && !h->readOnly())
        NumerarLineas();
    // The key column decides whose code the box shows: the supplier's where the table has one, the
    // customer's otherwise.
    const bool supplier = h && h->findField(QStringLiteral("ID_PROVEEDORES"));
    cxDBTextEditId->setBinding(DataSourceMaster, supplier ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES"));
    cxButtonValidar->setVisible(isCustomerDocument());
    setLineEditors();
    bShow = true;
    TQDBForm::FormShow();
    sOldKeyValue = key;
    // Called directly as well as from dataChange, so the columns are right for a document whose
    // options do not change.
    followTaxOptions();
    const bool otherAmounts = dm().ConfigValue(QStringLiteral("OtrasCantidades")).toBool();
    for (QWidget *w : std::as_const(m_otherAmountWidgets))
        w->setVisible(otherAmounts);
    showLineColumns();
    followLineEdit();
    showPayment();
    Documentos->FormShow();
    // Comes after Documentos->FormShow, so that what it decides about the attachments page is the
    // last word.
    followDocumentsPage();
    qv::forms::hookPages(*this, [this](const QString &name) {
        if (name == qv::forms::DocumentsTab::pageName())
            Documentos->pageShown();
    });
}

void TFormFacturacion::followDocumentsPage()
{
    // Attachments belong to a saved key that stays: a draft's key and a key whose series was
    // just changed are replaced at the save, which would leave the attachments behind.
    const DataSet *h = header();
    const QString key = h && h->findField(sClave) ? h->fieldByName(sClave).asString() : QString();
    // Covers a new document, a draft, and a key that differs from the one the document was opened
    // with, as after a change of series.
    if (Tag() == 1 || key.startsWith(kDraft) || key != sClaveValor) {
        QTabWidget *tabs = qv::forms::pageTabs(*this);
        QWidget *page = tabs ? tabs->findChild<QWidget *>(qv::forms::DocumentsTab::pageName()) : nullptr;
        // The page keeps the visibility it has; only the last argument, false, closes it. Nothing
        // here opens it again: that is left to Documentos->FormShow.
        if (page)
            qv::forms::setPageState(*this, qv::forms::DocumentsTab::pageName(), tabs->isTabVisible(tabs->indexOf(page)), false);
    }
}

void TFormFacturacion::applyViewMode()
{
    const bool view = viewMode();
    cxButtonAvanzado->setEnabled(!view);
    // Only ever disables. Enabling here as well would undo the lock that "Expedir" puts on these
    // two controls.
    if (view) {
        cxComboBoxSerie->setEnabled(false);
        cxButtonExpedir->setEnabled(false);
    }
    LinesBar->setEnabled(!view);
    // A line can be changed by the model, by an editor or by dragging, so each of the three is
    // closed for a read-only document.
    LinesModel->setReadOnly(view);
    cxGrid1DBTableView1->setEditTriggers(view ? QAbstractItemView::NoEditTriggers
                                              : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                    | QAbstractItemView::AnyKeyPressed);
    // lineDragEvent reads this flag as its permission; the view's own drag and drop is switched
    // off in createLines.
    cxGrid1DBTableView1->setDragEnabled(!view);
}

void TFormFacturacion::newDocumentDefaults()
{
    // The caller has checked that there is a header.
    DataSet &h = *header();
    h.edit();
    // Where the table has a state column, a new document starts with none.
    if (Field *estado = h.findField(QStringLiteral("Estado")))
        estado->setValue(QVariant());
    // If no number can be drawn the message is shown and the remaining defaults are still filled
    // in.
    try {
        h.fieldByName(sClave).setValue(newNumber(chosenSerie()));
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    putValue(h, QStringLiteral("Fecha"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    putValue(h, QStringLiteral("Traspasado"), false);
    putValue(h, QStringLiteral("Pagado"), false);
    // Customer documents take the withholding and its rate from the configuration, supplier
    // documents the surcharge. The rate is written only when withholding applies.
    if (h.findField(QStringLiteral("ID_CLIENTES"))) {
        const bool withholding = dm().ConfigValue(QStringLiteral("ConIRPF")).toBool();
        putValue(h, QStringLiteral("ConIRPF"), withholding);
        if (withholding)
            putValue(h, QStringLiteral("IRPF"), dm().ConfigValue(QStringLiteral("IRPF")));
    } else if (h.findField(QStringLiteral("ID_PROVEEDORES"))) {
        putValue(h, QStringLiteral("ConRE"), dm().ConfigValue(QStringLiteral("ConRE")).toBool());
    }
}

void TFormFacturacion::showSeriesOfKey()
{
    const QString key = header() && header()->findField(sClave) ? header()->fieldByName(sClave).asString() : QString();
    // Remembers the key the document was opened with. The series box gives it back when its series
    // is chosen again, and followDocumentsPage compares against it.
    sClaveValor = key;
    QStringList series;
    for (int i = 0; i < cxComboBoxSerie->count(); ++i)
        series << cxComboBoxSerie->itemText(i);
    const QString serie = qv::documents::serieOfKey(key, series, qv::documents::keyPrefixes(sTabla));
    // Showing the series of an existing key must not draw a new number, hence the flag.
    m_settingSerie = true;
    // A key that fits no configured series leaves the box without a choice instead of naming a
    // wrong one.
    cxComboBoxSerie->setCurrentIndex(serie.isEmpty() ? -1 : int(series.indexOf(serie)));
    m_settingSerie = false;
}

void TFormFacturacion::followTaxOptions()
{
    // The set may be missing, closed or without these columns; each case counts as "no" and hides
    // the amounts.
    const DataSet *h = header();
    const bool irpf = h && h->isActive() && h->findField(QStringLiteral("ConIRPF")) && h->value(QStringLiteral("ConIRPF")).toBool();
    const bool re = h && h->isActive() && h->findField(QStringLiteral("ConRE")) && h->value(QStringLiteral("ConRE")).toBool();
    for (QWidget *w : std::as_const(m_withholdingWidgets))
        w->setVisible(irpf);
    for (QWidget *w : std::as_const(m_surchargeWidgets))
        w->setVisible(re);
}

// ---- Lines ----

QList<TRowInfo> TFormFacturacion::readLines() const
{
    QList<TRowInfo> rows;
    DataSet *set = lines();
    if (!set || !set->isActive())
        return rows;
    // Settles a pending edit first, because walking through the set leaves the current record.
    // Callers rely on this: after readLines the set is in browse state.
    set->checkBrowseMode();
    const QString keyName = sClave + QStringLiteral("_DATOS");
    // The walk moves the current record, so its number is kept and restored. disableControls keeps
    // the grid and the bound boxes from following each step.
    const int at = set->recNo();
    set->disableControls();
    for (set->first(); !set->eof(); set->next())
        rows << TRowInfo{set->value(keyName), set->value(QStringLiteral("Posicion")).toDouble()};
    // Zero means there was no current record, as in an empty set, and then there is nothing to
    // return to.
    if (at > 0)
        set->setRecNo(at);
    set->enableControls();
    return rows;
}

void TFormFacturacion::writePositions(const QList<TRowInfo> &rows)
{
    DataSet *set = lines();
    const QString keyName = sClave + QStringLiteral("_DATOS");
    // The present state is read so that only lines whose key or position changed are written; a
    // row that matches at its own index is left alone.
    const QList<TRowInfo> before = readLines();
    // The current line is remembered by key and not by number, since new positions may place it
    // elsewhere.
    const QVariant current = set->recNo() > 0 ? set->value(keyName) : QVariant();
    for (int i = 0; i < rows.size(); ++i) {
        if (i < before.size() && before.at(i).key == rows.at(i).key && before.at(i).position == rows.at(i).position)
            continue;
        // A line that can no longer be found is skipped and the others are still written.
        if (!set->locate(keyName, {rows.at(i).key}))
            continue;
        set->edit();
        set->setValue(QStringLiteral("Posicion"), rows.at(i).position);
        set->post();
    }
    if (current.isValid())
        set->locate(keyName, {current});
}

void TFormFacturacion::dxBarDBNavInsert1Click()
{
    if (DataSet *set = lines(); set && !viewMode()) {
        // The grid shows saved rows only: the new line is kept at once, and remembered as the
        // line being inserted until its code is typed.
        set->append();
        // Posting also makes the line's key available, which the next statement reads.
        set->post();
        // ProductCodeTyped compares this key to tell a line just created from an old one whose
        // code is being corrected.
        m_newLine = set->value(sClave + QStringLiteral("_DATOS"));
        editCodeOfCurrentLine();
    }
}

QWidget *TFormFacturacion::openCellEditor() const
{
    QWidget *viewport = cxGrid1DBTableView1->viewport();
    QWidget *w = QApplication::focusWidget();
    // The focus may be on a widget inside the editor, so the search climbs to the direct child of
    // the viewport. Focus outside the grid climbs past the top and gives null.
    while (w && w->parentWidget() != viewport)
        w = w->parentWidget();
    return w;
}

void TFormFacturacion::followLineEdit()
{
    const DataSet *set = lines();
    // Either sign is enough: an editor is open in the grid, or the set holds a change not yet
    // posted after its editor has gone.
    const bool editing = !viewMode() && (openCellEditor()
                                         || (set && set->isActive() && set->state() != qv::data::DataSetState::Browse));
    dxBarDBNavPost1->setEnabled(editing);
    dxBarDBNavCancel1->setEnabled(editing);
}

void TFormFacturacion::dxBarDBNavEdit1Click()
{
    DataSet *set = lines();
    if (!set || viewMode() || set->isEmpty())
        return;
    // The focused cell of the line, else its first column shown.
    QModelIndex cell = cxGrid1DBTableView1->currentIndex();
    // Without a focused cell the current record's line is used. Records count from 1 and rows from
    // 0; a record number of 0 is raised to 1, which gives row 0.
    if (!cell.isValid()) {
        int column = 0;
        while (column < LinesModel->columnCount() && cxGrid1DBTableView1->isColumnHidden(column))
            ++column;
        cell = LinesModel->index(std::max(set->recNo(), 1) - 1, column);
    }
    cxGrid1DBTableView1->setFocus();
    cxGrid1DBTableView1->setCurrentIndex(cell);
    cxGrid1DBTableView1->edit(cell);
}

void TFormFacturacion::endLineEdit(bool keep)
{
    DataSet *set = lines();
    if (!set || viewMode())
        return;
    // Clicking a tool button does not take the keyboard focus, so the cell editor is still found
    // here when "Aceptar" or "Cancelar" is pressed.
    if (QWidget *editor = openCellEditor()) {
        QAbstractItemDelegate *delegate = cxGrid1DBTableView1->itemDelegateForIndex(cxGrid1DBTableView1->currentIndex());
        // The commit has to come before closeEditor, which does away with the widget holding the
        // text. Both signals reach the view as if the delegate had ended the edit itself.
        if (keep && delegate)
            emit delegate->commitData(editor);
        if (delegate)
            emit delegate->closeEditor(editor, keep ? QAbstractItemDelegate::SubmitModelCache
                                                    : QAbstractItemDelegate::RevertModelCache);
    }
    // Closing the editor settles only the cell. The record is then posted when keeping, or
    // cancelled when it still holds unposted changes; what a handler has already posted stays.
    if (keep)
        set->checkBrowseMode();
    else if (set->state() != qv::data::DataSetState::Browse)
        set->cancel();
    cxGrid1DBTableView1->setFocus();
    followLineEdit();
}

void TFormFacturacion::dxBarDBNavPost1Click()
{
    endLineEdit(true);
}

void TFormFacturacion::dxBarDBNavCancel1Click()
{
    endLineEdit(false);
}

void TFormFacturacion::dxBarDBNavDelete1Click()
{
    // Deletes the current line without a question of its own. The positions of the others are left
    // alone, since a gap does not change their order.
    if (DataSet *set = lines(); set && !viewMode() && !set->isEmpty())
        set->deleteRecord();
}

void TFormFacturacion::swapWithNeighbour(int step)
{
    DataSet *set = lines();
    if (!set || viewMode() || set->isEmpty())
        return;
    // Pending changes are posted first, so that the position read is the stored one and moving off
    // the record loses nothing.
    set->checkBrowseMode();
    const int at = set->recNo();
    const int other = at + step;
    // The first line cannot go up nor the last one down.
    if (other < 1 || other > set->recordCount())
        return;
    // Moving the line at position 3 up: its neighbour takes 3 and the line takes 3 - 1 = 2. Both
    // records are addressed by the numbers noted before the first post.
    const double p = set->value(QStringLiteral("Posicion")).toDouble();
    set->setRecNo(other);
    set->edit();
    set->setValue(QStringLiteral("Posicion"), p);
    set->post();
    set->setRecNo(at);
    set->edit();
    set->setValue(QStringLiteral("Posicion"), p + step);
    set->post();
}

void TFormFacturacion::dxBarButtonUpClick()
{
    swapWithNeighbour(-1);
}

void TFormFacturacion::dxBarButtonDownClick()
{
    swapWithNeighbour(1);
}

void TFormFacturacion::DropLine(const QVariant &draggedKey, const QVariant &targetKey)
{
    if (!lines() || viewMode())
        return;
    // dropLine works out the new order from the lines and the two keys; writePositions then saves
    // only the lines whose position changed.
    writePositions(qv::documents::dropLine(readLines(), draggedKey, targetKey));
}

void TFormFacturacion::dxBarButtonInvertirClick()
{
    DataSet *set = lines();
    if (!set || viewMode())
        return;
    // As in readLines, a pending edit is settled before the walk and the current record is
    // restored after it.
    set->checkBrowseMode();
    const int at = set->recNo();
    for (set->first(); !set->eof(); set->next()) {
        const Field &quantity = set->fieldByName(QStringLiteral("Cantidad"));
        // A line without a quantity, such as a plain text, stays without one instead of getting a
        // zero.
        if (quantity.isNull())
            continue;
        // Read before edit() and posted before moving on. Running the command twice brings back
        // the first figures: 3 becomes -3 and then 3 again.
        const double negated = -quantity.asFloat();
        set->edit();
        set->setValue(QStringLiteral("Cantidad"), negated);
        set->post();
    }
    if (at > 0)
        set->setRecNo(at);
}

void TFormFacturacion::NumerarLineas()
{
    DataSet *set = lines();
    if (!set || !set->isActive())
        return;
    QList<TRowInfo> rows = readLines();
    // Zero counts as "no position", which is also what an empty field reads as.
    QList<double> given;
    for (const TRowInfo &row : rows)
        if (row.position != 0)
            given << row.position;
    // Lines without a position follow the greatest one given, so no two lines share one.
    double next = given.isEmpty() ? 1 : qv::documents::nextPosition(given);
    bool changed = false;
    for (TRowInfo &row : rows)
        if (row.position == 0) {
            row.position = next++;
            changed = true;
        }
    // Opening a document whose lines all have a position writes nothing.
    if (changed)
        writePositions(rows);
}

int TFormFacturacion::ImportarLineas(const QString &sourceTable, const QString &key)
{
    DataSet *set = lines();
    if (!set || viewMode())
        return 0;
    // The table name becomes part of the SQL text, where a parameter cannot stand, so it is
    // checked as an identifier. The document key does go as a parameter.
    const QString source = qv::data::Dialect::checkedIdentifier(sourceTable);
    // A query shared with the rest of the program: closed before its text changes and closed again
    // when the import is done.
    qv::data::Query *query = dm().QR3;
    query->close();
    query->setSQL(QStringLiteral("SELECT * FROM %1_DATOS WHERE ID_%1 = :clave ORDER BY Posicion").arg(source));
    query->setParam(QStringLiteral("clave"), key);
    query->open();
    QList<double> positions;
    for (const TRowInfo &row : readLines())
        positions << row.position;
    // Imported lines follow the greatest position, never the count of lines: no position twice.
    double next = qv::documents::nextPosition(positions);
    int count = 0;
    for (query->first(); !query->eof(); query->next()) {
        set->append();
        // The last argument names the source's own keys, for a quote
        // "ID_PRESUPUESTOS_DATOS;ID_PRESUPUESTOS".
        FillInDataSet(*query, *set, QStringLiteral("ID_") + source + QStringLiteral("_DATOS;ID_") + source);
        // Set after the copy, which would otherwise leave the position the line had in the source
        // document.
        set->setValue(QStringLiteral("Posicion"), next++);
        set->post();
        ++count;
    }
    query->close();
    // Returns how many lines were added, 0 for a read-only document or a source without lines.
    // Database errors go to the caller, which shows them.
    return count;
}

void TFormFacturacion::dxBarButtonImportarDocClick(const QString &sourceTable)
{
    // Maps each source table to the list window used to pick from it. A table that is not here is
    // ignored, so only these names reach ImportarLineas from this handler.
    static const QMap<QString, QString> lists = {{QStringLiteral("PRESUPUESTOS"), QStringLiteral("TQDBFormListPresupuestos")},
                                                 {QStringLiteral("INGRESOS"), QStringLiteral("TQDBFormListIngresos")},
                                                 {QStringLiteral("GASTOS"), QStringLiteral("TQDBFormListGastos")},
                                                 {QStringLiteral("INGRESOS_PROGRAMADOS"),
                                                  QStringLiteral("TQDBFormListIngresosProgramados")}};
    if (!lists.contains(sourceTable))
        return;
    const QVariant picked = TQDBFormList::Pick(lists.value(sourceTable), QStringLiteral("ID_") + sourceTable, this);
    // Covers both a picker closed without a choice and a row without a key.
    if (!picked.isValid() || picked.toString().isEmpty())
        return;
    try {
        ImportarLineas(sourceTable, picked.toString());
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
}

// ---- Picks ----

void TFormFacturacion::OnButtonClickProperties(int buttonIndex)
{
    if (buttonIndex != 1 || viewMode())
        return;
    TQDBFormListFacturacion *list = documentList();
    // A script that defines this function replaces the built-in picker altogether; without a list,
    // a script or the function, pickParty does the work.
    if (list && list->qScript && list->qScript->hasFunction(QStringLiteral("SeleccionarTercero")))
        list->ScriptEvent(QStringLiteral("SeleccionarTercero"), QStringLiteral("Nombre"));
    else
        pickParty();
}

void TFormFacturacion::ProductoButtonClick()
{
    if (viewMode())
        return;
    TQDBFormListFacturacion *list = documentList();
    // The same rule as for the party: the script's own product picker wins over the built-in one.
    if (list && list->qScript && list->qScript->hasFunction(QStringLiteral("SeleccionarProducto")))
        list->ScriptEvent(QStringLiteral("SeleccionarProducto"), QString());
    else
        pickProduct();
}

bool TFormFacturacion::partyIsSupplier() const
{
    DataSet *h = header();
    // Decides between supplier and customer for picking, searching and filling, so all of them
    // agree on the table and the key column.
    return h && h->findField(QStringLiteral("ID_PROVEEDORES"));
}

void TFormFacturacion::pickParty()
{
    const bool supplier = partyIsSupplier();
    const QVariant picked = TQDBFormList::Pick(supplier ? QStringLiteral("TQDBFormListProveedores")
                                                        : QStringLiteral("TQDBFormListClientes"),
                                               supplier ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES"), this);
    if (picked.isValid())
        fillParty(picked);
}

void TFormFacturacion::fillParty(const QVariant &key)
{
    DataSet *h = header();
    const bool supplier = partyIsSupplier();
    const QString table = supplier ? QStringLiteral("PROVEEDORES") : QStringLiteral("CLIENTES");
    const QString keyName = QStringLiteral("ID_") + table;
    // A query of its own rather than a shared one, released when the method returns.
    qv::data::Query party(dm().Connection);
    party.setSQL(QStringLiteral("SELECT * FROM %1 WHERE %2 = :clave").arg(table, keyName));
    party.setParam(QStringLiteral("clave"), key);
    party.open();
    // A key that finds no party leaves the header untouched, the previous party included.
    if (party.isEmpty())
        return;
    h->edit();
    // The party's operation keys go with it: the register declares the document's own keys.
    for (const char *column : {"Nombre", "NombreComercial", "Direccion", "CodigoPostal", "Ciudad", "Provincia", "NIF",
                               "Pais", "ID_FORMAS_PAGO", "NumeroCuenta", "BIC", "ConRE", "ConIRPF", "SinIVA",
                               "ClaveRegimen", "CalificacionOperacion", "OperacionExenta"}) {
        const QString name = QString::fromLatin1(column);
        // Copies what both tables have. An empty value is copied too, so nothing of the party
        // chosen before remains in these columns.
        if (party.findField(name) && h->findField(name))
            h->setValue(name, party.value(name));
    }
    // The key is not among the copied columns and is set here, in the column that partyIsSupplier
    // pointed to.
    h->setValue(keyName, key);
}

void TFormFacturacion::pickProduct()
{
    if (!lines())
        return;
    const QVariant picked = TQDBFormList::Pick(QStringLiteral("TQDBFormListProductos"), QStringLiteral("ID_PRODUCTOS"), this);
    if (picked.isValid())
        fillProduct(picked);
}

bool TFormFacturacion::fillProduct(const QVariant &key)
{
    DataSet *set = lines();
    qv::data::Query product(dm().Connection);
    product.setSQL(QStringLiteral("SELECT * FROM PRODUCTOS WHERE ID_PRODUCTOS = :clave"));
    product.setParam(QStringLiteral("clave"), key);
    product.open();
    // False tells the caller that no such product exists; the line has not been changed.
    if (product.isEmpty())
        return false;
    // With no lines yet there is no record to edit, so one is created for the product.
    if (set->isEmpty())
        set->append();
    set->edit();
    set->setValue(QStringLiteral("ID_PRODUCTOS"), key);
    // The product's name becomes the line's description; the columns below carry the same name in
    // both tables and are copied only where both have them.
    if (product.findField(QStringLiteral("Nombre")))
        set->setValue(QStringLiteral("Descripcion"), product.value(QStringLiteral("Nombre")));
    for (const char *column : {"Precio", "IVA", "DescripcionRTF"})
        if (product.findField(QString::fromLatin1(column)) && set->findField(QString::fromLatin1(column)))
            set->setValue(QString::fromLatin1(column), product.value(QString::fromLatin1(column)));
    // Posts the line itself, so a caller has nothing left to save after a true result.
    set->post();
    return true;
}

void TFormFacturacion::ProductCodeTyped(int row, const QString &code, bool enter)
{
    DataSet *set = lines();
    // The row comes from the grid and may be out of date when the commit arrives, so it is checked
    // against the set.
    if (!set || viewMode() || row < 0 || row >= set->recordCount())
        return;
    // Reads the key from the row's stored values, without moving the current record just to look.
    const QVariant lineKey = set->rowSet().rows.at(std::size_t(row))->values.value(
        int(set->fieldNames().indexOf(set->fieldByName(sClave + QStringLiteral("_DATOS")).fieldName())));
    // Settled before m_newLine is cleared. After that the line counts as an old one, so a later
    // Enter on its code does not open another line.
    const bool inserting = m_newLine.isValid() && lineKey == m_newLine;
    m_newLine = QVariant();
    qv::data::Query *shared = dm().Query;
    bool nextLine = false;
    try {
        // Moves only when needed; the grid's row 0 is record 1.
        if (set->recNo() != row + 1)
            set->setRecNo(row + 1);
        set->edit();
        // A cleared code is stored as null, not as an empty text.
        set->setValue(QStringLiteral("ID_PRODUCTOS"), code.isEmpty() ? QVariant() : QVariant(code));
        // The shared query's Tag is the script's way of answering. It is cleared first, so that a
        // value left by something else is not taken for an answer.
        if (shared)
            shared->setTag(0);
        // The script fills the line from the product and sets the shared query's Tag to 1 when
        // the editor is to start the next line; without a script the product fills it here.
        TQDBFormListFacturacion *list = documentList();
        if (list && list->qScript && list->qScript->isCompiled()) {
            list->ScriptEvent(QStringLiteral("DataChange"),
                              QStringLiteral("DataSet=ClientDataSetDetalles, Field=ID_PRODUCTOS\r\n"));
            set->checkBrowseMode();
        } else if (!code.isEmpty() && fillProduct(code) && shared) {
            shared->setTag(1);
        }
        set->checkBrowseMode();
        // Needs all three: the edit ended with Enter, the line was the one just created, and the
        // script or the product lookup set the Tag to 1.
        nextLine = enter && inserting && shared && shared->tag() == 1;
    } catch (const qv::data::DatabaseError &e) {
        // Drops the half-made change so the set returns to browse state; nextLine is still false,
        // and no further line is opened.
        set->cancel();
        dm().qShowMessage(e.message());
    }
    // Cleared again for whoever uses the shared query next.
    if (shared)
        shared->setTag(0);
    // After the cell editor has closed: a new line, its code cell open for the next product.
    if (nextLine)
        QTimer::singleShot(0, this, [this] { dxBarDBNavInsert1Click(); });
}

void TFormFacturacion::LineCellEntered(int row, int column)
{
    DataSet *set = lines();
    const int quantity = LinesModel->columnOf(QStringLiteral("Cantidad"));
    const QHeaderView *columns = cxGrid1DBTableView1->horizontalHeader();
    // Compares the columns as displayed, since the header may show them in another order than the
    // model. Enter before the quantity does not advance; from the quantity onwards it ends the
    // line.
    if (!set || viewMode() || quantity < 0 || columns->visualIndex(column) < columns->visualIndex(quantity)
        || row < 0 || row >= set->recordCount())
        return;
    // The figures end a line as its product code does: Enter goes on to the next line's code,
    // a new line after the last.
    if (row + 1 < set->recordCount()) {
        // `row` counts from 0 and records from 1, so the next line is record row + 2: after row 0
        // of three lines comes record 2.
        set->setRecNo(row + 2);
        editCodeOfCurrentLine();
    } else {
        dxBarDBNavInsert1Click();
    }
}

void TFormFacturacion::editCodeOfCurrentLine()
{
    DataSet *set = lines();
    const int column = LinesModel->columnOf(QStringLiteral("ID_PRODUCTOS"));
    // A code column is needed to edit in, and a record number below 1 means there is no current
    // line.
    if (!set || column < 0 || set->recNo() < 1)
        return;
    const QModelIndex index = LinesModel->index(set->recNo() - 1, column);
    // The view takes the focus and the cell becomes current before the editor opens, so the typing
    // goes to the right cell.
    cxGrid1DBTableView1->setFocus();
    cxGrid1DBTableView1->setCurrentIndex(index);
    cxGrid1DBTableView1->edit(index);
}

// ---- Type-ahead ----

void TFormFacturacion::setLineEditors()
{
    // The delegates are made once and kept, but assigned at each call, because the column may
    // stand at another index for another table.
    if (const int code = LinesModel->columnOf(QStringLiteral("ID_PRODUCTOS")); code >= 0) {
        if (!m_codeDelegate)
            m_codeDelegate = new TextCellDelegate(QStringLiteral("CodigoEditor"), false,
                                                  [this](int row, const QString &text, bool enter) {
                                                      ProductCodeTyped(row, text, enter);
                                                  },
                                                  this);
        cxGrid1DBTableView1->setItemDelegateForColumn(code, m_codeDelegate);
    }
    const int description = LinesModel->columnOf(QStringLiteral("Descripcion"));
    if (description < 0)
        return;
    // Without the product list the description is a memo, and rows grow to their text.
    const bool memo = dm().ConfigValue(QStringLiteral("NoListaProductos")).toBool();
    // Follows the setting in both directions, so rows stop growing once the product list is in use
    // again.
    cxGrid1DBTableView1->verticalHeader()->setSectionResizeMode(memo ? QHeaderView::ResizeToContents
                                                                     : QHeaderView::Interactive);
    if (memo) {
        if (!m_memoDelegate)
            m_memoDelegate = new TextCellDelegate(QStringLiteral("DescripcionMemo"), true,
                                                  [this](int row, const QString &text, bool) { DescriptionTyped(row, text); },
                                                  this);
        cxGrid1DBTableView1->setItemDelegateForColumn(description, m_memoDelegate);
    } else if (!m_descriptionDelegate) {
        // The first function supplies the names offered while typing; the second receives the
        // finished text with its row and decides whether it is a product.
        m_descriptionDelegate = new DescriptionDelegate(
            [](const QString &typed) {
                QStringList names;
                for (const auto &m : qv::documents::typeAheadMatches(*dm().Connection, qv::documents::TypeAheadSource::Products, typed))
                    names << m.name;
                return names;
            },
            [this](int row, const QString &text) { ProductTyped(row, text); }, this);
    }
    if (!memo)
        cxGrid1DBTableView1->setItemDelegateForColumn(description, m_descriptionDelegate);
    const int rich = LinesModel->columnOf(QStringLiteral("DescripcionRTF"));
    if (rich < 0)
        return;
    if (!dm().ConfigValue(QStringLiteral("UsarRTF")).toBool()) {
        // A null delegate for the column lets the grid's general one, set in createLines, take
        // over again.
        cxGrid1DBTableView1->setItemDelegateForColumn(rich, nullptr);
        return;
    }
    if (!m_richDescriptionDelegate)
        m_richDescriptionDelegate = new RichDescriptionDelegate(
            [this](int row, const QVariant &rtf) { DescripcionRTFEdited(row, rtf); }, this);
    cxGrid1DBTableView1->setItemDelegateForColumn(rich, m_richDescriptionDelegate);
}

void TFormFacturacion::DescriptionTyped(int row, const QString &text)
{
    DataSet *set = lines();
    if (!set || viewMode() || row < 0 || row >= set->recordCount())
        return;
    try {
        // Selects the record behind the row before editing, as the commit may arrive when another
        // line is current.
        set->setRecNo(row + 1);
        set->edit();
        // An emptied memo is stored as null.
        set->setValue(QStringLiteral("Descripcion"), text.isEmpty() ? QVariant() : QVariant(text));
        set->post();
    } catch (const qv::data::DatabaseError &e) {
        set->cancel();
        dm().qShowMessage(e.message());
    }
}

void TFormFacturacion::DescripcionRTFEdited(int row, const QVariant &rtf)
{
    DataSet *set = lines();
    if (!set || viewMode() || row < 0 || row >= set->recordCount())
        return;
    // The plain description is always derived from the rich one, so the two columns tell the same
    // text; null RTF empties both.
    QString plain = rtf.isNull() ? QString() : qv::richtext::plainTextFromRtf(rtf.toString());
    // The plain column has a size, the RTF none: a longer text keeps its whole in the RTF.
    if (const Field *f = set->findField(QStringLiteral("Descripcion")); f && f->size() > 0 && plain.size() > f->size())
        plain.truncate(f->size());
    set->setRecNo(row + 1);
    try {
        // Both columns are written in one edit, so a failed post cancels the two together and they
        // cannot part.
        set->edit();
        set->setValue(QStringLiteral("DescripcionRTF"), rtf);
        set->setValue(QStringLiteral("Descripcion"), plain.isEmpty() ? QVariant() : QVariant(plain));
        set->post();
    } catch (const qv::data::DatabaseError &e) {
        set->cancel();
        dm().qShowMessage(e.message());
    }
}

void TFormFacturacion::watchPartyTyping()
{
    m_partyCompleter = new QCompleter(new QStringListModel(this), this);
    m_partyCompleter->setObjectName(QStringLiteral("PartyCompleter"));
    // The server already chose the rows (contained text, accents ignored): show them all.
    m_partyCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    cxDBLookupComboBoxNombre->setCompleter(m_partyCompleter);
    // textEdited fires for typing only, not when the data set fills the box, so loading a document
    // or a party starts no search.
    connect(cxDBLookupComboBoxNombre, &QLineEdit::textEdited, this, [this] {
        m_partyTyped = true;
        qv::forms::EditorRepository::instance().startSearch(this, [this] { searchParties(); });
    });
    // Unfiltered, the popup's rows are the offers' rows: two parties of one name stay apart.
    connect(m_partyCompleter, qOverload<const QModelIndex &>(&QCompleter::activated), this, [this](const QModelIndex &index) {
        // The offers are replaced at each search, so the row is checked against the list as it now
        // stands.
        if (index.row() < 0 || index.row() >= m_partyOffers.size())
            return;
        // The choice is settled: without this, leaving the box would look the text up again by
        // name and might find another party of the same name.
        m_partyTyped = false;
        fillParty(m_partyOffers.at(index.row()).first);
    });
    // Also fires when the user merely passes through the box; only text actually typed is looked
    // up.
    connect(cxDBLookupComboBoxNombre, &QLineEdit::editingFinished, this, [this] {
        if (std::exchange(m_partyTyped, false))
            PartyTyped(cxDBLookupComboBoxNombre->text());
    });
}

void TFormFacturacion::searchParties()
{
    if (viewMode() || !dm().Connection)
        return;
    const auto source = partyIsSupplier() ? qv::documents::TypeAheadSource::Suppliers : qv::documents::TypeAheadSource::Customers;
    // m_partyOffers and the names are filled in step, so row n of the popup is entry n of the
    // offers.
    m_partyOffers.clear();
    QStringList names;
    for (const qv::documents::TypeAheadMatch &m :
         qv::documents::typeAheadMatches(*dm().Connection, source, cxDBLookupComboBoxNombre->text())) {
        m_partyOffers.append({m.key, m.name});
        names << m.name;
    }
    static_cast<QStringListModel *>(m_partyCompleter->model())->setStringList(names);
    // The popup opens only if the box still has the focus, as the user may have moved on before
    // the search ran.
    if (!names.isEmpty() && cxDBLookupComboBoxNombre->hasFocus())
        m_partyCompleter->complete();
}

void TFormFacturacion::PartyTyped(const QString &text)
{
    DataSet *h = header();
    if (!h || viewMode())
        return;
    const bool supplier = partyIsSupplier();
    const auto source = supplier ? qv::documents::TypeAheadSource::Suppliers : qv::documents::TypeAheadSource::Customers;
    try {
        // Text that names a known party counts as picking it, and fillParty brings in the rest of
        // the data.
        if (const auto named = qv::documents::namedMatch(*dm().Connection, source, text)) {
            fillParty(named->key);
            return;
        }
    } catch (const qv::data::DatabaseError &e) {
        // Goes on below after the message, so the typed name is kept and the old code removed even
        // when the lookup failed.
        dm().qShowMessage(e.message());
    }
    // Never the party that was there before: a document must not go to someone by accident.
    putValue(*h, QStringLiteral("Nombre"), text);
    putValue(*h, supplier ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES"), QVariant());
}

void TFormFacturacion::ProductTyped(int row, const QString &text)
{
    DataSet *set = lines();
    if (!set || viewMode() || row < 0 || row >= set->recordCount())
        return;
    // Moves to the edited line first, because fillProduct works on the current record.
    set->setRecNo(row + 1);
    try {
        if (const auto named = qv::documents::namedMatch(*dm().Connection, qv::documents::TypeAheadSource::Products, text)) {
            fillProduct(named->key);
            return;
        }
        // The text names no product, so it stays as a free description and the line's product code
        // is removed.
        set->edit();
        set->setValue(QStringLiteral("Descripcion"), text);
        set->setValue(QStringLiteral("ID_PRODUCTOS"), QVariant());
        // The rich description of a product no longer named would contradict the text.
        if (set->findField(QStringLiteral("DescripcionRTF")))
            set->setValue(QStringLiteral("DescripcionRTF"), QVariant());
        set->post();
    } catch (const qv::data::DatabaseError &e) {
        set->cancel();
        dm().qShowMessage(e.message());
    }
}

// ---- Numbering and issue ----

void TFormFacturacion::cxComboBoxSeriePropertiesEditValueChanged()
{
    DataSet *h = header();
    if (!h || !h->isActive() || viewMode())
        return;
    const QString serie = chosenSerie();
    // The configured series are read back from the box, so that serieOfKey judges the key against
    // the same choices the user sees.
    QStringList series;
    for (int i = 0; i < cxComboBoxSerie->count(); ++i)
        series << cxComboBoxSerie->itemText(i);
    h->edit();
    // Back to the series the document had: its own key again.
    if (!sClaveValor.isEmpty()
        && qv::documents::serieOfKey(sClaveValor, series, qv::documents::keyPrefixes(sTabla)) == serie) {
        // Returning to the first series draws no number and leaves no gap; the record is dropped
        // because this key is already the document's own.
        h->setValue(sClave, sClaveValor);
        m_numbering.reset();
        // Shows the attachments again, now that the key is the saved one, before
        // followDocumentsPage judges the page.
        Documentos->FormShow();
        followDocumentsPage();
        return;
    }
    const QString key = h->fieldByName(sClave).asString();
    // A draft stays a draft in its new series: with series "B" it asks under "BorrB", an issued
    // key of INGRESOS under "FB".
    const QString text = isSalesTable() && key.startsWith(kDraft) ? kDraft + serie : sSerie + serie;
    // If no number can be had, the header keeps the key it had and m_numbering still describes it.
    try {
        const QString number = dm().GetInvoicingID(sTabla, sClave, text, QDateTime::currentDateTime());
        h->setValue(sClave, number);
        noteNumbering(number, text, QDateTime(), false);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    followDocumentsPage();
}

void TFormFacturacion::DBEditNumeroDblClick()
{
    const TQVeriFactu *register_ = dm().qVeriFactu.get();
    // While the register is active, the number of a sales document is not to be typed by hand.
    if (isSalesTable() && register_ && register_->VeriFactuActivado())
        return;
    if (!viewMode())
        DBEditNumero->setReadOnly(false);
}

void TFormFacturacion::cxButtonValidarClick()
{
    if (!header() || !lines())
        return;
    // An empty result means valid, one recognised by isWarning means valid with remarks, and any
    // other text is an error.
    const QString result = qv::documents::ValidarDocumento(*header(), *lines());
    if (qv::documents::isWarning(result))
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Documento validado con avisos. ")) + result);
    else if (!result.isEmpty())
        dm().qShowMessage(result);
    else
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Documento validado correctamente")));
}

bool TFormFacturacion::cxButtonExpedirClick()
{
    DataSet *h = header();
    // Only drafts of the sales tables are issued; false tells the caller that nothing was
    // prepared.
    if (!h || !lines() || viewMode() || !isSalesTable())
        return false;
    // The lines validated are the lines the save keeps.
    qv::documents::dropEmptyLines(*lines(), sClave);
    const QString result = qv::documents::ValidarDocumento(*h, *lines());
    // Warnings are shown and the issue goes on; errors stop it before a number is drawn.
    if (qv::documents::isWarning(result)) {
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Documento validado con avisos. ")) + result);
    } else if (!result.isEmpty()) {
        dm().qShowMessage(result);
        return false;
    }
    const Field *rect = h->findField(QStringLiteral("Rectificativa"));
    // A corrective invoice may take another series than an ordinary one, so the flag goes into the
    // choice. A table without the column counts as ordinary.
    const QString series = qv::documents::issueSeriesText(sTabla, sSerie, rect && rect->asBoolean(), chosenSerie());
    QString number;
    QDateTime serverDate;
    try {
        // The number's year and the issue date are the server's, so both always agree.
        serverDate = sTabla == QLatin1String("TPV") ? dm().GetServerDateTime() : dm().GetServerDate();
        number = dm().GetInvoicingID(sTabla, sClave, series, serverDate);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return false;
    }
    // Reached only once both the date and the number are known, so an error above leaves the
    // draft's key and date as they were.
    h->edit();
    h->setValue(sClave, number);
    h->setValue(QStringLiteral("Fecha"), serverDate);
    // The number shown is the one free now; the save takes it again inside its transaction.
    noteNumbering(number, series, serverDate, true);
    // From here the number, its series and its date belong together, so whatever could change one
    // of them is locked.
    cxButtonExpedir->setEnabled(false);
    cxComboBoxSerie->setEnabled(false);
    DBEditFecha->setEnabled(false);
    LabelInfo->setText(dm().qLocalize(QStringLiteral("Al aceptar se generará la factura y no se podrá editar completamente")));
    LabelInfo->show();
    // Locks the header, the lines and the totals at once; the buttons below stay usable for
    // accepting or cancelling.
    dxLayoutControlGroup1->setEnabled(false);
    // True means ready to be issued: the new key and date are in the header but still have to be
    // saved.
    return true;
}

void TFormFacturacion::ButtonImprimirClick()
{
    // Printing goes through accepting: the flag is set before close(), which runs FormCloseQuery
    // with mrOk and so settles the lines first.
    bImprimir = true;
    setModalResult(mrOk);
    close();
}

void TFormFacturacion::FormCloseQuery(bool &canClose)
{
    DataSet *set = lines();
    // A line still being edited is posted only when the form is accepted; after a cancel it is not
    // forced in.
    if (set && set->isActive() && modalResult() == mrOk)
        set->checkBrowseMode();
    // Before the required fields are checked: a line left empty is not kept, so it asks for nothing.
    if (set && set->isActive() && !viewMode())
        qv::documents::dropEmptyLines(*set, sClave);
    // Comes last, so the base class checks the lines as they will be kept.
    TQDBForm::FormCloseQuery(canClose);
}

QString TFormFacturacion::lineKeyAt(const QPoint &pos) const
{
    const QModelIndex index = cxGrid1DBTableView1->indexAt(pos);
    // readLines is called only for a real row. It returns the lines in set order, which is the
    // grid's row order, so the row number finds the key.
    const QList<TRowInfo> rows = index.isValid() ? readLines() : QList<TRowInfo>();
    // An empty text means there is no line at that point, as below the last row.
    return index.row() < rows.size() && index.isValid() ? rows.at(index.row()).key.toString() : QString();
}

bool TFormFacturacion::lineDragEvent(QEvent *event)
{
    QWidget *viewport = cxGrid1DBTableView1->viewport();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        // (-1, -1) stands for "no drag possible". The press itself is passed on, so the view still
        // selects the line.
        m_dragStart = press->button() == Qt::LeftButton ? press->position().toPoint() : QPoint(-1, -1);
        return false;
    }
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        // A drag begins only with the left button held since a press on the grid, while dragging
        // is allowed, with no cell editor focused (there the movement selects text), and after the
        // distance the platform takes for a real drag.
        if (!(move->buttons() & Qt::LeftButton) || m_dragStart.x() < 0 || !cxGrid1DBTableView1->dragEnabled()
            || (QApplication::focusWidget() && viewport->isAncestorOf(QApplication::focusWidget()))
            || (move->position().toPoint() - m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return false;
        const QString key = lineKeyAt(m_dragStart);
        // Cleared before exec(), which runs an event loop of its own, so one press starts at most
        // one drag.
        m_dragStart = QPoint(-1, -1);
        if (key.isEmpty())
            return false;
        auto *data = new QMimeData;
        // The key is carried as UTF-8 text and turned back into its own type when it is dropped.
        data->setData(QString::fromLatin1(kLineMime), key.toUtf8());
        auto *drag = new QDrag(viewport);
        drag->setMimeData(data);
        // Returns when the line has been dropped or the drag given up; the drop itself is handled
        // by the cases below.
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Qt derives the enter and move events from QDropEvent, so one cast serves the three
        // cases.
        auto *drop = static_cast<QDropEvent *>(event);
        const QString dragged = QString::fromUtf8(drop->mimeData()->data(QString::fromLatin1(kLineMime)));
        const QString target = lineKeyAt(drop->position().toPoint());
        // Only a line of this document, dropped on another of its lines, while lines may change.
        const bool accepted = cxGrid1DBTableView1->dragEnabled() && !viewMode() && !dragged.isEmpty()
                           && !target.isEmpty() && target != dragged;
        // Entering is accepted without asking for a target: the pointer may come in over empty
        // space, and a refused entry would bring no move events afterwards.
        if (event->type() == QEvent::DragEnter)
            drop->setAccepted(cxGrid1DBTableView1->dragEnabled() && !dragged.isEmpty());
        else
            drop->setAccepted(accepted);
        if (event->type() == QEvent::Drop && accepted) {
            drop->setDropAction(Qt::MoveAction);
            // The keys travel as text; the lines hold them with their own type.
            QVariant draggedKey, targetKey;
            for (const TRowInfo &row : readLines()) {
                if (row.key.toString() == dragged)
                    draggedKey = row.key;
                if (row.key.toString() == target)
                    targetKey = row.key;
            }
            DropLine(draggedKey, targetKey);
        }
        // Consumes these events whether accepted or not, so the view never applies its own drop
        // handling.
        return true;
    }
    default:
        return false;
    }
}

bool TFormFacturacion::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the number box before createLines has made the grid, hence the
    // test for null.
    if (cxGrid1DBTableView1 && watched == cxGrid1DBTableView1->viewport() && lineDragEvent(event))
        return true;
    if (watched == DBEditNumero && event->type() == QEvent::MouseButtonDblClick)
        DBEditNumeroDblClick();
    // Escape while a cell is edited ends that edit only: the cell editor takes the key before
    // the window's close shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only widgets inside the viewport count, that is an open cell editor. With the grid
        // itself focused, Escape still closes the window.
        if (widget && widget != cxGrid1DBTableView1->viewport() && cxGrid1DBTableView1->viewport()->isAncestorOf(widget))
            event->accept();
    }
    return TQDBForm::eventFilter(watched, event);
}
