/*
 * Lets the user edit a report template as text, through a tree of its elements and through a grid
 * of properties. The XML in m_source is the only master copy: the tree, the grid and the preview
 * are rebuilt by parsing it again. Typing restarts a timer that ends in refresh; choosing a tree
 * item sets m_selected and refills the grid; a grid edit is parsed, set on a fresh template,
 * written out as XML and passed to setSource. m_filling is raised while the code fills the
 * widgets, so that their signals are not taken for user actions.
 */
#include "reports/templateeditor.h"

#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::reports {

using qv::report::ReportTemplate;

namespace {

// The path travels in the tree item as a list of three integers. pathOf reads the same order back
// and gives the all -1 path when an item carries anything else.
QVariant pathData(const TemplatePath &p)
{
    return QVariantList{p.page, p.band, p.object};
}

TemplatePath pathOf(const QTreeWidgetItem *item)
{
    const QVariantList v = item->data(0, Qt::UserRole).toList();
    return v.size() == 3 ? TemplatePath{v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt()} : TemplatePath{};
}

// The canonical text of a template, so that layout of the XML alone never counts as a change.
QByteArray canonical(const QByteArray &xml)
{
    // Text that does not parse gives an empty array, which templateData has to tell apart from a
    // real match.
    QString error;
    const auto parsed = ReportTemplate::fromXml(xml, &error);
    return parsed ? parsed->toXml() : QByteArray();
}

// The text must be readable by parsePropertyText: a missing colour becomes empty text, which is
// read back as no colour. Ten significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3.
QString shownValue(const TemplateProperty &property)
{
    const QVariant value = property.get();
    if (property.kind == TemplateProperty::Kind::Colour) {
        const QColor colour = value.value<QColor>();
        return colour.isValid() ? colour.name() : QString();
    }
    if (property.kind == TemplateProperty::Kind::Number)
        return QString::number(value.toDouble(), 'g', 10);
    return value.toString();
}

} // namespace

TemplateEditor::TemplateEditor(const QByteArray &templateData, const QHash<QString, qv::data::DataSet *> &dataSets,
                               QWidget *parent)
    : QDialog(parent), m_dataSets(dataSets), m_original(templateData)
{
    setObjectName(QStringLiteral("FormTemplateEditor"));
    setWindowTitle(i18n::tr("Diseñar"));
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    auto *side = new QSplitter(Qt::Vertical, split);
    m_tree = new QTreeWidget(side);
    m_tree->setObjectName(QStringLiteral("TreeObjetos"));
    m_tree->setHeaderHidden(true);
    m_grid = new QTableWidget(0, 2, side);
    m_grid->setObjectName(QStringLiteral("GridPropiedades"));
    m_grid->setHorizontalHeaderLabels({i18n::tr("Propiedad"), i18n::tr("Valor")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_source = new QPlainTextEdit(split);
    m_source->setObjectName(QStringLiteral("MemoSource"));
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_source->setFont(QFont(QStringLiteral("Monospace")));
    auto *scroll = new QScrollArea(split);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("ImagePreview"));
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);
    layout->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("ButtonAceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Each text change restarts the single-shot timer, so parsing and layout run once, 400 ms
    // after the last keystroke, rather than for each letter.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(400);
    connect(m_timer, &QTimer::timeout, this, &TemplateEditor::refresh);
    connect(m_source, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    // Clearing and refilling the tree also changes the current item. Without the guard those
    // signals would overwrite m_selected, which fillTree needs to find the old selection again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_filling || !item)
            return;
        m_selected = pathOf(item);
        fillGrid();
    });
    connect(m_grid, &QTableWidget::itemChanged, this, &TemplateEditor::propertyEdited);
    m_source->setPlainText(QString::fromUtf8(templateData));
    // The first refresh is called directly, so the tree, the preview and the state of OK are ready
    // before the dialog opens. It touches almost every widget and must stay after their creation.
    refresh();
    resize(1400, 800);
}

QByteArray TemplateEditor::templateData() const
{
    // The original goes through QString and back because the editor received it that way; bytes
    // that are not valid UTF-8 would otherwise look like an edit. An original with CRLF line ends
    // still differs here, since the editor returns plain LF, and is settled by the canonical
    // comparison below.
    const QByteArray text = m_source->toPlainText().toUtf8();
    if (text == QString::fromUtf8(m_original).toUtf8())
        return m_original;
    // An edit undone, or one that only rewrote the XML's layout, leaves the template as it was.
    const QByteArray content = canonical(text);
    // The test for empty content matters: if neither text parsed, both canonical forms would be
    // empty and equal, and the edit would be thrown away in favour of the original.
    return !content.isEmpty() && content == canonical(m_original) ? m_original : text;
}

void TemplateEditor::setSource(const QString &xml)
{
    // Setting the text fires textChanged and starts the timer, so the timer is stopped afterwards,
    // not before. The direct refresh then replaces the delayed one.
    m_source->setPlainText(xml);
    m_timer->stop();
    refresh();
}

void TemplateEditor::setError(const QString &message)
{
    // The stored message and the label change together, and an empty message clears both. OK is
    // not touched here, so a rejected grid value leaves it as the last refresh set it.
    m_error = message;
    m_status->setText(message);
}

void TemplateEditor::refresh()
{
    QString error;
    const QByteArray xml = m_source->toPlainText().toUtf8();
    // While the text does not parse, for instance halfway through typing a tag, the tree keeps
    // showing the last valid template.
    if (auto parsed = ReportTemplate::fromXml(xml, &error))
        fillTree(*parsed);
    try {
        qv::report::Report report;
        report.loadFromData(xml);
        for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it)
            report.bindDataSet(it.key(), it.value());
        const qv::report::PreparedReport prepared = report.prepare();
        // With no pages, or after an exception, the label keeps the previous image.
        if (!prepared.pages.isEmpty())
            m_preview->setPixmap(QPixmap::fromImage(prepared.pageImage(0, 72)));
        // Getting here means that loading and layout succeeded, so whatever the earlier parse left
        // in `error` is dropped.
        error.clear();
    } catch (const qv::report::ReportError &e) {
        error = e.message();
    } catch (const qv::data::DatabaseError &e) {
        error = e.message();
    }
    setError(error);
    // A failing data set blocks OK as well as a malformed template, since both end up in `error`.
    m_ok->setEnabled(error.isEmpty());
}

void TemplateEditor::fillTree(ReportTemplate &report)
{
    // The selection survives a rebuild by position, not by identity: {0, 1, 0} is the first object
    // of the second band on the first page, whichever object now sits there. The page's own
    // objects are listed before its bands.
    m_filling = true;
    m_tree->clear();
    QTreeWidgetItem *current = nullptr;
    const auto add = [&](QTreeWidgetItem *parent, const TemplatePath &path) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, templateCaption(report, path));
        item->setData(0, Qt::UserRole, pathData(path));
        if (path == m_selected)
            current = item;
        return item;
    };
    for (int p = 0; p < report.pages.size(); ++p) {
        QTreeWidgetItem *page = add(nullptr, {p, -1, -1});
        for (int o = 0; o < report.pages.at(p).objects.size(); ++o)
            add(page, {p, -1, o});
        for (int b = 0; b < report.pages.at(p).bands.size(); ++b) {
            QTreeWidgetItem *band = add(page, {p, b, -1});
            for (int o = 0; o < report.pages.at(p).bands.at(b).objects.size(); ++o)
                add(band, {p, b, o});
        }
    }
    m_tree->expandAll();
    // When the selected position no longer exists, m_selected returns to the all -1 path. fillGrid
    // then finds no properties and leaves the grid empty.
    if (!current)
        m_selected = {};
    m_tree->setCurrentItem(current);
    m_filling = false;
    fillGrid();
}

void TemplateEditor::select(const TemplatePath &path)
{
    // Making the item current fires currentItemChanged, and that handler sets m_selected and fills
    // the grid. A path that is not in the tree changes nothing.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (pathOf(*it) == path)
            return m_tree->setCurrentItem(*it);
}

void TemplateEditor::fillGrid()
{
    m_filling = true;
    m_grid->setRowCount(0);
    QString error;
    // The properties point into this local template, so they may be used only until the method
    // ends. The grid keeps just their texts and check states; propertyEdited builds the list again
    // and relies on row n being property n.
    auto report = ReportTemplate::fromXml(m_source->toPlainText().toUtf8(), &error);
    const QList<TemplateProperty> properties = report ? templateProperties(*report, m_selected) : QList<TemplateProperty>();
    m_grid->setRowCount(int(properties.size()));
    for (int row = 0; row < properties.size(); ++row) {
        const TemplateProperty &property = properties.at(row);
        auto *caption = new QTableWidgetItem(property.caption);
        // Leaving out the editable flag makes the caption column read-only.
        caption->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(row, 0, caption);
        auto *value = new QTableWidgetItem;
        if (property.kind == TemplateProperty::Kind::Flag) {
            // A flag is changed by its check box alone; the cell has no editable text.
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            value->setCheckState(property.get().toBool() ? Qt::Checked : Qt::Unchecked);
        } else {
            value->setText(shownValue(property));
        }
        m_grid->setItem(row, 1, value);
    }
    m_filling = false;
}

void TemplateEditor::propertyEdited(QTableWidgetItem *item)
{
    // itemChanged also fires for each cell fillGrid writes. Without the guard, filling the grid
    // would count as editing it.
    if (m_filling || item->column() != 1)
        return;
    QString error;
    auto report = ReportTemplate::fromXml(m_source->toPlainText().toUtf8(), &error);
    if (!report) {
        setError(i18n::tr("Corrija el texto del informe antes de cambiar sus propiedades: %1").arg(error));
        // Refilling the grid puts the old value back but leaves the message standing. Both
        // fillGrid and setSource replace the grid's rows, so `item` must not be used after either
        // call.
        return fillGrid();
    }
    const QList<TemplateProperty> properties = templateProperties(*report, m_selected);
    // The source may have been typed into since the grid was filled, and the selected element may
    // now have fewer properties or be gone.
    if (item->row() >= properties.size())
        return fillGrid();
    const TemplateProperty &property = properties.at(item->row());
    const QVariant value = property.kind == TemplateProperty::Kind::Flag
                               ? QVariant(item->checkState() == Qt::Checked)
                               : parsePropertyText(property, item->text());
    if (!value.isValid()) {
        setError(i18n::tr("El valor %1 no es válido para %2.").arg(item->text(), property.caption));
        return fillGrid();
    }
    // The setter writes into the local `report`, and only its XML carries the change on. For
    // example, "12,5" typed for a width becomes 12.5 in the template, then text in m_source, then
    // a new tree, grid and preview.
    property.set(value);
    setSource(QString::fromUtf8(report->toXml()));
}

} // namespace qv::reports
