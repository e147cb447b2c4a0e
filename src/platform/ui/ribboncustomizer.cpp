/*
 * Edits an arrangement of ribbon commands in a dialog and hands it back as data; no ribbon is
 * changed here. load() builds a tree of tabs, groups and commands plus a move menu with an entry
 * per group. step(), moveTo() and hideCommand() change that tree, and arrangement() reads the
 * result from it. The tree is the sole record of what is placed: fillHiddenList() derives the
 * other list as the offered commands missing from it. Items store action addresses, so the actions
 * must outlive the dialog's use of them.
 */
#include "platform/ui/ribboncustomizer.h"

#include "platform/i18n/translate.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// ActionRole holds a command's QAction address as an integer, GroupRole a group's name. Tab
// entries have neither.
constexpr int ActionRole = Qt::UserRole;
constexpr int GroupRole = Qt::UserRole + 1;

QAction *actionOf(const QTreeWidgetItem *item)
{
    // On a tab or group the role is missing and converts to 0, hence a null action.
    // selectedCommand() uses this to tell commands from the levels above them.
    return item ? reinterpret_cast<QAction *>(item->data(0, ActionRole).value<quintptr>()) : nullptr;
}

QAction *actionOf(const QListWidgetItem *item)
{
    return item ? reinterpret_cast<QAction *>(item->data(ActionRole).value<quintptr>()) : nullptr;
}

QString captionOf(const QAction *action)
{
    return action->iconText().isEmpty() ? action->objectName() : action->iconText();
}

// The item comes back without a parent; the caller must put it into the tree, which then owns it.
QTreeWidgetItem *commandItem(QAction *action)
{
    auto *item = new QTreeWidgetItem({captionOf(action)});
    item->setIcon(0, action->icon());
    item->setData(0, ActionRole, QVariant::fromValue(reinterpret_cast<quintptr>(action)));
    item->setToolTip(0, action->objectName());
    return item;
}

QPushButton *button(const char *caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(qv::i18n::tr(caption), parent);
    b->setObjectName(name);
    return b;
}

} // namespace

RibbonCustomizer::RibbonCustomizer(const QList<RibbonCustomizerGroup> &current,
                                   const QList<RibbonCustomizerGroup> &shipped, const QList<QAction *> &offered,
                                   QWidget *parent)
    : QDialog(parent)
    , m_shipped(shipped)
    , m_offered(offered)
    , m_tree(new QTreeWidget(this))
    , m_hidden(new QListWidget(this))
    , m_moveMenu(new QMenu(this))
    , m_up(button("Subir", QStringLiteral("ButtonSubir"), this))
    , m_down(button("Bajar", QStringLiteral("ButtonBajar"), this))
    , m_move(button("Mover a", QStringLiteral("ButtonMover"), this))
    , m_hide(button("Ocultar", QStringLiteral("ButtonOcultar"), this))
{
    setObjectName(QStringLiteral("RibbonCustomizer"));
    setWindowTitle(qv::i18n::tr("Personalizar la cinta de opciones"));
    m_tree->setObjectName(QStringLiteral("TreeRibbon"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setIconSize(QSize(16, 16));
    m_hidden->setObjectName(QStringLiteral("ListHidden"));
    m_hidden->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting means a row number says nothing about the order of insertion, so hideCommand() has
    // to search for its command.
    m_hidden->setSortingEnabled(true);
    m_moveMenu->setObjectName(QStringLiteral("MenuMover"));
    m_move->setMenu(m_moveMenu);
    QPushButton *reset = button("Restablecer", QStringLiteral("ButtonRestablecer"), this);
    auto *box = new QDialogButtonBox(this);
    QPushButton *accept = box->addButton(qv::i18n::tr("Aceptar"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("ButtonAceptar"));
    QPushButton *cancel = box->addButton(qv::i18n::tr("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancelar"));

    auto *commands = new QVBoxLayout;
    for (QPushButton *b : {m_up, m_down, m_move, m_hide})
        commands->addWidget(b);
    commands->addStretch(1);
    commands->addWidget(reset);
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(qv::i18n::tr("Cinta de opciones:"), this), 0, 0);
    lists->addWidget(new QLabel(qv::i18n::tr("Comandos fuera de la cinta:"), this), 0, 2);
    lists->addWidget(m_tree, 1, 0);
    lists->addLayout(commands, 1, 1);
    lists->addWidget(m_hidden, 1, 2);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(2, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(box);

    connect(m_up, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { step(1); });
    connect(m_hide, &QPushButton::clicked, this, &RibbonCustomizer::hideCommand);
    // Resetting just reloads the dialog's tree from the shipped groups; it neither accepts nor
    // closes the dialog.
    connect(reset, &QPushButton::clicked, this, [this] { load(m_shipped); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // At most one of the two lists keeps a selection, so that selectedAction() has a single
    // answer. Clearing the other list fires its handler too, but that one finds its selection
    // empty and does not clear back.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_tree->selectedItems().isEmpty())
            m_hidden->clearSelection();
        updateButtons();
    });
    connect(m_hidden, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_hidden->selectedItems().isEmpty())
            m_tree->clearSelection();
        updateButtons();
    });
    resize(760, 520);
    load(current);
}

void RibbonCustomizer::load(const QList<RibbonCustomizerGroup> &groups)
{
    m_tree->clear();
    // The old entries captured group items that clearing the tree has just deleted, so they have
    // to go as well.
    m_moveMenu->clear();
    QTreeWidgetItem *tab = nullptr;
    for (const RibbonCustomizerGroup &group : groups) {
        // Groups of one tab must be adjacent in the list: captions A, A, B give two tabs, while A,
        // B, A would give three.
        if (!tab || tab->text(0) != group.tabCaption)
            tab = new QTreeWidgetItem(m_tree, {group.tabCaption});
        auto *groupItem = new QTreeWidgetItem(tab, {group.caption.trimmed()});
        groupItem->setData(0, GroupRole, group.name);
        for (QAction *action : group.commands) {
            QTreeWidgetItem *item = commandItem(action);
            // The item joins the tree before it is hidden, since setHidden() has no effect on an
            // item outside a view. Hidden commands keep their place and come back from
            // arrangement() too.
            groupItem->addChild(item);
            // What rights keep from the user is not the user's to arrange.
            item->setHidden(!action->isVisible());
        }
        QAction *entry = m_moveMenu->addAction(group.tabCaption + QStringLiteral(" › ") + group.caption.trimmed());
        entry->setObjectName(group.name);
        connect(entry, &QAction::triggered, this, [this, groupItem] { moveTo(groupItem); });
    }
    m_tree->expandAll();
    fillHiddenList();
    updateButtons();
}

QList<RibbonCustomizerGroup> RibbonCustomizer::arrangement() const
{
    QList<RibbonCustomizerGroup> groups;
    for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
        const QTreeWidgetItem *tab = m_tree->topLevelItem(t);
        for (int g = 0; g < tab->childCount(); ++g) {
            const QTreeWidgetItem *group = tab->child(g);
            // The tab and group texts double as data here, so the group caption comes back
            // trimmed, while its name is the one load() received. A group left without commands is
            // still returned.
            RibbonCustomizerGroup result{tab->text(0), group->data(0, GroupRole).toString(), group->text(0), {}};
            for (int c = 0; c < group->childCount(); ++c)
                result.commands.append(actionOf(group->child(c)));
            groups.append(result);
        }
    }
    return groups;
}

QTreeWidgetItem *RibbonCustomizer::selectedCommand() const
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    // Null when nothing is selected or the selection is a tab or a group, so callers need no check
    // of the level.
    return !selected.isEmpty() && actionOf(selected.first()) ? selected.first() : nullptr;
}

QAction *RibbonCustomizer::selectedAction() const
{
    // The tree is asked first; a selected tab or group yields no command, and the lookup goes on
    // to the list of hidden commands.
    if (QTreeWidgetItem *item = selectedCommand())
        return actionOf(item);
    const QList<QListWidgetItem *> selected = m_hidden->selectedItems();
    return selected.isEmpty() ? nullptr : actionOf(selected.first());
}

// Up and down pass over the commands the user does not see; past a group's end the command goes
// to the neighbouring group, which may be on another page.
void RibbonCustomizer::step(int direction)
{
    QTreeWidgetItem *item = selectedCommand();
    if (!item)
        return;
    QTreeWidgetItem *group = item->parent();
    // In a group X, H, Y with H hidden, moving X down gives 1, skips H and stops at 2. Removing X
    // leaves H, Y, and inserting at 2 gives H, Y, X. The index found before the removal therefore
    // fits in both directions.
    int at = group->indexOfChild(item) + direction;
    while (at >= 0 && at < group->childCount() && group->child(at)->isHidden())
        at += direction;
    // This also covers a group whose remaining commands in that direction are all hidden: the loop
    // runs past the end and the command leaves the group.
    if (at < 0 || at >= group->childCount()) {
        QList<QTreeWidgetItem *> groups;
        for (int t = 0; t < m_tree->topLevelItemCount(); ++t)
            for (int g = 0; g < m_tree->topLevelItem(t)->childCount(); ++g)
                groups.append(m_tree->topLevelItem(t)->child(g));
        // The groups of all tabs form one sequence, so the last group of a page is followed by the
        // first of the next. At either end the function returns before removing anything, and the
        // command stays put.
        const qsizetype next = groups.indexOf(group) + direction;
        if (next < 0 || next >= groups.size())
            return;
        group->removeChild(item);
        group = groups.at(next);
        // Going down enters the next group at its top, going up enters the previous one at its
        // bottom, so the command continues in the direction of travel.
        at = direction > 0 ? 0 : group->childCount();
    } else {
        group->removeChild(item);
    }
    group->insertChild(at, item);
    // Removing the item lost its selection; selecting it again lets the user press the same button
    // repeatedly.
    m_tree->setCurrentItem(item);
}

void RibbonCustomizer::moveTo(QTreeWidgetItem *group)
{
    QAction *action = selectedAction();
    if (!action)
        return;
    // A command already on the ribbon moves with its existing item. One from the hidden list has
    // none in the tree, so an item is made, and the refill below drops it from that list.
    QTreeWidgetItem *item = selectedCommand();
    if (item)
        item->parent()->removeChild(item);
    else
        item = commandItem(action);
    // The command goes to the end of the group, even when it was already in that group.
    group->addChild(item);
    group->setExpanded(true);
    fillHiddenList();
    // Selected last, after the list has been rebuilt, so the selection handler sets the buttons
    // for the command's new place.
    m_tree->setCurrentItem(item);
}

void RibbonCustomizer::hideCommand()
{
    QTreeWidgetItem *item = selectedCommand();
    if (!item)
        return;
    // The action is read before the item is deleted, as it is needed to find the command again in
    // the refilled list. Deleting the item also takes it out of the tree, which makes the command
    // count as not placed.
    QAction *action = actionOf(item);
    delete item;
    fillHiddenList();
    for (int i = 0; i < m_hidden->count(); ++i)
        if (actionOf(m_hidden->item(i)) == action)
            m_hidden->setCurrentRow(i);
}

void RibbonCustomizer::fillHiddenList()
{
    // Commands hidden in the tree count as placed, because arrangement() includes them.
    QSet<QAction *> placed;
    for (const RibbonCustomizerGroup &group : arrangement())
        for (QAction *action : group.commands)
            placed.insert(action);
    m_hidden->clear();
    for (QAction *action : std::as_const(m_offered)) {
        // An action the user may not see is left out here as well, just as load() hides it in the
        // tree.
        if (placed.contains(action) || !action->isVisible())
            continue;
        auto *item = new QListWidgetItem(action->icon(), captionOf(action), m_hidden);
        item->setData(ActionRole, QVariant::fromValue(reinterpret_cast<quintptr>(action)));
        item->setToolTip(action->objectName());
    }
    // Clearing the list may have removed the selection the move button depended on.
    updateButtons();
}

void RibbonCustomizer::updateButtons()
{
    const bool onRibbon = selectedCommand() != nullptr;
    m_up->setEnabled(onRibbon);
    m_down->setEnabled(onRibbon);
    m_hide->setEnabled(onRibbon);
    // Moving works from either list, so it needs any selected action; the other three buttons act
    // on a command in the tree.
    m_move->setEnabled(selectedAction() != nullptr);
}

} // namespace qv::ui
