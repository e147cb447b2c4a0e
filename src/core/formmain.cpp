/*
 * Builds the main window and carries the program from an unconnected data module to a configured
 * one. The constructor only lays out the widgets and prepares a timer; FormCreate then does the
 * work that can fail, through connectAndConfigure, and turns database errors into a reason text.
 * The first show starts the timer, whose single tick runs the update check. The data module is the
 * shared state: start-up writes its paths, account and version, and later steps read them from
 * there.
 */
#include "core/formmain.h"

#include "core/datamodulemain.h"
#include "core/formacercade.h"
#include "core/startupconfig.h"
#include "core/startupconnection.h"
#include "core/startupwork.h"
#include "core/updatecheck.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    // The window can be built without a data module; it then has a default title and an empty
    // version panel.
    const TDataModuleMain *dm = TDataModuleMain::instance();
    setWindowTitle(dm ? dm->sSoftware : QStringLiteral("Quorvel Cloud"));
    resize(1200, 800);
    static const int widths[4] = {300, 350, 100, 100};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        // Stretch 1 gives the first panel the spare width, while the others have stretch 0.
        statusBar()->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }
    if (dm)
        m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("ImageFondo"));
    m_background->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the label's size without keeping its proportions.
    m_background->setScaledContents(true);
    setCentralWidget(m_background);

    TimerAlert = new QTimer(this);
    TimerAlert->setObjectName(QStringLiteral("TimerAlert"));
    TimerAlert->setInterval(30000);
    connect(TimerAlert, &QTimer::timeout, this, &TFormMain::TimerAlertTimer);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Together with m_shown this keeps a later show from starting the timer again.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    TimerAlert->start();
}

void TFormMain::TimerAlertTimer()
{
    // Once per run.
    TimerAlert->stop();
    TDataModuleMain *dm = TDataModuleMain::instance();
    if (!dm)
        return;
    TUpdateCheck::Setup setup;
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.programFile = QCoreApplication::applicationFilePath();
    setup.version = dm->sVersion;
    setup.productName = dm->sSoftware;
    setup.parent = this;
    setup.showNotice = [dm](const QString &caption, const QString &text) { dm->ShowVersionNotice(caption, text); };
    // A statement is the ping: a dropped connection is opened again on the way.
    setup.pingDatabase = [dm] {
        // A database failure is swallowed here, so the ping cannot break off the update check.
        try {
            if (dm->Connection)
                dm->Connection->selectValue(QStringLiteral("SELECT 1"));
        } catch (const qv::data::DatabaseError &) {
        }
    };
    TUpdateCheck(setup).run();
}

void TFormMain::ChangeStyle(const QString &sEstilo)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    // The configuration is read just when sEstilo is empty and a data module exists; otherwise
    // sEstilo is used as given.
    const QString identifier =
        sEstilo.isEmpty() && dm ? dm->ConfigValue(QStringLiteral("Apariencia")).toString() : sEstilo;
    std::optional<qv::core::ThemeStyle> style = qv::core::ThemeStyle::fromIdentifier(identifier);
    if (!style)
        return;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app)
        style->apply(*app, style->styleSheetFile(dm ? dm->sPath : QString()));
    // Moved last, because applying the style above still needs it. The style is remembered even
    // when there is no QApplication to apply it to.
    m_style = std::move(style);
}

bool TFormMain::SetBackgroundPicture(const QByteArray &jpeg)
{
    QPixmap picture;
    // The picture is decoded into a local first, so a failure leaves the label untouched.
    if (!picture.loadFromData(jpeg, "JPEG"))
        return false;
    m_background->setPixmap(picture);
    return true;
}

void TFormMain::ShowAbout()
{
    TFormAcercaDe box(this);
    qv::ui::Dialogs::instance().exec(&box);
}

// Needs an existing data module with a Connection, as neither is tested. Database errors thrown at
// any step below end up in *error with a false result; exceptions of other types pass through to
// the caller.
bool TFormMain::FormCreate(const QString &startFolder, QString *error, bool *reported)
{
    *reported = false;
    TDataModuleMain *dm = TDataModuleMain::instance();
    dm->Connection->close();
    dm->sSoftware = QStringLiteral("Quorvel Cloud");
    dm->sVersion = QStringLiteral("2026.1");
    setEnabled(false);
    // Written again because the constructor filled this panel before the name and version were set
    // here.
    m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    try {
        return connectAndConfigure(startFolder, error, reported);
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
}

bool TFormMain::connectAndConfigure(const QString &startFolder, QString *error, bool *reported)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    qv::core::StartupConfig config(startFolder, qv::core::ConnectionDeployment::load());
    if (!config.load(error))
        return false;
    // The folder and first-run flag are set before connecting, so they stay set even when the
    // connection fails.
    dm->sPath = config.dataFolder();
    dm->bFirstTime = config.firstTime();
    m_debugConsole = config.debug();

    qv::core::StartupConnection connection(config, [dm](const qv::data::ConnectionParams &p, QString *e) {
        return dm->OpenConnection(p, e);
    });
    const qv::core::StartupConnection::Result result = connection.open(this);
    if (!result.connected) {
        *error = result.error;
        *reported = result.reported;
        return false;
    }
    // Must come before sWLUser is set below, which is read back from this panel.
    m_panels[2]->setText(result.account.user);

    // Opened before the company name and NIF are read from the configuration for panel 1.
    dm->OpenConfiguration();
    dm->sWLUser = m_panels[2]->text();
    dm->sWLPass = result.account.password;
    QString containerError;
    // A failure here is shown to the user but does not stop the start-up.
    if (!dm->CreateAccountContainer(&containerError))
        dm->qShowMessage(containerError);
    m_panels[1]->setText(dm->ConfigValue(QStringLiteral("Nombre")).toString() + QStringLiteral("   ")
                         + dm->ConfigValue(QStringLiteral("NIF")).toString());
    qv::core::StartupWork(*dm, *this, config).run();
    // A connection can succeed with a warning; it is shown after the start-up work and does not
    // change the result.
    if (!result.warning.isEmpty())
        dm->qShowMessage(result.warning);
    return true;
}
