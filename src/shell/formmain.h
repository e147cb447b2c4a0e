#pragma once

#include "core/mainwindowhost.h"
#include "core/themestyle.h"

#include <QLabel>
#include <QMainWindow>

class QAction;
namespace qv::data {
class Query;
}
namespace qv::forms {
struct RightItem;
}
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QTableView;
class QTimer;
namespace qv::ui {
class Ribbon;
class RibbonGroup;
}
namespace qv::shell {
class CommandSchedule;
class RibbonLayout;
struct RibbonGroupItems;
using RibbonArrangement = QList<RibbonGroupItems>;
}

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

// The ribbon main window; list windows open in it as tabs.
class TFormMain : public QMainWindow, public qv::core::MainWindowHost
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // The four status-bar panels: free text, company, account user, product and version.
    QLabel *statusPanel(int index) const { return m_panels[index]; }

    // The creation work: reads the start folder's cfg.ini, connects (one retry on PostgreSQL),
    // opens the configuration row and runs the start-up work. False with the reason when the
    // program cannot go on; `reported` tells whether the user has already been told.
    bool FormCreate(const QString &startFolder, QString *error, bool *reported);
    // The SQL console is offered only when cfg.ini says Debug=Yes.
    bool debugConsole() const { return m_debugConsole; }

    // Applies a look by its TEMAS identifier; empty means the configuration row's Apariencia.
    // An unknown identifier keeps the current look.
    void ChangeStyle(const QString &sEstilo) override;
    const std::optional<qv::core::ThemeStyle> &currentStyle() const { return m_style; }

    // The configured background picture (ImagenFondo) filling the client area; false when the
    // bytes are no JPEG picture, and the area stays as it was.
    bool SetBackgroundPicture(const QByteArray &jpeg) override;
    QLabel *backgroundPicture() const { return m_background; }
    // The company's header shown in the empty area while there is no background picture.
    QFrame *configuredHeader() const { return m_header; }
    void showConfiguredHeader();

    // Shows the about box modally.
    void ShowAbout();

    // The ribbon and the host of the tabbed list windows.
    qv::ui::Ribbon *dxRibbon1 = nullptr;
    QMdiArea *tabHost() const { return m_tabHost; }
    // An action of the main window's action list by its name; nullptr when there is none.
    QAction *action(const QString &name) const;

    // The rights of the logged-in user's group (the data module's QueryUsuario): a governed
    // action (Tag 1) or tab with a row is shown exactly when the row allows it, one without a row
    // keeps its state; then every group and the quick-access bar show only with a visible item.
    void ApplyRights(qv::data::Query &queryUsuario);
    // The actions and tabs rights govern, by name and caption, for the group editor.
    QList<qv::forms::RightItem> rightsItems() const;

    // The list window of that class: its open tab brought to the front, or a new tab. Nullptr, and
    // the user told, when no window class has that name.
    QWidget *OpenFormByClassName(const QString &className);
    // A window marked as tabbed child (property "qvTabbedChild") becomes a tab, a stay-on-top
    // window is shown, both kept; a dialog is shown modally and freed.
    void ShowChildOrModal(QWidget *window) override;
    // True when a tab's caption is exactly sName.
    bool IsWindowOpened(const QString &sName) const override;
    // Checks the spelling of a text control (or of the editor it is the inner part of) with the
    // loaded dictionaries; other controls are left alone.
    void SpellCheck(QWidget *pControl);
    bool ActivateWindowByCaption(const QString &sName) override;
    QWidget *hostWidget() override { return this; }

    // The first show, while the connection is open: the user commands (COMANDOS) as actions
    // governed by rights with their ribbon buttons, the ribbon layout (data folder's ribbon.ini),
    // the due scheduled invoices, the pending tax-register records, then the update check's timer.
    void FormShow();

    // Thirty seconds after the first show, the one look at the update site of a run.
    QTimer *TimerAlert = nullptr;
    void TimerAlertTimer();
    // Every minute while the connection is open: the user commands whose schedule has come.
    QTimer *TimerRefresh = nullptr;
    void TimerRefreshTimer();
    // Armed by the tax-register submission: submits again while records stay pending.
    // The busy indicator's last tick, 1.2 seconds after the busy cursor went off.
    QTimer *TimerProgressBar = nullptr;
    void TimerProgressBarTimer();
    // The clock of the command schedule (local time); empty: the system clock.
    void setClock(std::function<QDateTime()> clock);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // At close, notes left in the notepad's file are offered for a review: Yes opens the notepad
    // and keeps the program open; false then.
    bool FormCloseQuery();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHeader();
    void createActions();
    void createTimers();
    bool connectionOpen() const;
    void loadUserCommands();
    void addUserCommand(const QString &nombre, const QString &etiqueta, const QByteArray &icono);
    void addCommandsGroup();
    void restoreRibbonLayout();
    void saveRibbonLayout();
    // The groups' commands as the program ships them and as the ribbon shows them now.
    qv::shell::RibbonArrangement shippedArrangement() const;
    qv::shell::RibbonArrangement currentArrangement() const;
    // Fills the groups with the commands in that order; a group left without a visible command hides.
    void arrangeRibbon(const qv::shell::RibbonArrangement &arrangement);
    void showGroupsWithCommands();
    void ActionCustomBarsExecute();
    void runScheduled(const QString &nombre);
    QList<QAction *> governedActions() const;
    static bool anyVisible(const QList<QAction *> &items);
    void createRibbon();
    void createTabHost();
    void runAction(const QString &name);
    void notAvailable(const QAction *action);
    void addTab(QWidget *window);
    void yieldClashingKeys(QWidget *window) const;
    void showOnlyActiveCloseButton();
    QTableView *activeListGrid() const;
    void closeMainWindow();
    void ActionCopiarExecute();
    void ActionAyudaExecute();
    void ActionEmailExecute();
    void ActionBuzonExecute();
    void ActionSoporteRemotoExecute();
    void ActionCrearCopiaExecute();
    void ActionEmpresasExecute();
    void ActionInformeActualizarIVAExecute();
    void ActionInformeActualizarPreciosExecute();
    void ActionIAChatExecute();
    // Shows the registered dialog class modally; a class not registered says it is not available.
    void ExecDialogByClassName(const QString &className);
    bool connectAndConfigure(const QString &startFolder, QString *error, bool *reported);

    QLabel *m_panels[4] = {};
    QLabel *m_background = nullptr;
    QFrame *m_header = nullptr;
    QLabel *m_headerLogo = nullptr;
    QLabel *m_headerLabel = nullptr;
    QMdiArea *m_tabHost = nullptr;
    bool m_debugConsole = false;
    bool m_shown = false;
    std::optional<qv::core::ThemeStyle> m_style;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
    std::unique_ptr<qv::shell::CommandSchedule> m_schedule;
    std::unique_ptr<qv::shell::RibbonLayout> m_layout;
    QStringList m_userCommands;
    inline static const QString kCommandsGroup = QStringLiteral("dxRibbonGroupComandos");
};
