// The main window's action list and the ribbon that shows it.
#include "shell/formmain.h"

#include "core/datamodulemain.h"
#include "core/reportcommands.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace {

struct ActionRow
{
    const char *name;
    const char *caption;
    QKeySequence shortcut;
    bool rights;            // governed by the user group's rights
    const char *listClass;  // the list window it opens; nullptr for other commands
    QStyle::StandardPixmap icon;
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

const ActionRow kActions[] = {
    {"ActionEmpresas", "Configuración general...", {}, true, nullptr, QStyle::SP_FileDialogInfoView},
    {"ActionCopiar", "Copiar", QKeySequence(Qt::CTRL | Qt::Key_C), false, nullptr, QStyle::SP_FileIcon},
    {"ActionSalir", "Salir", {}, false, nullptr, QStyle::SP_DialogCloseButton},
    {"ActionCalculadora", "Calculadora", {}, false, nullptr, QStyle::SP_ComputerIcon},
    {"ActionCalendario", "Calendario", {}, false, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionAyuda", "Ayuda (F1)", QKeySequence(Qt::Key_F1), false, nullptr, QStyle::SP_DialogHelpButton},
    {"ActionAcercaDe", "Acerca de...", {}, false, nullptr, QStyle::SP_MessageBoxInformation},
    {"ActionListClientes", "Clientes", QKeySequence(Qt::Key_F5), true, "TQDBFormListClientes", QStyle::SP_DirHomeIcon},
    {"ActionListIngresos", "Facturas de venta", QKeySequence(Qt::Key_F6), true, "TQDBFormListIngresos", QStyle::SP_FileDialogDetailedView},
    {"ActionListGastos", "Facturas de compra", QKeySequence(Qt::Key_F4), true, "TQDBFormListGastos", QStyle::SP_FileDialogDetailedView},
    {"ActionListProductos", "Productos", QKeySequence(Qt::Key_F2), true, "TQDBFormListProductos", QStyle::SP_DriveHDIcon},
    {"ActionListProveedores", "Proveedores", QKeySequence(Qt::Key_F3), true, "TQDBFormListProveedores", QStyle::SP_DirIcon},
    {"ActionListProvincias", "Provincias", {}, true, "TQDBFormListProvincias", QStyle::SP_DirLinkIcon},
    {"ActionListFormasPago", "Formas de pago", {}, true, "TQDBFormListFormasPago", QStyle::SP_DialogApplyButton},
    {"ActionListPresupuestos", "Presupuestos", {}, true, "TQDBFormListPresupuestos", QStyle::SP_FileDialogListView},
    {"ActionListPaises", "Países", {}, true, "TQDBFormListPaises", QStyle::SP_DirLinkIcon},
    {"ActionListIngresosProgramados", "Facturas automáticas", {}, true, "TQDBFormListIngresosProgramados", QStyle::SP_BrowserReload},
    {"ActionListUsuarios", "Usuarios", {}, true, "TQDBFormListUsuarios", QStyle::SP_DirHomeIcon},
    {"ActionListGrupos", "Grupos de usuarios", {}, true, "TQDBFormListGrupos", QStyle::SP_DirOpenIcon},
    {"ActionListMailings", "Envío de noticias", {}, true, "TQDBFormListMailings", QStyle::SP_ArrowForward},
    {"ActionListDocumentos", "Gestión documental", {}, true, "TQDBFormListDocumentos", QStyle::SP_DirClosedIcon},
    {"ActionListAgenda", "Agenda y avisos", {}, true, "TFormScheduler", QStyle::SP_FileDialogContentsView},
    // Not on the ribbon: the right to change and delete stored report templates, read by the report window.
    {"ActionDisenarInformes", "Diseñar informes", {}, true, nullptr, QStyle::SP_FileDialogDetailedView},
    {"ActionInformeBeneficio", "Gráfico del beneficio", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeLibroIngresos", "Documentos de venta", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeClientes", "Lista de clientes", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeProductos", "Lista de productos", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeProveedores", "Lista de proveedores", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeLibroGastos", "Documentos de compra", {}, true, nullptr, QStyle::SP_FileDialogContentsView},
    {"ActionInformeActualizarPrecios", "Actualizar precios de productos", {}, true, nullptr, QStyle::SP_BrowserReload},
    {"ActionInformeActualizarIVA", "Actualizar IVA de productos", {}, true, nullptr, QStyle::SP_BrowserReload},
    {"ActionInformeImprimirN", "Impresión de documentos ", {}, true, "TFormImprimir", QStyle::SP_FileDialogListView},
    {"ActionInformeRecibos", "Impresión de recibos", {}, true, "TFormRecibos", QStyle::SP_FileDialogListView},
    {"ActionEnviarN", "Envío de documentos", {}, true, "TFormEnviar", QStyle::SP_ArrowForward},
    {"ActionCrearCopia", "Copias de seguridad", {}, true, nullptr, QStyle::SP_DriveFDIcon},
    {"ActionNotas", "Bloc de notas", {}, false, nullptr, QStyle::SP_FileIcon},
    {"ActionQEplorer", "Explorador de internet", {}, false, nullptr, QStyle::SP_DriveNetIcon},
    {"ActionIAChat", "IA Chat", {}, false, nullptr, QStyle::SP_MessageBoxQuestion},
    {"ActionEmail", "Enviar un correo electrónico...", {}, false, nullptr, QStyle::SP_ArrowForward},
    {"ActionBuzon", "Buzón de sugerencias", {}, false, nullptr, QStyle::SP_DialogSaveButton},
    {"ActionSoporteRemoto", "Soporte remoto...", {}, false, nullptr, QStyle::SP_DriveNetIcon},
    {"ActionCustomBars", "ActionCustomBars", QKeySequence(Qt::CTRL | Qt::Key_F2), false, nullptr, QStyle::SP_TitleBarMenuButton},
    {"ActionSQL", "SQL admin", {}, false, nullptr, QStyle::SP_ComputerIcon},
};

// Tools that open as windows of their own beside the main window, never as tabs.
const QHash<QString, QString> &toolWindows()
{
    static const QHash<QString, QString> tools = {
        {QStringLiteral("ActionNotas"), QStringLiteral("TFormQNotesMain")},
        {QStringLiteral("ActionCalculadora"), QStringLiteral("TFormCalculadora")},
        {QStringLiteral("ActionCalendario"), QStringLiteral("TFormCalendario")},
        {QStringLiteral("ActionQEplorer"), QStringLiteral("TFormWebBrowser")},
        {QStringLiteral("ActionSQL"), QStringLiteral("TFormSQLAdmin")},
    };
    return tools;
}

struct GroupRow
{
    const char *caption;
    QList<const char *> items;
};

struct TabRow
{
    const char *name; // the name group rights know the tab by
    const char *caption;
    QList<GroupRow> groups;
};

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

void TFormMain::createActions()
{
    for (const ActionRow &row : kActions) {
        auto *a = new QAction(style()->standardIcon(row.icon), QString::fromUtf8(row.caption), this);
        const QString name = QString::fromLatin1(row.name);
        a->setObjectName(name);
        a->setShortcut(row.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setProperty("Tag", row.rights ? 1 : 0);
        if (row.listClass) {
            a->setProperty("Category", QStringLiteral("QDB"));
            a->setProperty("HelpKeyword", QString::fromLatin1(row.listClass));
        }
        // Shortcuts of actions reach the window wherever the focus is among its tabs.
        addAction(a);
        if (const QString report = kParameterReports.value(name); !report.isEmpty())
            connect(a, &QAction::triggered, this, [this, report] {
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
    action(QStringLiteral("ActionSQL"))->setEnabled(false);
}

void TFormMain::createRibbon()
{
    dxRibbon1 = new qv::ui::Ribbon(this);
    int groupNumber = 0;
    for (const TabRow &tab : ribbonTabs()) {
        const int index = dxRibbon1->addTab(QString::fromLatin1(tab.name), QString::fromUtf8(tab.caption));
        for (const GroupRow &group : tab.groups) {
            qv::ui::RibbonGroup *g = dxRibbon1->addGroup(
                index, QStringLiteral("dxRibbon1Group%1").arg(++groupNumber), QString::fromUtf8(group.caption));
            for (const char *item : group.items)
                g->addLargeButton(action(QString::fromLatin1(item)));
        }
    }
    for (const char *name : {"ActionAyuda", "ActionAcercaDe"})
        dxRibbon1->quickAccess()->addAction(action(QString::fromLatin1(name)));
    QMenu *menu = dxRibbon1->applicationMenu();
    menu->addAction(action(QStringLiteral("ActionEmpresas")));
    menu->addSeparator();
    for (const char *name : {"ActionAcercaDe", "ActionAyuda", "ActionSoporteRemoto"})
        menu->addAction(action(QString::fromLatin1(name)));
    menu->addSeparator();
    menu->addAction(action(QStringLiteral("ActionSalir")));
    setMenuWidget(dxRibbon1);
}

QAction *TFormMain::action(const QString &name) const
{
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}
