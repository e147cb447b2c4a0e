#pragma once

#include <QWidget>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::ui {

class LayoutControl;
class LayoutGroup;

// The panel of a LayoutControl while it is customised: the arrangement as a tree whose fields
// are dragged between groups, ticked to show them, given a caption position; new groups are
// added here. Every change goes straight to the control.
class LayoutCustomizer : public QWidget
{
    Q_OBJECT
public:
    explicit LayoutCustomizer(LayoutControl *control);

    QTreeWidget *tree() const { return m_tree; }
    // Moves the tree's arrangement into the control (after a drop).
    void applyTree();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void reload();
    void fill(QTreeWidgetItem *parent, const LayoutGroup *group);
    void itemChanged(QTreeWidgetItem *item);
    void selectionChanged();
    void captionChosen(int index);
    void addGroup();

    LayoutControl *m_control;
    QTreeWidget *m_tree;
    QComboBox *m_caption;
    bool m_reloading = false;
};

} // namespace qv::ui
