// Group rights on the main window: what the logged-in user's group may see of the ribbon.
#include "shell/formmain.h"

#include "forms/rightscatalogue.h"
#include "platform/data/query.h"
#include "platform/ui/ribbon.h"
#include "shell/userlogin.h"

#include <QAction>
#include <QToolBar>

#include <algorithm>

// Tag 1 is set by createActions on rows with rights and by addUserCommand on every user command,
// so the latter must be loaded before rights can reach them.
QList<QAction *> TFormMain::governedActions() const
{
    QList<QAction *> governed;
    for (QAction *a : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (a->property("Tag").toInt() == 1)
            governed.append(a);
    return governed;
}

// Lists what a group can be granted: governed actions first, then tabs, told apart by the last
// field (true for a tab). An action's qvNativeText is preferred over its current text when set.
QList<qv::forms::RightItem> TFormMain::rightsItems() const
{
    QList<qv::forms::RightItem> items;
    for (const QAction *a : governedActions())
        items.append({a->objectName(), a->property("qvNativeText").toString().isEmpty()
                                           ? a->text()
                                           : a->property("qvNativeText").toString(),
                      false});
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab)
        items.append({dxRibbon1->tabName(tab), dxRibbon1->tabCaption(tab), true});
    return items;
}

// Actions and tabs are matched to rights by object name. Where Permitir returns no value, the
// current state stays as it is.
void TFormMain::ApplyRights(qv::data::Query &queryUsuario)
{
    // The SQL console, already kept to Debug installations, is for the administrators' group alone.
    const bool administrator = queryUsuario.isActive() && !queryUsuario.isEmpty()
                               && queryUsuario.value(QStringLiteral("ID_GRUPOS")).toString() == QLatin1String("01");
    action(QStringLiteral("ActionSQL"))->setVisible(m_debugConsole && administrator);
    action(QStringLiteral("ActionSQL"))->setEnabled(m_debugConsole && administrator);
    for (QAction *a : governedActions()) {
        if (const std::optional<bool> allowed = qv::shell::Permitir(queryUsuario, a->objectName())) {
            a->setEnabled(*allowed);
            a->setVisible(*allowed);
        }
    }
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab) {
        if (const std::optional<bool> allowed = qv::shell::Permitir(queryUsuario, dxRibbon1->tabName(tab)))
            dxRibbon1->setTabVisible(tab, *allowed);
    }
    // Comes after the loop over the actions, because a group is shown only if one of its actions
    // is visible.
    showGroupsWithCommands();
    dxRibbon1->quickAccess()->setVisible(anyVisible(dxRibbon1->quickAccess()->actions()));
}

void TFormMain::showGroupsWithCommands()
{
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab) {
        const QList<qv::ui::RibbonGroup *> groups = dxRibbon1->groups(tab);
        for (auto it = groups.crbegin(); it != groups.crend(); ++it)
            (*it)->setVisible(anyVisible((*it)->actions()));
    }
}

// Reads each action's own flag, which does not depend on the window being on screen. An empty list
// gives false, so a group without commands is hidden.
bool TFormMain::anyVisible(const QList<QAction *> &items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const QAction *a) { return a->isVisible(); });
}
