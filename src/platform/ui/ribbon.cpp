/*
 * Lays out actions as a tabbed bar of captioned groups. The index from addTab() goes to
 * addGroup(), and the group it returns is filled with large and small buttons. Buttons follow
 * their action: Qt's default action carries most of its state, and a connection made in
 * makeButton() carries its visibility. There is no separate list of groups or actions; groups()
 * and actions() read them back from the layouts. Every page row ends in a stretch, and addGroup()
 * computes its insert positions from that.
 */
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {
// A large button spans this many grid rows, and a column of small ones is full after as many.
constexpr int kSmallRows = 3;
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;

// Many pictures come only at 16 pixels. A large button draws an icon at most at its own size, so
// such a picture would sit small, with its caption higher than its neighbours'; it gets a 32-pixel
// rendering of its own (the 16-pixel one stays for menus and small buttons).
void fitLargeIcon(QAction *action)
{
    const QIcon icon = action->icon();
    const QSize large(kLargeIcon, kLargeIcon);
    // This test also ends the recursion: setIcon() below emits changed, which addLargeButton()
    // connects to this function. For a 16x16 picture the second call finds the added 32x32
    // rendering and returns.
    if (icon.isNull() || icon.actualSize(large) == large)
        return;
    QIcon fitted = icon;
    fitted.addPixmap(icon.pixmap(large).scaled(large, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    action->setIcon(fitted);
}
}

RibbonGroup::RibbonGroup(const QString &name, const QString &caption, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    m_buttons = new QGridLayout;
    m_buttons->setSpacing(2);
    outer->addLayout(m_buttons, 1);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(name + QStringLiteral("Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setEnabled(false); // drawn greyed, as a caption and not a command
    outer->addWidget(m_caption);
}

QString RibbonGroup::caption() const
{
    return m_caption->text();
}

QList<QAction *> RibbonGroup::actions() const
{
    QList<QAction *> result;
    // The grid yields its items in the order they were added. Buttons hidden with their action are
    // included.
    for (int i = 0; i < m_buttons->count(); ++i)
        if (auto *button = qobject_cast<QToolButton *>(m_buttons->itemAt(i)->widget()))
            result.append(button->defaultAction());
    return result;
}

QToolButton *RibbonGroup::makeButton(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("Button") + action->objectName());
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // A default action carries text, icon and enabled state to its button, but not visibility.
    button->setVisible(action->isVisible());
    // The button is the context object, so the connection ends when clear() deletes the button
    // while the action lives on.
    connect(action, &QAction::visibleChanged, button, [button, action] { button->setVisible(action->isVisible()); });
    return button;
}

QToolButton *RibbonGroup::addLargeButton(QAction *action)
{
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(kLargeIcon, kLargeIcon));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The fitted icon is set on the action itself, so its other buttons and menus share it. The
    // connection repeats the fitting when the action gets a new picture later.
    fitLargeIcon(action);
    connect(action, &QAction::changed, button, [action] { fitLargeIcon(action); });
    // A partly filled small column is closed first. After two small buttons in column 0,
    // m_smallRow is 2, so the large one goes to column 1 and m_column ends at 2.
    if (m_smallRow > 0)
        ++m_column;
    m_smallRow = 0;
    m_buttons->addWidget(button, 0, m_column++, kSmallRows, 1);
    return button;
}

void RibbonGroup::clear()
{
    // Taking an item from the layout leaves its widget alive, so both are deleted. The deletion is
    // immediate, so this must not run from a signal of one of these buttons. The actions are not
    // owned here and remain.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Without the reset, refilling would start to the right of the columns just emptied.
    m_column = 0;
    m_smallRow = 0;
}

QToolButton *RibbonGroup::addSmallButton(QAction *action)
{
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_buttons->addWidget(button, m_smallRow, m_column);
    // With three rows, the first three small buttons take rows 0 to 2 of one column and the fourth
    // starts at row 0 of the next.
    if (++m_smallRow == kSmallRows) {
        m_smallRow = 0;
        ++m_column;
    }
    return button;
}

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dxRibbon1"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("RibbonTabs"));
    m_tabs->setDocumentMode(true);

    m_appMenu = new QMenu(this);
    m_appMenu->setObjectName(QStringLiteral("ApplicationMenu"));
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("ApplicationButton"));
    m_appButton->setText(QStringLiteral("Archivo"));
    m_appButton->setMenu(m_appMenu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Corner widgets belong to neither the tab bar nor the page stack, the two parts
    // setPagesShown() hides, so they stay reachable.
    m_tabs->setCornerWidget(m_appButton, Qt::TopLeftCorner);

    m_quickAccess = new QToolBar(this);
    m_quickAccess->setObjectName(QStringLiteral("QuickAccessToolbar"));
    m_quickAccess->setIconSize(QSize(kSmallIcon, kSmallIcon));
    m_quickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly); // the caption shows as its tip
    m_tabs->setCornerWidget(m_quickAccess, Qt::TopRightCorner);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int Ribbon::addTab(const QString &name, const QString &caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // The stretch keeps the groups to the left and must remain the last item of the row.
    row->addStretch(1);
    return m_tabs->addTab(page, caption);
}

RibbonGroup *Ribbon::addGroup(int tab, const QString &name, const QString &caption)
{
    // The index must be one that addTab() returned: the page is used without a null check, and the
    // cast relies on the row layout created there.
    QWidget *page = m_tabs->widget(tab);
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    auto *group = new RibbonGroup(name, caption, page);
    // A new page holds just the stretch, which gives 0 and no separator. With one group the value
    // is 1: the separator goes in at 1 and the new group at 2, still before the stretch.
    const int beforeStretch = row->count() - 1;
    if (beforeStretch > 0) {
        auto *separator = new QFrame(page);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        row->insertWidget(beforeStretch, separator);
    }
    // The count is read again because a separator may have moved the stretch one place on.
    row->insertWidget(row->count() - 1, group);
    return group;
}

int Ribbon::tabCount() const
{
    return m_tabs->count();
}

QString Ribbon::tabCaption(int tab) const
{
    return m_tabs->tabText(tab);
}

QString Ribbon::tabName(int tab) const
{
    return m_tabs->widget(tab)->objectName();
}

void Ribbon::setTabVisible(int tab, bool visible)
{
    m_tabs->setTabVisible(tab, visible);
}

bool Ribbon::isTabVisible(int tab) const
{
    return m_tabs->isTabVisible(tab);
}

void Ribbon::setPagesShown(bool shown)
{
    m_pagesShown = shown;
    m_tabs->tabBar()->setVisible(shown);
    // QTabWidget has no accessor for its page stack, so it is looked up. Searching direct children
    // alone avoids hitting a stacked widget inside a page.
    if (auto *pages = m_tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly))
        pages->setVisible(shown);
}

bool Ribbon::pagesShown() const
{
    // The stored flag is returned because a widget's isVisible() is also false while its window is
    // not on screen.
    return m_pagesShown;
}

QList<RibbonGroup *> Ribbon::groups(int tab) const
{
    QList<RibbonGroup *> result;
    QLayout *row = m_tabs->widget(tab)->layout();
    // The cast skips the separators, and the stretch, whose widget() is null.
    for (int i = 0; i < row->count(); ++i)
        if (auto *group = qobject_cast<RibbonGroup *>(row->itemAt(i)->widget()))
            result.append(group);
    return result;
}

void Ribbon::setCurrentTab(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

int Ribbon::currentTab() const
{
    return m_tabs->currentIndex();
}

} // namespace qv::ui
