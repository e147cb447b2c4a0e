// Controls and grid columns built at run time from the user-defined fields (CAMPOS rows).
#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/services/texthelpers.h"
#include "forms/base/camposcontrols.h"
#include "forms/base/datasettablemodel.h"
#include "forms/base/dbeditors.h"
#include "forms/base/editorrepository.h"
#include "forms/base/popupeditors.h"
#include "forms/base/formhelpers.h"
#include "forms/base/linkopener.h"
#include "forms/base/signaturepad.h"
#include "forms/base/tformqhelpers.h"
#include "forms/base/tqdbform.h"
#include "forms/base/tqdbformlist.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/web/safewebpage.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWebEngineView>

using qv::data::ClientDataSet;
using qv::data::DataSource;
using qv::forms::CampoControlKind;
using qv::forms::CampoDef;
using qv::forms::dm;

namespace {

// Everything a control of one field needs while it is built.
struct Build
{
    // Both reference members point at objects of the caller. A Build is a temporary that lives for
    // one buildControl call, so the slots connected below capture the pointers they need and not
    // the Build itself.
    const CampoDef &def;
    DataSource *source;      // the record's data source (the list's)
    // Parent of the visible widgets. The queries and client datasets go to host.owner instead, so
    // deleting a widget does not delete the data behind it.
    QWidget *owner;          // the window that holds the layout
    const qv::forms::CampoControlsHost &host;
};

// Returns the pointer with its own type, so a widget can be created, named and then configured in
// one expression.
template<typename T>
T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The box layout has no margins, so the content fills the frame. A height of 0 leaves the frame
// free to grow. The layout must stay a QVBoxLayout, because signature() casts it back to one.
QFrame *panel(const Build &b, int height = 0)
{
    auto *frame = named(new QFrame(b.owner), b.def.name() + QStringLiteral("PL"));
    frame->setFrameShape(QFrame::NoFrame);
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(0, 0, 0, 0);
    if (height > 0)
        frame->setFixedHeight(height);
    return frame;
}

// Hands back a closed query: the callers wrap it in a HeldSelect and open it there. It belongs to
// host.owner and so outlives the control that shows it.
qv::data::Query *lookupQuery(const Build &b, const QString &name)
{
    auto *query = new qv::data::Query(dm().Connection, b.host.owner);
    query->setObjectName(name);
    query->setSQL(b.def.valores);
    return query;
}

// The button that opens the list of the statement's table to pick a value.
void addPicker(qv::forms::DBLookupComboBox *combo, qv::forms::HeldSelect *held, const QString &sql, const QString &keyColumn)
{
    // The statement decides which list window can serve as picker. If no class is registered for
    // it, the combo simply goes without a button.
    const WindowClass *windowClass = dm().FindAnyClass(qv::forms::pickerClassFor(sql));
    if (!windowClass)
        return;
    TQDBFormList::addPickerButton(
        combo, windowClass->name, keyColumn,
        [combo, held] {
            // The statement must run again before the combo reloads, since the combo reads its
            // rows from this query. In the other order it would show the rows from before the
            // picker was used.
            held->open();
            combo->reloadList();
        },
        [combo](const QVariant &picked) { combo->setFieldValue(picked); });
}

// The combo lists the rows of the field's own statement and stores the key of the chosen row in
// the record. The statement first runs on the shared query, before anything is created for the
// field, so an exception there leaves no half-built control.
QWidget *sqlLookup(const Build &b)
{
    qv::forms::runHeldSelect(*dm().Query, b.def.valores);
    auto *held = new qv::forms::HeldSelect(lookupQuery(b, b.def.name() + QStringLiteral("Q")), b.host.master,
                                           b.host.owner);
    held->open();
    qv::data::Query *list = held->query();
    auto *combo = named(new qv::forms::DBLookupComboBox(b.owner), b.def.name());
    // Column names exist only once the query is open. With two or more columns the first is the
    // key and the second the text, so ID, NOMBRE stores ID and shows NOMBRE. With a single column,
    // that one serves as both.
    const QString key = list->field(0)->fieldName();
    combo->setListSource(list, key, list->fieldCount() > 1 ? list->field(1)->fieldName() : key);
    // The combo works on a loaded list, so it has to be told each time the held statement has been
    // reopened.
    QObject::connect(held, &qv::forms::HeldSelect::reopened, combo, &qv::forms::DBLookupComboBox::reloadList);
    combo->setBinding(b.source, b.def.campo);
    addPicker(combo, held, b.def.valores, key);
    return combo;
}

// Here the list does not come from the query's rows but from an XML packet in the first column of
// its first row. The packet is loaded into a client dataset, and that dataset feeds the combo.
QWidget *xmlLookup(const Build &b)
{
    qv::forms::runHeldSelect(*dm().Query, b.def.valores);
    auto *held = new qv::forms::HeldSelect(lookupQuery(b, b.def.name() + QStringLiteral("Q")), b.host.master,
                                           b.host.owner);
    held->open();
    qv::data::Query *query = held->query();
    auto *rows = named(new ClientDataSet(b.host.owner), b.def.name() + QStringLiteral("QCDS"));
    const QString base = b.def.property(QStringLiteral("SQLBase"));
    // An empty packet clears the old rows so that they are not offered again; a dataset that was
    // never loaded is left closed. The lambda captures only the pointer, so the popup slot can
    // keep a copy of it after this function has returned.
    const auto loadRows = [rows](const QString &packet) {
        if (!packet.isEmpty())
            rows->setXmlData(packet);
        else if (rows->isActive())
            rows->emptyDataSet();
    };
    // With an SQLBase property the list has rows from the start, so a stored value can be matched
    // before the first popup. Without one it stays unloaded until then. The shared query's result
    // is read at once, before another call reuses that query.
    if (!base.isEmpty()) {
        qv::forms::runHeldSelect(*dm().Query, base);
        loadRows(dm().Query->isEmpty() ? QString() : dm().Query->field(0)->asString());
    }
    // The names of the second and third columns, not their values, say which packet columns are
    // key and text. A query returning LISTA, COD, NOMBRE gives key COD and text NOMBRE. With two
    // columns COD does both jobs, and with one the field's own name does.
    const QString key = query->fieldCount() > 1 ? query->field(1)->fieldName() : b.def.campo;
    const QString shown = query->fieldCount() > 2 ? query->field(2)->fieldName() : key;
    auto *combo = named(new qv::forms::DBLookupComboBox(b.owner), b.def.name());
    combo->setProperty("Tag", QVariant::fromValue<QObject *>(query));
    combo->setListSource(rows, key, shown);
    combo->setBinding(b.source, b.def.campo);
    // Before it opens the list is read again from the packet in the query's first column.
    QObject::connect(combo, &qv::forms::DBLookupComboBox::beforePopup, combo, [held, query, combo, loadRows] {
        // This runs when the user opens the list, long after the try block in createCampoControls
        // has ended. The error must be caught here, because Qt does not support exceptions leaving
        // a slot.
        try {
            held->open();
            loadRows(query->isEmpty() ? QString() : query->field(0)->asString());
            combo->reloadList();
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(e.message());
        }
    });
    return combo;
}

// The picture kind shows what its link names wherever it is: a picture or a PDF of this machine,
// or a web address, in a safe browser (a local page reads no other file and runs no script; a
// page's link to a file asks first).
QWidget *picture(const Build &b)
{
    QFrame *frame = panel(b);
    auto *link = named(new qv::forms::DBLinkEdit(frame), b.def.name());
    link->setFrame(false);
    link->setBinding(b.source, b.def.campo);
    QWebEngineView *view = qv::web::newSafeWebView(frame, b.def.name() + QStringLiteral("WB"));
    view->setMinimumHeight(120);
    QObject::connect(link, &qv::forms::DBLinkEdit::linkChanged, view, [view](const QString &text) {
        const qv::forms::LinkTarget target = qv::forms::classifyLink(text);
        // Any other kind of link, including an empty or unfinished text that names no file or web
        // address, shows a blank page instead of keeping the previous picture.
        const bool shown = target.kind == qv::forms::LinkTarget::Kind::File || target.kind == qv::forms::LinkTarget::Kind::Web;
        const QUrl url = shown ? target.url : QUrl(QStringLiteral("about:blank"));
        // Setting the same address again would reload the page, so an unchanged target is left
        // alone.
        if (view->url() != url)
            view->setUrl(url);
    });
    // The binding was made before the connection, so whatever text it brought in has not reached
    // the view. Emitting the signal by hand shows the current link at once.
    emit link->linkChanged(link->text());
    frame->layout()->addWidget(link);
    frame->layout()->addWidget(view);
    return frame;
}

QWidget *barcode(const Build &b, qv::barcode::BarcodeKind kind)
{
    QFrame *frame = panel(b, 100);
    auto *text = named(new qv::forms::DBEdit(frame), b.def.name());
    text->setBinding(b.source, b.def.campo);
    auto *code = named(new qv::forms::DBBarcode(kind, frame), b.def.name() + QStringLiteral("BC"));
    // A Field property makes the barcode draw another column of the same record. With Field set to
    // REF, the code shows REF and the text box, still bound to this field, is hidden. Without it,
    // box and code share this field, and the code follows what is typed.
    const QString other = b.def.property(QStringLiteral("Field"));
    code->setBinding(b.source, other.isEmpty() ? b.def.campo : other);
    text->setVisible(other.isEmpty());
    frame->layout()->addWidget(text);
    frame->layout()->addWidget(code);
    return frame;
}

QWidget *signature(const Build &b)
{
    QFrame *frame = panel(b, 100);
    auto *row = new QHBoxLayout;
    auto *pad = named(new qv::forms::SignaturePad(frame), b.def.name());
    // The pad is as high as the panel, 100 pixels, so the two numbers must change together or the
    // pad is cut off.
    pad->setFixedSize(300, 100);
    // The tooltip and the what's-this text carry the field's Pen and Color properties. They are
    // settings, not help for the user, so do not replace them with descriptive text.
    pad->setToolTip(b.def.property(QStringLiteral("Pen")));
    pad->setWhatsThis(b.def.property(QStringLiteral("Color")));
    pad->setBinding(b.source, b.def.campo);
    auto *clear = named(new QPushButton(qv::i18n::tr("Eliminar"), frame), b.def.name() + QStringLiteral("Eliminar"));
    QObject::connect(clear, &QPushButton::clicked, pad, &qv::forms::SignaturePad::clearPicture);
    row->addWidget(pad);
    row->addSpacing(10);
    row->addWidget(clear);
    row->addStretch();
    // The cast holds because panel() always installs a QVBoxLayout; addLayout is not a member of
    // the QLayout base class that layout() returns.
    static_cast<QVBoxLayout *>(frame->layout())->addLayout(row);
    return frame;
}

// The column settings of an XML grid from its template's "morvane" parameters.
void configureXmlColumns(QTableView *grid, qv::forms::DataSetTableModel *model, ClientDataSet *rows, const Build &b)
{
    const QVariantMap params = rows->packetParams();
    // Names are matched without regard to case, hence the walk through the map instead of a direct
    // lookup. The optional separates a missing parameter, which leaves the default in place, from
    // one that is present but empty.
    const auto param = [&params](const QString &name) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return std::optional<QString>(it.value().toString());
        return std::optional<QString>();
    };
    for (int c = 0; c < rows->fieldCount(); ++c) {
        const qv::data::Field *f = rows->field(c);
        // Parameter names are built from prefix, column and setting: for a column TALLA the
        // caption is looked up as morvaneTALLALabel and the editor as morvaneTALLAEditor.
        const QString prefix = QStringLiteral("morvane") + f->fieldName();
        // A column without this parameter stays visible. When it is present, only the exact value
        // True keeps the column shown.
        if (const auto visible = param(prefix + QStringLiteral("Visible")))
            grid->setColumnHidden(c, *visible != QLatin1String("True"));
        if (const auto label = param(prefix + QStringLiteral("Label")))
            model->setHeaderData(c, Qt::Horizontal, *label);
        QString item = f->dataType() == qv::data::FieldType::Float ? QStringLiteral("qFloat") : QString();
        const QString editor = param(prefix + QStringLiteral("Editor")).value_or(QString());
        const QString values = param(prefix + QStringLiteral("EditorValues")).value_or(QString());
        QStyledItemDelegate *delegate = nullptr;
        if (editor == QLatin1String("ComboBox")) {
            QList<qv::forms::ChoiceDelegate::Choice> choices;
            // The text is both the stored value and the caption, and empty parts are dropped:
            // "S;M;;L" gives the three choices S, M and L.
            for (const QString &choice : values.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                choices.append({choice, choice, {}});
            delegate = new qv::forms::ChoiceDelegate(choices, grid);
        } else if (editor == QLatin1String("ColorComboBox")) {
            delegate = new qv::forms::ChoiceDelegate(qv::forms::colourChoices(values), grid);
        } else if (editor == QLatin1String("LookupComboBox")) {
            // The rows are copied into the choices once, while the grid is being built. As in
            // sqlLookup, the first column is the stored value and the second, if there is one, the
            // text.
            auto *held = new qv::forms::HeldSelect(new qv::data::Query(dm().Connection, b.host.owner),
                                                   b.host.master, b.host.owner);
            held->query()->setSQL(values);
            held->open();
            QList<qv::forms::ChoiceDelegate::Choice> choices;
            qv::data::Query *list = held->query();
            for (list->first(); !list->eof(); list->next())
                choices.append({list->field(0)->value(), list->field(list->fieldCount() > 1 ? 1 : 0)->asString(), {}});
            delegate = new qv::forms::ChoiceDelegate(choices, grid);
        } else if (qv::forms::findEditorItem(editor)) {
            // Only an item known to the repository replaces the default. An unknown or missing
            // editor name leaves qFloat for float columns and no item for the others.
            item = editor;
            if (editor.compare(QLatin1String("qRTF"), Qt::CaseInsensitive) == 0)
                TFormQHelpers::shared(true);
        }
        // A delegate set for a column takes precedence over the grid-wide one from xmlGrid, so
        // each column of the template ends up with the editor chosen here.
        grid->setItemDelegateForColumn(c, delegate ? delegate : new qv::forms::FocusCellDelegate(grid, item));
    }
}

QWidget *xmlGrid(const Build &b)
{
    QFrame *frame = panel(b);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // moveXmlMemos finds this dataset as a child of the owner named after the grid plus "CDS".
    // Changing the name or the parent would cut the grid off from the memo column it edits.
    auto *rows = named(new ClientDataSet(b.host.owner), b.def.name() + QStringLiteral("CDS"));
    // The field's values text is itself a data packet. It defines the grid's columns and carries
    // the parameters that configureXmlColumns reads.
    rows->setXmlData(b.def.valores);
    auto *source = new DataSource(b.host.list ? static_cast<QObject *>(b.host.list) : b.host.owner);
    source->setDataSet(rows);
    // Edits in the grid reach the list's stored script like edits of the record.
    if (TQDBFormList *list = b.host.list)
        QObject::connect(source, &DataSource::dataChange, list, &TQDBFormList::DataSourceMasterDataChange);
    auto *helpers = new TFormQHelpers(b.owner);
    helpers->lendNavigator(frame, source);
    auto *grid = named(new QTableView(frame), b.def.name());
    grid->setFrameShape(QFrame::NoFrame);
    auto *model = new qv::forms::DataSetTableModel(source, grid);
    QObject::connect(model, &qv::forms::DataSetTableModel::valueRefused, grid, [](const QString &why) { dm().qShowMessage(why); });
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->setTabKeyNavigation(true);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setItemDelegate(new qv::forms::FocusCellDelegate(grid));
    // Records which memo column the grid edits, since the grid is bound to its own dataset and not
    // to the record's field.
    grid->setWhatsThis(b.def.campo);
    // Keeps the template without its morvane parameters, which by now have no further use as text:
    // they are read from the loaded dataset.
    grid->setToolTip(RemoveTag(b.def.valores, QStringLiteral("<PARAM Name=\"morvane[^>]+>"), QString()));
    // Must follow setModel: hiding a column needs the sections that the header gets from the
    // model.
    configureXmlColumns(grid, model, rows, b);
    frame->layout()->addWidget(grid);
    return frame;
}

// Simple kinds are one bound widget; the others have a builder of their own. The object name given
// to each is the field's name, from which place() also derives the layout item's name. A
// DatabaseError from a lookup statement passes through to createCampoControls.
QWidget *buildControl(const Build &b, const qv::forms::CampoControl &kind)
{
    using namespace qv::forms;
    const QString name = b.def.name();
    // Taking the control as auto keeps its concrete type in the result, so the check box and
    // colour cases can go on to call their own setters.
    const auto bind = [&b](auto *control) {
        control->setBinding(b.source, b.def.campo);
        return control;
    };
    switch (kind.kind) {
    case CampoControlKind::Text:
        return bind(named(new DBEdit(b.owner), name));
    case CampoControlKind::FixedCombo:
        return bind(named(new DBComboBox(b.def.valores.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts),
                                         b.owner),
                          name));
    case CampoControlKind::SqlLookup:
        return sqlLookup(b);
    case CampoControlKind::XmlLookup:
        return xmlLookup(b);
    case CampoControlKind::Toggle:
        return bind(named(new DBToggle(b.owner), name));
    case CampoControlKind::CheckBox: {
        auto *box = bind(named(new DBCheckBox(b.owner), name));
        // The box carries its own caption, which is why place() gives its layout item an empty
        // one.
        box->setText(b.def.etiqueta);
        return box;
    }
    case CampoControlKind::Date:
    case CampoControlKind::DateTime:
        return bind(named(new DBDateEdit(kind.kind == CampoControlKind::DateTime, b.owner), name));
    case CampoControlKind::Number:
        return bind(named(new DBNumberEdit(kind.item, b.owner), name));
    case CampoControlKind::RichText:
        TFormQHelpers::shared(true);
        return bind(named(new DBRichEdit(b.owner), name));
    case CampoControlKind::XmlGrid:
        return xmlGrid(b);
    case CampoControlKind::Memo:
        return bind(named(new DBMemo(b.owner), name));
    case CampoControlKind::Picture:
        return picture(b);
    case CampoControlKind::Barcode:
        return barcode(b, kind.barcode);
    case CampoControlKind::Mail:
        return bind(named(new DBMailEdit(b.owner), name));
    case CampoControlKind::Link:
        return bind(named(new DBLinkEdit(b.owner), name));
    case CampoControlKind::Signature:
        return signature(b);
    case CampoControlKind::Color: {
        auto *combo = bind(named(new DBColorComboBox(b.owner), name));
        combo->setChoices(b.def.valores);
        return combo;
    }
    case CampoControlKind::None:
        break;
    }
    return nullptr;
}

void place(qv::ui::LayoutControl *layout, const CampoDef &def, CampoControlKind kind, QWidget *control)
{
    // The name links a field to the window's design: a field named X looks for the item LayoutX
    // and, if there is none, gets a new group GroupX holding a new LayoutX.
    const QString itemName = QStringLiteral("Layout") + def.name();
    if (qv::ui::LayoutItem *designed = layout->item(itemName)) {
        // The window's design has a place of that name: the designed editor stays in it.
        designed->box()->setEnabled(!def.deshabilitado);
        // The control was built before the design was checked, so it has to be freed here. Its
        // queries and datasets belong to host.owner and stay.
        delete control;
        return;
    }
    qv::ui::LayoutGroup *group = layout->addGroup(QStringLiteral("Group") + def.name(), QString(),
                                                  qv::ui::LayoutGroup::Kind::Plain);
    const QString caption = kind == CampoControlKind::CheckBox ? QString() : def.etiqueta + QLatin1Char(':');
    qv::ui::LayoutItem *item = layout->addItem(itemName, caption, control, group);
    item->box()->setEnabled(!def.deshabilitado);
    // Other disabled fields stay visible but greyed; a disabled XML grid is taken out of view
    // altogether.
    if (kind == CampoControlKind::XmlGrid && def.deshabilitado)
        layout->setItemShown(itemName, false);
}

} // namespace

void TQDBForm::CreateRelatedComponents(const QString &sInTable, DataSource *pDS, qv::ui::LayoutControl *pLayout)
{
    QList<CampoDef> rows;
    try {
        // If the definitions cannot be read, the user sees the message and the window opens
        // without its user-defined fields.
        rows = qv::forms::readCampos(*dm().Connection, sInTable);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    qv::forms::createCampoControls(rows, pDS, pLayout, {this, dataSourceMaster(), ownerList()});
}

void qv::forms::createCampoControls(const QList<CampoDef> &rows, DataSource *pDS, qv::ui::LayoutControl *pLayout,
                                    const CampoControlsHost &host)
{
    for (const CampoDef &def : rows) {
        const qv::forms::CampoControl kind = qv::forms::campoControlFor(def.tipo, def.valores);
        if (kind.kind == CampoControlKind::None)
            continue;
        // The try block sits inside the loop so that one bad statement costs only its own field;
        // the remaining fields are still built.
        try {
            if (QWidget *control = buildControl(Build{def, pDS, pLayout->window(), host}, kind))
                place(pLayout, def, kind.kind, control);
        } catch (const qv::data::DatabaseError &e) {
            // A statement that fails or is refused leaves its field without a control.
            dm().qShowMessage(def.tabla + QLatin1Char('.') + def.campo + QStringLiteral(": ") + e.message());
        }
    }
}

namespace {

// The delegate a grid column of a user-defined field gets; null: none of its own.
// `item`: the editor item the column takes unless its kind brings choices of its own.
QStyledItemDelegate *columnDelegate(const CampoDef &def, const QString &item, QObject *owner, qv::data::DataSource *master)
{
    using qv::forms::ChoiceDelegate;
    // Kinds with a list of choices ignore the item passed in, and so do memos. For the rest the
    // item alone decides the delegate.
    const qv::forms::CampoControl kind = qv::forms::campoControlFor(def.tipo, def.valores);
    if (kind.kind == CampoControlKind::Color)
        return new ChoiceDelegate(qv::forms::colourChoices(def.valores), owner);
    if (kind.kind == CampoControlKind::FixedCombo) {
        QList<ChoiceDelegate::Choice> choices;
        for (const QString &line : def.valores.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
            choices.append({line, line, {}});
        return new ChoiceDelegate(choices, owner);
    }
    if (kind.kind == CampoControlKind::SqlLookup) {
        // The master may be null: AddAllFieldsToQueries passes none, while AddFieldsToGrid passes
        // the record's data source.
        auto *held = new qv::forms::HeldSelect(new qv::data::Query(dm().Connection, owner), master, owner);
        held->query()->setObjectName(QStringLiteral("Query") + def.name());
        held->query()->setSQL(def.valores);
        held->open();
        QList<ChoiceDelegate::Choice> choices;
        qv::data::Query *list = held->query();
        for (list->first(); !list->eof(); list->next())
            choices.append({list->field(0)->value(), list->field(list->fieldCount() > 1 ? 1 : 0)->asString(), {}});
        return new ChoiceDelegate(choices, owner);
    }
    if (kind.kind == CampoControlKind::RichText)
        TFormQHelpers::shared(true);
    // A memo is edited in grids in its popup, as wide as the column.
    if (kind.kind == CampoControlKind::Memo)
        return new qv::forms::PopupEditDelegate(qv::forms::PopupTextEdit::Mode::Memo, owner);
    return qv::forms::delegateForItem(item, owner);
}

} // namespace

void TQDBFormList::AddAllFieldsToQueries()
{
    QList<CampoDef> rows;
    try {
        if (!qv::forms::hasCamposFor(*dm().Connection, sTabla))
            return;
        rows = qv::forms::readCampos(*dm().Connection, sTabla);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    qv::data::PagedTableModel *model = dxServerModeFireDACDataSource1;
    for (const CampoDef &def : rows) {
        // A field that is defined but not among the columns of the list's model has nothing to
        // caption or edit, so it is skipped.
        const int column = model->columnOf(def.campo);
        if (column < 0)
            continue;
        model->setHeaderData(column, Qt::Horizontal, def.etiqueta);
        const qv::data::FieldType type = model->fieldType(column);
        // The item is settled in rising priority: first the column's type, then an editor item
        // named in the field's values, then qImage for signatures. A boolean column starts as
        // qCheckBox and loses it if its values text names another item.
        QString item = type == qv::data::FieldType::Boolean ? QStringLiteral("qCheckBox")
                       : type == qv::data::FieldType::Float ? QStringLiteral("qFloat")
                                                            : QString();
        if (const qv::forms::EditorItem *named = qv::forms::findEditorItem(def.valores.trimmed()))
            item = named->name;
        if (qv::forms::campoControlFor(def.tipo, def.valores).kind == CampoControlKind::Signature)
            item = QStringLiteral("qImage");
        try {
            // A null result leaves the column with whatever delegate the view already uses.
            if (QStyledItemDelegate *delegate = columnDelegate(def, item, this, nullptr))
                cxGrid1ServerModeTableView1->setItemDelegateForColumn(column, delegate);
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(def.tabla + QLatin1Char('.') + def.campo + QStringLiteral(": ") + e.message());
        }
    }
}

void TQDBForm::AddFieldsToGrid(QTableView *cxGrid, const QString &sT)
{
    // Stored layouts are restored first, so the Width and Index properties applied below win over
    // what was saved. The call covers every grid of the window, and runs even if this grid has no
    // model yet.
    SetGridLayout(this, false);
    auto *model = cxGrid->model();
    if (!model)
        return;
    QList<CampoDef> rows;
    try {
        rows = qv::forms::readCampos(*dm().Connection, sT);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    auto *table = qobject_cast<qv::forms::DataSetTableModel *>(model);
    for (const CampoDef &def : rows) {
        // With any other kind of model the cast gives null, every column counts as not found, and
        // the grid is left as it is.
        const int column = table ? table->columnOf(def.campo) : -1;
        if (column < 0)
            continue;
        model->setHeaderData(column, Qt::Horizontal, def.etiqueta);
        const QString width = def.property(QStringLiteral("Width"));
        const QString index = def.property(QStringLiteral("Index"));
        const qv::forms::EditorItem *chosen = qv::forms::findEditorItem(def.property(QStringLiteral("RepositoryItem")));
        try {
            // A valid RepositoryItem property overrides the kind of the field, so even a lookup
            // field then gets that item's delegate and its statement is not run.
            QStyledItemDelegate *delegate =
                chosen ? qv::forms::delegateForItem(chosen->name, cxGrid)
                       : columnDelegate(def, qv::forms::campoControlFor(def.tipo, def.valores).item, cxGrid, dataSourceMaster());
            if (delegate)
                cxGrid->setItemDelegateForColumn(column, delegate);
        } catch (const qv::data::DatabaseError &e) {
            dm().qShowMessage(def.tabla + QLatin1Char('.') + def.campo + QStringLiteral(": ") + e.message());
        }
        // A missing or non-numeric width converts to 0 and leaves the current width alone.
        if (width.toInt() > 0)
            cxGrid->setColumnWidth(column, width.toInt());
        // moveSection works with visual positions, so the model column is translated first. A
        // column shown at 5 with Index 2 moves to 2, and those at 2, 3 and 4 shift one to the
        // right. Fields are handled in turn, so a later move can shift a column placed earlier.
        if (!index.isEmpty())
            cxGrid->horizontalHeader()->moveSection(cxGrid->horizontalHeader()->visualIndex(column), index.toInt());
    }
}
