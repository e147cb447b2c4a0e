/*
 * Mirrors the arrangement of a LayoutControl in a tree and turns edits of that tree into calls on
 * the control. From control to panel, arrangementChanged leads to a queued reload(), which
 * rebuilds the entries through fill(). From panel to control, a drop ends in applyTree(), a tick
 * in itemChanged() and a caption choice in captionChosen(). Entries carry node names, not
 * pointers, so they are resolved by name when used. While m_reloading is set, changes to entries
 * come from the rebuild and are not sent back.
 */
#include "platform/ui/layoutcustomizer.h"

#include "platform/i18n/translate.h"
#include "platform/ui/layoutcontrol.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace qv::ui {

namespace {

// NameRole holds the node name that the control's methods take. GroupRole is set on group entries
// alone; on a field it is missing and reads as false.
constexpr int NameRole = Qt::UserRole;
constexpr int GroupRole = Qt::UserRole + 1;

// A tree that tells its panel when a drag has moved something.
class ArrangementTree : public QTreeWidget
{
public:
    explicit ArrangementTree(LayoutCustomizer *panel)
        : m_panel(panel)
    {
    }

protected:
    void dropEvent(QDropEvent *event) override
    {
        // The base class moves the entry first, because applyTree() reads the new order from the
        // tree. With the panel as the timer's context, a pending call is dropped if the panel is
        // destroyed.
        QTreeWidget::dropEvent(event);
        // After the view has finished with the drop: applying reloads the tree.
        QTimer::singleShot(0, m_panel, [panel = m_panel] { panel->applyTree(); });
    }

private:
    LayoutCustomizer *m_panel;
};

} // namespace

// The control's window is the parent, so the panel floats over it as a tool window and is
// destroyed with it.
LayoutCustomizer::LayoutCustomizer(LayoutControl *control)
    : QWidget(control->window(), Qt::Tool)
    , m_control(control)
    , m_tree(new ArrangementTree(this))
    , m_caption(new QComboBox(this))
{
    setObjectName(QStringLiteral("LayoutCustomizer"));
    setWindowTitle(qv::i18n::tr("Personalizar diseño"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_tree->setObjectName(QStringLiteral("TreeLayout"));
    m_tree->setHeaderHidden(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_caption->setObjectName(QStringLiteral("ComboCaption"));
    // The order must match the values of CaptionPosition, because the index is cast to and from
    // it: picking the second entry sends CaptionPosition(1).
    m_caption->addItems({qv::i18n::tr("A la izquierda"), qv::i18n::tr("Arriba"), qv::i18n::tr("Sin título")});
    auto *addGroupButton = new QPushButton(qv::i18n::tr("Añadir grupo"), this);
    addGroupButton->setObjectName(QStringLiteral("ButtonAddGroup"));
    auto *closeButton = new QPushButton(qv::i18n::tr("Cerrar"), this);
    closeButton->setObjectName(QStringLiteral("ButtonClose"));

    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(new QLabel(qv::i18n::tr("Título:"), this));
    captionRow->addWidget(m_caption, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addGroupButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(captionRow);
    layout->addLayout(buttons);

    connect(m_tree, &QTreeWidget::itemChanged, this, &LayoutCustomizer::itemChanged);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &LayoutCustomizer::selectionChanged);
    // activated comes from the user's choice and not from setCurrentIndex(), so showing an item's
    // position in selectionChanged() does not write it back.
    connect(m_caption, &QComboBox::activated, this, &LayoutCustomizer::captionChosen);
    connect(addGroupButton, &QPushButton::clicked, this, &LayoutCustomizer::addGroup);
    connect(closeButton, &QPushButton::clicked, this, [this] { m_control->setCustomizing(false); });
    // Queued: a change may come from a signal of the very tree entry the reload replaces.
    connect(m_control, &LayoutControl::arrangementChanged, this, &LayoutCustomizer::reload, Qt::QueuedConnection);
    resize(320, 480);
    reload();
}

void LayoutCustomizer::reload()
{
    // Filling emits itemChanged as well. Without the flag, storing a field's name would already
    // call setItemShown(name, false), since its tick is not set yet at that moment.
    m_reloading = true;
    m_tree->clear();
    fill(m_tree->invisibleRootItem(), m_control->root());
    m_tree->expandAll();
    m_reloading = false;
    // The rebuild discards the selected entry, so the caption box has to be brought in line with
    // the new state.
    selectionChanged();
}

// Adds the members in group order and descends into nested groups, so an entry's child index
// equals the node's index in its group. applyTree() relies on the same match in the other
// direction.
void LayoutCustomizer::fill(QTreeWidgetItem *parent, const LayoutGroup *group)
{
    for (const LayoutNode *member : group->members()) {
        auto *entry = new QTreeWidgetItem(parent);
        entry->setData(0, NameRole, member->name());
        if (const auto *g = dynamic_cast<const LayoutGroup *>(member)) {
            entry->setText(0, g->caption().isEmpty() ? g->name() : g->caption());
            entry->setData(0, GroupRole, true);
            // Groups accept drops but have no tick. Fields are the reverse: without
            // ItemIsDropEnabled nothing can be dropped into them.
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
            fill(entry, g);
        } else {
            // The cast holds as long as a node that is not a LayoutGroup is a LayoutItem; a third
            // kind of node would need its own branch.
            const auto *i = static_cast<const LayoutItem *>(member);
            entry->setText(0, i->caption().isEmpty() ? i->name() : i->caption());
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable);
            entry->setCheckState(0, i->isShown() ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void LayoutCustomizer::applyTree()
{
    // Parents first, so a group dragged away takes its members along before they are placed.
    std::function<void(QTreeWidgetItem *, const QString &)> place = [&](QTreeWidgetItem *parent, const QString &group) {
        // Ascending order puts the earlier places in position before the later ones: children B, A
        // are sent as B at 0, then A at 1. The tree must not be rebuilt during this walk, which is
        // why arrangementChanged is connected as queued.
        for (int i = 0; i < parent->childCount(); ++i)
            m_control->moveNode(parent->child(i)->data(0, NameRole).toString(), group, i);
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->data(0, GroupRole).toBool())
                place(parent->child(i), parent->child(i)->data(0, NameRole).toString());
    };
    // The control's root group has no entry of its own; the invisible root item stands for it, so
    // its name is passed in separately.
    place(m_tree->invisibleRootItem(), m_control->root()->name());
    reload();
}

void LayoutCustomizer::itemChanged(QTreeWidgetItem *item)
{
    if (!m_reloading && !item->data(0, GroupRole).toBool())
        m_control->setItemShown(item->data(0, NameRole).toString(), item->checkState(0) == Qt::Checked);
}

void LayoutCustomizer::selectionChanged()
{
    const QTreeWidgetItem *current = m_tree->currentItem();
    // A name for which the control finds no item leaves the caption box disabled, as does having
    // no current entry.
    const LayoutItem *item = current ? m_control->item(current->data(0, NameRole).toString()) : nullptr;
    m_caption->setEnabled(item != nullptr);
    if (item)
        m_caption->setCurrentIndex(int(item->captionPosition()));
}

void LayoutCustomizer::captionChosen(int index)
{
    if (const QTreeWidgetItem *current = m_tree->currentItem())
        m_control->setCaptionPosition(current->data(0, NameRole).toString(), CaptionPosition(index));
}

void LayoutCustomizer::addGroup()
{
    m_control->addUserGroup();
}

void LayoutCustomizer::closeEvent(QCloseEvent *event)
{
    // The panel does not close by itself. Refusing the event and ending customisation gives the
    // window's close button the same path as "Cerrar".
    event->ignore();
    m_control->setCustomizing(false);
}

} // namespace qv::ui
