#pragma once

#include <QFrame>
#include <QList>
#include <QWidget>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace qv::ui {

// One captioned block of buttons on a ribbon page. Large buttons take the full height with the
// text under the icon; small ones stack three to a column with the text beside the icon.
class RibbonGroup : public QFrame
{
    Q_OBJECT
public:
    RibbonGroup(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QToolButton *addLargeButton(QAction *action);
    QToolButton *addSmallButton(QAction *action);
    // Takes every button away, so the group can be filled again in another order.
    void clear();
    QLabel *captionLabel() const { return m_caption; }
    QString caption() const;
    QList<QAction *> actions() const;

private:
    QToolButton *makeButton(QAction *action);

    QGridLayout *m_buttons = nullptr;
    QLabel *m_caption = nullptr;
    int m_column = 0;
    int m_smallRow = 0; // next free row of the current small-button column; 0 starts a new column
};

// A tabbed command bar: an application-menu button, the pages of groups and a quick-access
// toolbar. It only lays out actions; what they do belongs to whoever owns them.
class Ribbon : public QWidget
{
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    // A page; its name becomes the page widget's objectName.
    int addTab(const QString &name, const QString &caption);
    RibbonGroup *addGroup(int tab, const QString &name, const QString &caption);

    int tabCount() const;
    QString tabCaption(int tab) const;
    QString tabName(int tab) const;
    // A hidden tab keeps its place and comes back where it was.
    void setTabVisible(int tab, bool visible);
    bool isTabVisible(int tab) const;
    // The tab headers and the page under them, hidden together (the corner buttons stay).
    void setPagesShown(bool shown);
    bool pagesShown() const;
    QList<RibbonGroup *> groups(int tab) const;
    void setCurrentTab(int tab);
    int currentTab() const;

    QTabWidget *tabs() const { return m_tabs; }
    QToolBar *quickAccess() const { return m_quickAccess; }
    QMenu *applicationMenu() const { return m_appMenu; }
    QToolButton *applicationButton() const { return m_appButton; }

private:
    QTabWidget *m_tabs = nullptr;
    QToolBar *m_quickAccess = nullptr;
    QToolButton *m_appButton = nullptr;
    QMenu *m_appMenu = nullptr;
    bool m_pagesShown = true;
};

} // namespace qv::ui
