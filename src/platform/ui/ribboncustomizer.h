#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::ui {

// One group of the ribbon with its page and its commands in their order.
struct RibbonCustomizerGroup
{
    QString tabCaption;
    QString name; // the group's object name
    QString caption;
    QList<QAction *> commands;
};

// The ribbon's customisation: a tree of pages, groups and commands beside the commands that are
// off the ribbon. Commands move up and down (across groups at a group's end), to any group, off
// the ribbon and back; "Restablecer" brings back the shipped arrangement. A command whose action
// is not visible (rights) is neither shown nor offered, and keeps its place.
class RibbonCustomizer : public QDialog
{
    Q_OBJECT
public:
    // `current` the ribbon as it is, `shipped` as the program ships it (same groups in the same
    // order); `offered` every command that may be put on the ribbon.
    RibbonCustomizer(const QList<RibbonCustomizerGroup> &current, const QList<RibbonCustomizerGroup> &shipped,
                     const QList<QAction *> &offered, QWidget *parent = nullptr);

    // The groups with the commands the user left in them.
    QList<RibbonCustomizerGroup> arrangement() const;

    QTreeWidget *ribbonTree() const { return m_tree; }
    QListWidget *hiddenList() const { return m_hidden; }
    // One entry per group, named after it: moves the chosen command to the group's end.
    QMenu *moveMenu() const { return m_moveMenu; }

private:
    void load(const QList<RibbonCustomizerGroup> &groups);
    QTreeWidgetItem *selectedCommand() const;
    QAction *selectedAction() const;
    void step(int direction);
    void moveTo(QTreeWidgetItem *group);
    void hideCommand();
    void updateButtons();
    void fillHiddenList();

    QList<RibbonCustomizerGroup> m_shipped;
    QList<QAction *> m_offered;
    QTreeWidget *m_tree;
    QListWidget *m_hidden;
    QMenu *m_moveMenu;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_move;
    QPushButton *m_hide;
};

} // namespace qv::ui
