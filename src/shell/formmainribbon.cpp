// The main window's action list and the ribbon that shows it.
#include "shell/formmain.h"

#include "core/datamodulemain.h"
#include "core/reportcommands.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/ribboncustomizer.h"
#include "shell/ribbonlayout.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// One command of the main window. createActions turns each row into a QAction whose object name is
// the key that the ribbon tables, the group rights and the stored layouts use to refer to it.
struct ActionRow
{
    // Must be unique in the table, since action() returns a single match for a name.
    const char *name;
    // Held as UTF-8 and decoded with fromUtf8, because captions contain accented letters.
    const char *caption;
    // An empty braces entry means no shortcut. Two enabled actions with the same key in one window
    // are ambiguous to Qt and neither would trigger, so keys must not repeat.
    QKeySequence shortcut;
    bool rights;            // governed by the user group's rights
    const char *listClass;  // the list window it opens; nullptr for other commands
    const char *icon;       // the picture's icon name (qv::ui::commandIcon)
};

// The report commands that ask for the report's parameters before the report runs.
const QHash<QString, QString> kParameterReports = {
    {QStringLiteral("ActionInformeBeneficio"), QStringLiteral("5")},
    {QStringLiteral("ActionInformeLibroIngresos"), QStringLiteral("6")},
    {QStringLiteral("ActionInformeClientes"), QStringLiteral("7")},
    {QStringLiteral("ActionInformeProductos"), QStringLiteral("8")},
    {QStringLiteral("ActionInformeProveedores"), QStringLiteral("9")},
    {QStringLiteral("ActionInformeLibroGastos"), QStringLiteral("11")},
};

// Renaming a row means renaming it everywhere its name is used as text: kParameterReports,
// kOffRibbon, toolWindows, ribbonTabs and the direct action() lookups. A stale name in ribbonTabs
// just loses its button, but the lookups of ActionSQL use their result without a test.
const ActionRow kActions[] = {
    {"ActionEmpresas", "Configuración general...", {}, true, nullptr, "preferences-system"},
    {"ActionCopiar", "Copiar", QKeySequence(Qt::CTRL | Qt::Key_C), false, nullptr, "edit-copy"},
    {"ActionSalir", "Salir", {}, false, nullptr, "application-exit"},
    {"ActionCalculadora", "Calculadora", {}, false, nullptr, "accessories-calculator"},
    {"ActionCalendario", "Calendario", {}, false, nullptr, "x-office-calendar"},
    {"ActionAyuda", "Ayuda (F1)", QKeySequence(Qt::Key_F1), false, nullptr, "help-browser"},
    {"ActionAcercaDe", "Acerca de...", {}, false, nullptr, "help-about"},
    {"ActionListClientes", "Clientes", QKeySequence(Qt::Key_F5), true, "TQDBFormListClientes", "x-office-address-book"},
    {"ActionListIngresos", "Facturas de venta", QKeySequence(Qt::Key_F6), true, "TQDBFormListIngresos", "x-office-document"},
    {"ActionListGastos", "Facturas de compra", QKeySequence(Qt::Key_F4), true, "TQDBFormListGastos", "document-open"},
    {"ActionListProductos", "Productos", QKeySequence(Qt::Key_F2), true, "TQDBFormListProductos", "package-x-generic"},
    {"ActionListProveedores", "Proveedores", QKeySequence(Qt::Key_F3), true, "TQDBFormListProveedores", "network-workgroup"},
    {"ActionListProvincias", "Provincias", {}, true, "TQDBFormListProvincias", "mark-location"},
    {"ActionListFormasPago", "Formas de pago", {}, true, "TQDBFormListFormasPago", "x-office-spreadsheet"},
    {"ActionListPresupuestos", "Presupuestos", {}, true, "TQDBFormListPresupuestos", "document-new"},
    {"ActionListPaises", "Países", {}, true, "TQDBFormListPaises", "preferences-desktop-locale"},
    {"ActionListIngresosProgramados", "Facturas automáticas", {}, true, "TQDBFormListIngresosProgramados", "appointment-soon"},
    {"ActionListUsuarios", "Usuarios", {}, true, "TQDBFormListUsuarios", "user-info"},
    {"ActionListGrupos", "Grupos de usuarios", {}, true, "TQDBFormListGrupos", "system-users"},
    {"ActionListMailings", "Envío de noticias", {}, true, "TQDBFormListMailings", "mail-send"},
    {"ActionListDocumentos", "Gestión documental", {}, true, "TQDBFormListDocumentos", "folder-documents"},
    {"ActionListAgenda", "Agenda y avisos", {}, true, "TFormScheduler", "appointment-new"},
    // Not on the ribbon: the right to change and delete stored report templates, read by the report window.
    {"ActionDisenarInformes", "Diseñar informes", {}, true, nullptr, "document-page-setup"},
    {"ActionInformeBeneficio", "Gráfico del beneficio", {}, true, nullptr, "x-office-presentation"},
    {"ActionInformeLibroIngresos", "Documentos de venta", {}, true, nullptr, "document-print-preview"},
    {"ActionInformeClientes", "Lista de clientes", {}, true, nullptr, "x-office-address-book"},
    {"ActionInformeProductos", "Lista de productos", {}, true, nullptr, "text-x-generic"},
    {"ActionInformeProveedores", "Lista de proveedores", {}, true, nullptr, "x-office-address-book"},
    {"ActionInformeLibroGastos", "Documentos de compra", {}, true, nullptr, "document-print-preview"},
    {"ActionInformeActualizarPrecios", "Actualizar precios de productos", {}, true, nullptr, "view-refresh"},
    {"ActionInformeActualizarIVA", "Actualizar IVA de productos", {}, true, nullptr, "software-update-available"},
    {"ActionInformeImprimirN", "Impresión de documentos ", {}, true, "TFormImprimir", "document-print"},
    {"ActionInformeRecibos", "Impresión de recibos", {}, true, "TFormRecibos", "printer-printing"},
    {"ActionEnviarN", "Envío de documentos", {}, true, "TFormEnviar", "document-send"},
    {"ActionCrearCopia", "Copias de seguridad", {}, true, nullptr, "drive-harddisk"},
    {"ActionNotas", "Bloc de notas", {}, false, nullptr, "accessories-text-editor"},
    {"ActionQEplorer", "Explorador de internet", {}, false, nullptr, "web-browser"},
    {"ActionIAChat", "IA Chat", {}, false, nullptr, "help-faq"},
    {"ActionEmail", "Enviar un correo electrónico...", {}, false, nullptr, "mail-message-new"},
    {"ActionBuzon", "Buzón de sugerencias", {}, false, nullptr, "mail-send-receive"},
    {"ActionSoporteRemoto", "Soporte remoto...", {}, false, nullptr, "preferences-desktop-remote-desktop"},
    {"ActionCustomBars", "Personalizar la cinta de opciones", QKeySequence(Qt::CTRL | Qt::Key_F2), false, nullptr, "preferences-desktop"},
    {"ActionSQL", "SQL admin", {}, false, nullptr, "utilities-terminal"},
};

// Commands of the action list that the user may not put on the ribbon.
const QStringList kOffRibbon = {QStringLiteral("ActionDisenarInformes")};

// Tools that open as windows of their own beside the main window, never as tabs.
const QHash<QString, QString> &toolWindows()
{
    // A name listed here opens its window through ExecDialogByClassName and does not reach
    // runAction. The report table is asked first, so a name in both would count as a report.
    static const QHash<QString, QString> tools = {
        {QStringLiteral("ActionNotas"), QStringLiteral("TFormQNotesMain")},
        {QStringLiteral("ActionCalculadora"), QStringLiteral("TFormCalculadora")},
        {QStringLiteral("ActionCalendario"), QStringLiteral("TFormCalendario")},
        {QStringLiteral("ActionQEplorer"), QStringLiteral("TFormWebBrowser")},
        {QStringLiteral("ActionSQL"), QStringLiteral("TFormSQLAdmin")},
    };
    return tools;
}

// A captioned group and the action names of its buttons, in display order.
struct GroupRow
{
    const char *caption;
    QList<const char *> items;
};

// A tab and its groups. The name is also what addCommandsGroup and ApplyRights look for, so
// changing it detaches the tab from both.
struct TabRow
{
    const char *name; // the name group rights know the tab by
    const char *caption;
    QList<GroupRow> groups;
};

// Groups are numbered from 1 across all tabs, not within each. Ventas has four groups, numbered 1
// to 4, so the first group of Compras is dxRibbon1Group5. Inserting a group therefore renames
// those after it, and arrangements refer to groups by these names.
QString groupName(int number)
{
    return QStringLiteral("dxRibbon1Group%1").arg(number);
}

// The built-in ribbon, and the single source for both the widgets made by createRibbon and the
// list returned by shippedArrangement. An action may stand in several groups: ActionListProductos
// is under Ventas and Compras, as two buttons sharing one QAction and so one enabled and visible
// state.
const QList<TabRow> &ribbonTabs()
{
    static const QList<TabRow> tabs = {
        {"dxRibbon1Tab3", "Ventas",
         {{"Archivos de venta", {"ActionListProductos", "ActionListClientes"}},
          {"Documentos ", {"ActionListPresupuestos", "ActionListIngresos"}},
          {"Calendario", {"ActionListAgenda"}},
          {"Documentación", {"ActionListDocumentos"}}}},
        {"dxRibbon1Tab2", "Compras",
         {{"Archivos de compra", {"ActionListProductos", "ActionListProveedores"}},
          {"Documentos", {"ActionListGastos"}}}},
        {"dxRibbonMainTab1", "Utilidades",
         {{"Operaciones", {"ActionInformeActualizarPrecios", "ActionInformeActualizarIVA"}},
          {"Imprimir", {"ActionInformeImprimirN", "ActionInformeRecibos", "ActionEnviarN", "ActionListMailings"}}}},
        {"dxRibbonMainTabInformes", "Informes",
         {{"Listados básicos", {"ActionInformeProductos", "ActionInformeClientes", "ActionInformeProveedores"}},
          {"Informes de venta y compra",
           {"ActionInformeLibroIngresos", "ActionInformeLibroGastos", "ActionInformeBeneficio"}}}},
        {"dxRibbon1Tab1", "Sistema",
         {{"Administración", {"ActionEmpresas", "ActionListGrupos", "ActionListUsuarios"}},
          {"Archivos de sistema",
           {"ActionListIngresosProgramados", "ActionListPaises", "ActionListProvincias", "ActionListFormasPago"}},
          {"Administrar la base de datos", {"ActionCrearCopia", "ActionSQL"}}}},
        {"dxRibbon1Tab4", "Extras",
         {{"Utilidades", {"ActionCalculadora", "ActionCalendario", "ActionQEplorer", "ActionNotas", "ActionEmail"}}}},
        {"dxRibbon1Tab6", "Ayuda",
         {{"Ayuda", {"ActionAyuda", "ActionIAChat"}},
          {"Soporte técnico", {"ActionBuzon", "ActionSoporteRemoto"}},
          {"Quorvel", {"ActionAcercaDe"}}}},
    };
    return tabs;
}

} // namespace

// Has to run before createRibbon, which finds its commands through action(). Each trigger is wired
// to one of three routes: a report that first asks for parameters, a tool window, or runAction
// with the action's name for the rest.
void TFormMain::createActions()
{
    for (const ActionRow &row : kActions) {
        auto *a = new QAction(qv::ui::commandIcon(QString::fromLatin1(row.icon)), QString::fromUtf8(row.caption), this);
        const QString name = QString::fromLatin1(row.name);
        a->setObjectName(name);
        a->setShortcut(row.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        // Tag 1 is what governedActions selects by; actions with Tag 0 are left alone by the
        // rights loop of ApplyRights.
        a->setProperty("Tag", row.rights ? 1 : 0);
        // The customizer offers only actions with this property set. User commands never get it
        // and appear there through their group instead.
        a->setProperty("qvRibbonCommand", !kOffRibbon.contains(name));
        // Commands that open no list window carry neither property.
        if (row.listClass) {
            a->setProperty("Category", QStringLiteral("QDB"));
            a->setProperty("HelpKeyword", QString::fromLatin1(row.listClass));
        }
        // Shortcuts of actions reach the window wherever the focus is among its tabs.
        addAction(a);
        // A name missing from the table gives an empty string, which falls through to the next
        // route. For example, ActionInformeClientes asks for the parameters of report 7, while
        // ActionInformeActualizarPrecios is in neither table and ends in runAction.
        if (const QString report = kParameterReports.value(name); !report.isEmpty())
            connect(a, &QAction::triggered, this, [this, report] {
                // The data module is looked up when the command is triggered, not when it is
                // wired, so it need not exist yet while the actions are made.
                if (TDataModuleMain *dm = TDataModuleMain::instance())
                    ShowReportParameters(*dm, report, QString(), this);
            });
        else if (const QString tool = toolWindows().value(name); !tool.isEmpty())
            connect(a, &QAction::triggered, this, [this, tool] { ExecDialogByClassName(tool); });
        else
            connect(a, &QAction::triggered, this, [this, name] { runAction(name); });
    }
    // The SQL console is for debugging installations only.
    action(QStringLiteral("ActionSQL"))->setVisible(false);
    // This is only the starting state. ApplyRights sets both flags again from m_debugConsole and
    // the user's group; with Tag 0 the action is not touched by its general rights loop.
    action(QStringLiteral("ActionSQL"))->setEnabled(false);
}

// Works in two passes: tabs and groups are made empty first, then arrangeRibbon fills them by
// name, the same path a restored or customized layout takes.
void TFormMain::createRibbon()
{
    dxRibbon1 = new qv::ui::Ribbon(this);
    // Runs on across the tabs; shippedArrangement must count in the same way.
    int groupNumber = 0;
    for (const TabRow &tab : ribbonTabs()) {
        const int index = dxRibbon1->addTab(QString::fromLatin1(tab.name), QString::fromUtf8(tab.caption));
        for (const GroupRow &group : tab.groups)
            dxRibbon1->addGroup(index, groupName(++groupNumber), QString::fromUtf8(group.caption));
    }
    // No user command is on the ribbon yet, because their group is added only by
    // restoreRibbonLayout.
    arrangeRibbon(shippedArrangement());
    for (const char *name : {"ActionAyuda", "ActionAcercaDe"})
        dxRibbon1->quickAccess()->addAction(action(QString::fromLatin1(name)));
    // The menu and the quick access bar share the ribbon's QActions, so a right that hides
    // ActionEmpresas hides its menu entry as well.
    QMenu *menu = dxRibbon1->applicationMenu();
    menu->addAction(action(QStringLiteral("ActionEmpresas")));
    menu->addSeparator();
    for (const char *name : {"ActionAcercaDe", "ActionAyuda", "ActionSoporteRemoto"})
        menu->addAction(action(QString::fromLatin1(name)));
    menu->addSeparator();
    menu->addAction(action(QStringLiteral("ActionSalir")));
    // Places the ribbon where the window's menu bar would otherwise be.
    setMenuWidget(dxRibbon1);
}

// The arrangement without user changes, built anew from the table at each call. It serves as the
// base for restoring and saving the layout and as the second set of groups given to the
// customizer. It needs dxRibbon1, which it searches for the commands group.
qv::shell::RibbonArrangement TFormMain::shippedArrangement() const
{
    qv::shell::RibbonArrangement shipped;
    // Must step exactly as in createRibbon, or commands would land under another group's caption.
    // Ventas and Compras use up 1 to 6, so Utilidades starts at 7 in both methods.
    int groupNumber = 0;
    for (const TabRow &tab : ribbonTabs())
        for (const GroupRow &group : tab.groups) {
            qv::shell::RibbonGroupItems items{groupName(++groupNumber), {}};
            for (const char *item : group.items)
                items.commands.append(QString::fromLatin1(item));
            shipped.append(items);
        }
    // The user commands are listed in the order they were loaded, and only after addCommandsGroup
    // has made a group to hold them.
    if (dxRibbon1->findChild<qv::ui::RibbonGroup *>(kCommandsGroup))
        shipped.append({kCommandsGroup, m_userCommands});
    return shipped;
}

// The reverse of arrangeRibbon: reads the names of groups and commands back from the widgets, in
// tab and group order. Visibility is not tested here, so a command hidden by rights is not dropped
// from the result on that account.
qv::shell::RibbonArrangement TFormMain::currentArrangement() const
{
    qv::shell::RibbonArrangement current;
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab)
        for (const qv::ui::RibbonGroup *group : dxRibbon1->groups(tab)) {
            qv::shell::RibbonGroupItems items{group->objectName(), {}};
            for (const QAction *a : group->actions())
                items.commands.append(a->objectName());
            current.append(items);
        }
    return current;
}

// Fills the groups named in the arrangement and leaves the others as they are. A group name that
// is not on the ribbon is skipped, so an arrangement may mention groups that do not exist in this
// run.
void TFormMain::arrangeRibbon(const qv::shell::RibbonArrangement &arrangement)
{
    for (const qv::shell::RibbonGroupItems &items : arrangement) {
        auto *group = dxRibbon1->findChild<qv::ui::RibbonGroup *>(items.group);
        if (!group)
            continue;
        // Without this, arranging again would add a second set of buttons. It also means that a
        // group listed with no commands ends up empty.
        group->clear();
        // A name without an action, such as a user command no longer in the table, simply gets no
        // button.
        for (const QString &name : items.commands)
            if (QAction *a = action(name)) {
                QToolButton *button = group->addLargeButton(a);
                if (a->property("qvUserCommand").toBool())
                    button->setObjectName(name);
            }
    }
    // The new contents may have emptied a group or filled an empty one, so visibility is worked
    // out afresh.
    showGroupsWithCommands();
}

namespace {

// Joins the two descriptions the dialog needs: tabs, groups and captions come from the ribbon,
// commands from the arrangement. A ribbon group the arrangement does not mention is listed without
// commands, and an arrangement entry with no group on the ribbon is left out. The action callback
// turns names into QActions, as this free function has no window to ask.
QList<qv::ui::RibbonCustomizerGroup> customizerGroups(const qv::ui::Ribbon &ribbon,
                                                      const qv::shell::RibbonArrangement &arrangement,
                                                      const std::function<QAction *(const QString &)> &action)
{
    QList<qv::ui::RibbonCustomizerGroup> groups;
    for (int tab = 0; tab < ribbon.tabCount(); ++tab)
        for (const qv::ui::RibbonGroup *group : ribbon.groups(tab)) {
            qv::ui::RibbonCustomizerGroup entry{ribbon.tabCaption(tab), group->objectName(), group->caption(), {}};
            for (const qv::shell::RibbonGroupItems &items : arrangement)
                if (items.group == entry.name)
                    for (const QString &name : items.commands)
                        if (QAction *a = action(name))
                            entry.commands.append(a);
            groups.append(entry);
        }
    return groups;
}

} // namespace

// Names become QAction pointers for the dialog and are turned back into names afterwards, since
// arrangements hold only names. Cancelling returns before the ribbon or the stored layout is
// touched.
void TFormMain::ActionCustomBarsExecute()
{
    const auto find = [this](const QString &name) { return action(name); };
    QList<QAction *> offered;
    // Only the window's own children are searched, so actions belonging to widgets inside it are
    // not offered.
    for (QAction *a : findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        if (a->property("qvRibbonCommand").toBool())
            offered.append(a);
    // The first set is what the ribbon shows now, the second what it shipped with.
    qv::ui::RibbonCustomizer dialog(customizerGroups(*dxRibbon1, currentArrangement(), find),
                                    customizerGroups(*dxRibbon1, shippedArrangement(), find), offered, this);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
        return;
    qv::shell::RibbonArrangement chosen;
    for (const qv::ui::RibbonCustomizerGroup &group : dialog.arrangement()) {
        qv::shell::RibbonGroupItems items{group.name, {}};
        for (const QAction *a : group.commands)
            items.commands.append(a->objectName());
        chosen.append(items);
    }
    // The ribbon must be rearranged before saving, because saveRibbonLayout reads the arrangement
    // back from the buttons and not from the dialog.
    arrangeRibbon(chosen);
    saveRibbonLayout();
}

// Finds built-in and user commands alike, since both are direct children of the window. Returns
// nullptr for an unknown name, so callers passing names from the database or a layout have to test
// the result.
QAction *TFormMain::action(const QString &name) const
{
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}
