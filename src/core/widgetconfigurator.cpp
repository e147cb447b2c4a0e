/*
 * Walks a QObject tree depth first, parents before children, and replaces each caption it
 * recognises with its presented text. The source caption and the text last shown from it are
 * stored on the object itself, as dynamic properties or, for header cells, as item data roles.
 * Comparing the stored shown text with the current one tells whether the program has set a new
 * caption since the last pass. As this state lives in the widgets, the configurator stays const
 * and holds just the two text steps.
 */
#include "core/widgetconfigurator.h"

#include "platform/ui/layoutcontrol.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace qv::core {

namespace {

// Where a header item keeps its Spanish caption and the text shown from it.
constexpr int kNativeRole = Qt::UserRole + 0x5156;
constexpr int kShownRole = kNativeRole + 1;

// The Spanish caption behind `current`: the one kept, while `current` still shows what was
// presented from it; otherwise the program set `current` itself since.
QString spanishOf(const QVariant &native, const QVariant &shown, const QString &current)
{
    // With "Cliente" kept and "Customer" shown, a current "Customer" gives "Cliente" back, while a
    // current "Guardado" is taken as it stands. An invalid `native` means the object was never
    // configured.
    return native.isValid() && shown.toString() == current ? native.toString() : current;
}

// Table and tree views reach their header through different accessors. Any other view gives null,
// which the caller must test.
QHeaderView *columnHeader(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

} // namespace

// `translate` must hold a callable: present() calls it unchecked, and an empty std::function
// throws std::bad_function_call.
WidgetConfigurator::WidgetConfigurator(Translate translate, TaxLabels labels)
    : m_translate(std::move(translate))
    , m_labels(std::move(labels))
{
}

// The isWindow() test keeps the title from being handled twice, since configureTree() does it for
// real windows. A null root is harmless: the cast yields null and configureTree() returns at once.
void WidgetConfigurator::configure(QObject *root) const
{
    // The window configured is named by its title also where it is no window of its own (a
    // list in a tab of the main window, which the tab's title follows).
    if (auto *w = qobject_cast<QWidget *>(root); w && !w->isWindow())
        configureTitle(w);
    configureTree(root);
}

void WidgetConfigurator::configureTitle(QWidget *widget) const
{
    // An empty title is left alone, so no empty source caption is stored or sent to the
    // translation.
    if (!widget->windowTitle().isEmpty())
        widget->setWindowTitle(caption(widget, "qvNativeTitle", widget->windowTitle()));
}

void WidgetConfigurator::configureTree(QObject *root) const
{
    if (!root)
        return;
    // Applies at every depth, so a dialog parented inside the tree gets its title done too, while
    // plain child widgets do not.
    if (auto *w = qobject_cast<QWidget *>(root); w && w->isWindow())
        configureTitle(w);
    configureOne(root);
    // Taken after configureOne: a field layout makes its group widgets again there.
    const QObjectList children = root->children();
    for (QObject *child : children)
        configureTree(child);
}

QString WidgetConfigurator::present(const QString &spanish) const
{
    return m_labels.apply(m_translate(spanish));
}

QString WidgetConfigurator::caption(QObject *object, const char *slot, const QString &current) const
{
    // Each slot gets its own pair of properties, such as "qvNativeText" and "qvNativeTextShown".
    // One widget can thus carry a title and a tab caption without either overwriting the other.
    const QByteArray shownSlot = QByteArray(slot) + "Shown";
    const QString spanish = spanishOf(object->property(slot), object->property(shownSlot.constData()), current);
    const QString text = present(spanish);
    // Both halves are rewritten together on every pass; if only one were updated, the next
    // comparison in spanishOf() would pick the wrong source.
    object->setProperty(slot, spanish);
    object->setProperty(shownSlot.constData(), text);
    return text;
}

// The first matching cast wins, so derived classes must be tested before their bases: QToolButton
// before QAbstractButton, QTableWidget and QTreeWidget before QAbstractItemView.
void WidgetConfigurator::configureOne(QObject *object) const
{
    // Header items keep their Spanish caption in their own roles.
    const auto headerItem = [this](const QVariant &native, const QVariant &shown, const QString &current,
                                   const std::function<void(int, const QString &)> &set) {
        const QString spanish = spanishOf(native, shown, current);
        const QString text = present(spanish);
        set(kNativeRole, spanish);
        set(kShownRole, text);
        set(Qt::DisplayRole, text);
    };

    if (auto *action = qobject_cast<QAction *>(object)) {
        if (!action->isSeparator() && !action->text().isEmpty())
            action->setText(caption(action, "qvNativeText", action->text()));
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        // Only labels explicitly set to RichText are skipped; an AutoText label holding markup
        // still goes through.
        if (label->textFormat() != Qt::RichText && !label->text().isEmpty())
            label->setText(caption(label, "qvNativeText", label->text()));
    } else if (auto *tool = qobject_cast<QToolButton *>(object)) {
        // A button with a default action takes its text from that action, so setting it here would
        // compete with the action's own caption.
        if (!tool->defaultAction() && !tool->text().isEmpty())
            tool->setText(caption(tool, "qvNativeText", tool->text()));
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        if (!button->text().isEmpty())
            button->setText(caption(button, "qvNativeText", button->text()));
    } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        if (!edit->placeholderText().isEmpty())
            edit->setPlaceholderText(caption(edit, "qvNativePlaceholder", edit->placeholderText()));
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        if (!group->title().isEmpty())
            group->setTitle(caption(group, "qvNativeText", group->title()));
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        if (!menu->title().isEmpty())
            menu->setTitle(caption(menu, "qvNativeText", menu->title()));
    } else if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        // The caption is kept on the page, not under the tab index, so it stays with its page when
        // tabs are moved or removed.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, caption(tabs->widget(i), "qvNativeTab", tabs->tabText(i)));
    } else if (auto *fields = qobject_cast<qv::ui::LayoutControl *>(object)) {
        // Captures copies instead of `this`, so the presenter stays usable after the configurator
        // is gone.
        fields->setCaptionPresenter([translate = m_translate, labels = m_labels](const QString &spanish) {
            return labels.apply(translate(spanish));
        });
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        // A column without a header item of its own returns null and is skipped.
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem *item = table->horizontalHeaderItem(c))
                headerItem(item->data(kNativeRole), item->data(kShownRole), item->text(),
                           [item](int role, const QString &text) { item->setData(role, text); });
    } else if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        // One item holds the captions of all columns, so the roles are stored per column.
        if (QTreeWidgetItem *header = tree->headerItem())
            for (int c = 0; c < header->columnCount(); ++c)
                headerItem(header->data(c, kNativeRole), header->data(c, kShownRole), header->text(c),
                           [header, c](int role, const QString &text) { header->setData(c, role, text); });
    } else if (auto *view = qobject_cast<QAbstractItemView *>(object)) {
        if (auto *items = qobject_cast<QStandardItemModel *>(view->model())) {
            // QStandardItem::setData() takes the value first and the role second, the reverse of
            // QTableWidgetItem.
            for (int c = 0; c < items->columnCount(); ++c)
                if (QStandardItem *item = items->horizontalHeaderItem(c))
                    headerItem(item->data(kNativeRole), item->data(kShownRole), item->text(),
                               [item](int role, const QString &text) { item->setData(text, role); });
        } else if (QHeaderView *header = columnHeader(view); header && header->count() > 0) {
            // The range is inclusive: five sections give 0 to 4. The count test above keeps an
            // empty header from giving -1.
            header->headerDataChanged(Qt::Horizontal, 0, header->count() - 1);
        }
    }
}

} // namespace qv::core
