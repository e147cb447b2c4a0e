// The main window's first show and the timers that drive the background duties of a run.
#include "shell/formmain.h"

#include "core/datamodulemain.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/ribbon.h"
#include "shell/commandschedule.h"
#include "shell/plainname.h"
#include "shell/ribbonlayout.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// The data module must exist before this is called, because its sPath supplies the folder.
QString dataFile(const QString &name)
{
    return TDataModuleMain::instance()->sPath + QLatin1Char('/') + name;
}

// The picture of a user command's button, from its SVG written to the data folder. The picture
// is drawn only when a button shows it, at the size it is shown. A picture that cannot be
// written gives no picture.
QIcon svgIcon(const QString &fileName, const QByteArray &svg)
{
    QFile file(fileName);
    // A short write counts as a failure, just like a file that does not open: the count must equal
    // the whole SVG.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
        return {};
    // Closing flushes the buffered bytes, so the file is complete before the icon reads it by
    // name.
    file.close();
    return QIcon(fileName);
}

} // namespace

// Only TimerRefresh starts here. TimerAlert waits for the end of FormShow, and TimerProgressBar
// for the data module's busyIndicatorEnded.
void TFormMain::createTimers()
{
    const auto make = [this](const char *name, int interval) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(interval);
        return timer;
    };
    TimerAlert = make("TimerAlert", 30000);
    connect(TimerAlert, &QTimer::timeout, this, &TFormMain::TimerAlertTimer);
    TimerRefresh = make("TimerRefresh", 60000);
    connect(TimerRefresh, &QTimer::timeout, this, &TFormMain::TimerRefreshTimer);
    TimerRefresh->start();
    TimerProgressBar = make("TimerProgressBar", 1200);
    TimerProgressBar->setProperty("Tag", 0);
    connect(TimerProgressBar, &QTimer::timeout, this, &TFormMain::TimerProgressBarTimer);
    // The clock is looked up at each call, so one given later to setClock still reaches the
    // schedule.
    m_schedule = std::make_unique<qv::shell::CommandSchedule>([this] { return m_clock(); },
                                                               [this](const QString &nombre) { runScheduled(nombre); });
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        connect(dm, &TDataModuleMain::busyIndicatorEnded, this, [this] {
            // Tag 1 marks the next timeout as the last, so the timer fires once, 1200 ms from now,
            // and stops itself.
            TimerProgressBar->setProperty("Tag", 1);
            TimerProgressBar->start();
        });
}

void TFormMain::setClock(std::function<QDateTime()> clock)
{
    // An empty function selects the system time, so m_clock stays callable whatever is passed.
    m_clock = clock ? std::move(clock) : std::function<QDateTime()>(&QDateTime::currentDateTime);
}

bool TFormMain::connectionOpen() const
{
    const TDataModuleMain *dm = TDataModuleMain::instance();
    return dm && dm->Connection && dm->Connection->isOpen();
}

// The order matters: user commands must exist as actions before the layout is restored, because
// arrangeRibbon skips names that have no action. A database error while loading them is shown and
// the start goes on with those already added. Without an open connection none of this happens, and
// TimerAlert stays stopped.
void TFormMain::FormShow()
{
    if (!connectionOpen())
        return;
    TDataModuleMain *dm = TDataModuleMain::instance();
    try {
        loadUserCommands();
    } catch (const qv::data::DatabaseError &e) {
        dm->qShowMessage(e.message());
    }
    restoreRibbonLayout();
    // Lets the window handle its pending paints before the invoice work occupies the thread.
    QCoreApplication::processEvents();
    dm->qAutomaticInvoices();
    if (dm->qVeriFactuPendientes() > 0)
        dm->qVeriFactuEnviar(false);
    TimerAlert->start();
}

// Reads the table to its end before making the first action, so nothing done while adding commands
// meets a half-read query.
void TFormMain::loadUserCommands()
{
    QStringList refused;
    QSqlQuery &rows = TDataModuleMain::instance()->Connection->execute(QStringLiteral("SELECT * FROM COMANDOS"));
    // A table without the Icono column still loads; its commands get an empty picture, which
    // addUserCommand leaves unset.
    const bool hasIcon = rows.record().indexOf(QStringLiteral("Icono")) >= 0;
    struct Row
    {
        QString nombre, etiqueta;
        QByteArray icono;
    };
    QList<Row> commands;
    while (rows.next())
        commands.append({rows.value(QStringLiteral("Nombre")).toString(), rows.value(QStringLiteral("Etiqueta")).toString(),
                         hasIcon ? rows.value(QStringLiteral("Icono")).toByteArray() : QByteArray()});
    for (const Row &row : commands) {
        // The name becomes an action, a button and file names of the data folder.
        if (!qv::shell::isComponentName(row.nombre) || action(row.nombre)) {
            // The lookup refuses duplicates too: the first of two rows with the same name has
            // already become an action when the second is tested.
            refused << row.nombre;
            continue;
        }
        addUserCommand(row.nombre, row.etiqueta, row.icono);
    }
    if (!refused.isEmpty())
        TDataModuleMain::instance()->qShowMessage(
            TDataModuleMain::instance()->qLocalize(QStringLiteral("Comandos con un nombre no válido: %1")).arg(refused.join(QStringLiteral(", "))));
}

// Tag 1 puts the command under group rights (governedActions). The qvUserCommand property lets the
// schedule run it and makes arrangeRibbon name its button.
void TFormMain::addUserCommand(const QString &nombre, const QString &etiqueta, const QByteArray &icono)
{
    auto *a = new QAction(etiqueta, this);
    a->setObjectName(nombre);
    a->setProperty("Tag", 1);
    a->setProperty("qvUserCommand", true);
    addAction(a);
    connect(a, &QAction::triggered, this, [nombre, etiqueta] {
        TDataModuleMain *dm = TDataModuleMain::instance();
        dm->qShowAnimate(true);
        dm->dxBarLargeButtonScriptClick(nombre, etiqueta);
    });
    if (!icono.isEmpty())
        a->setIcon(svgIcon(dataFile(nombre + QStringLiteral(".svg")), icono));
    m_userCommands << nombre;
}

// User commands ship in a "Comandos" group of the Extras tab, made at the first need.
void TFormMain::addCommandsGroup()
{
    // Does nothing on a repeated call, since the group is then found by its name.
    if (m_userCommands.isEmpty() || dxRibbon1->findChild<qv::ui::RibbonGroup *>(kCommandsGroup))
        return;
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab) {
        if (dxRibbon1->tabName(tab) != QLatin1String("dxRibbon1Tab4"))
            continue;
        auto *group = dxRibbon1->addGroup(tab, kCommandsGroup, QStringLiteral("Comandos"));
        // The window was configured before the group existed.
        TDataModuleMain::instance()->SetMainConfig(group->captionLabel(), false);
    }
}

void TFormMain::restoreRibbonLayout()
{
    // The commands group has to be added before arranging: shippedArrangement lists the user
    // commands only once that group exists.
    m_layout = std::make_unique<qv::shell::RibbonLayout>(dataFile(QStringLiteral("ribbon.ini")));
    addCommandsGroup();
    arrangeRibbon(m_layout->arrange(shippedArrangement()));
    for (int tab = 0; tab < dxRibbon1->tabCount(); ++tab)
        if (dxRibbon1->tabName(tab) == m_layout->currentTab())
            dxRibbon1->setCurrentTab(tab);
    // A read-only layout stays as the installation fixed it.
    if (m_layout->readOnly())
        m_layout->clearFileName();
}

void TFormMain::saveRibbonLayout()
{
    // There is no layout until restoreRibbonLayout has run, so a window that never got that far
    // writes nothing.
    if (!m_layout || m_layout->fileName().isEmpty())
        return;
    m_layout->setCurrentTab(dxRibbon1->tabName(dxRibbon1->currentTab()));
    m_layout->setArrangement(currentArrangement(), shippedArrangement());
    m_layout->save();
}

// The timer runs from createTimers on, so a tick can come before the connection is open. An error
// is only logged, which avoids a message box every minute.
void TFormMain::TimerRefreshTimer()
{
    if (!connectionOpen())
        return;
    try {
        m_schedule->tick(*TDataModuleMain::instance()->Connection);
    } catch (const qv::data::DatabaseError &e) {
        qWarning("COMANDOS: %s", qPrintable(e.message()));
    }
}

void TFormMain::runScheduled(const QString &nombre)
{
    // Only a command this user may run from the ribbon runs from the schedule.
    const QAction *a = action(nombre);
    // The property check keeps a schedule entry from starting a built-in action; the enabled state
    // carries the group's rights set by ApplyRights.
    if (!a || !a->property("qvUserCommand").toBool() || !a->isEnabled())
        return;
    TDataModuleMain::instance()->dxBarLargeButtonScriptClick(nombre, a->text());
}

void TFormMain::TimerProgressBarTimer()
{
    QCoreApplication::processEvents();
    // Tag 1 comes from busyIndicatorEnded. It is reset here so that the timer is ready for the
    // next use.
    if (TimerProgressBar->property("Tag").toInt() != 0) {
        TimerProgressBar->setProperty("Tag", 0);
        TimerProgressBar->stop();
    }
}
