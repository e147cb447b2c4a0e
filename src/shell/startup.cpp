#include "shell/startup.h"

#include "shell/formsplash.h"
#include "shell/userlogin.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ribbon.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace qv::shell {

bool Startup::showAndLogin(TDataModuleMain &dm, TFormMain &formMain)
{
    // Whatever is attached to the process, an account with users logs in: a tracer is no
    // credential (any local user can attach one).
    UserLogin login(dm);
    const bool asksLogin = login.hasUsers();
    // Nothing of the ribbon is offered before the user is known.
    formMain.dxRibbon1->setPagesShown(!asksLogin);
    dm.SetMainConfig(&formMain, true);
    formMain.setEnabled(true);
    formMain.show();
    formMain.repaint();
    if (!asksLogin)
        return true;
    if (!login.run(&formMain))
        return false;
    formMain.ApplyRights(*dm.QueryUsuario);
    formMain.dxRibbon1->setPagesShown(true);
    return true;
}

Startup::Outcome Startup::start(const QString &startFolder)
{
    Outcome outcome;
    auto splash = std::make_unique<TFormSplash>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    QApplication::setApplicationName(QStringLiteral("Quorvel Cloud"));
    // The help command opens this file of the data folder.
    qApp->setProperty("helpFile", QStringLiteral("Ayuda.pdf"));

    outcome.dataModule = std::make_unique<TDataModuleMain>();
    auto formMain = std::make_unique<TFormMain>();
    bool reported = false;
    const bool connected = formMain->FormCreate(startFolder, &outcome.error, &reported);
    splash.reset();
    if (!connected) {
        // Said on the terminal first, so a start without anyone at the screen still tells why.
        std::fprintf(stderr, "Quorvel no puede arrancar: %s\n", qPrintable(outcome.error));
        if (!reported)
            qv::ui::Dialogs::error(nullptr, QStringLiteral("Quorvel Cloud"), outcome.error);
        return outcome;
    }
    try {
        if (!showAndLogin(*outcome.dataModule, *formMain)) {
            outcome.leftAtLogin = true;
            return outcome;
        }
    } catch (const qv::data::DatabaseError &e) {
        outcome.error = e.message();
        qv::ui::Dialogs::error(formMain.get(), QStringLiteral("Quorvel Cloud"), outcome.error);
        return outcome;
    }
    outcome.formMain = std::move(formMain);
    if (afterLogin())
        afterLogin()();
    return outcome;
}

std::function<void()> &Startup::afterLogin()
{
    static std::function<void()> hook;
    return hook;
}

void Startup::grabAndQuit(TFormMain &formMain, const QString &file)
{
    // A second for the window system to map and paint the window; then what the screen shows.
    QTimer::singleShot(1000, &formMain, [&formMain, file] {
        QPixmap shot;
        if (QScreen *screen = formMain.screen())
            shot = screen->grabWindow(formMain.winId());
        if (shot.isNull())
            shot = formMain.grab();
        const bool saved = shot.save(file, "PNG");
        if (!saved)
            std::fprintf(stderr, "Quorvel: no se pudo escribir %s\n", qPrintable(file));
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

int Startup::run()
{
    Outcome outcome = start(QDir::currentPath());
    if (!outcome.formMain)
        return outcome.leftAtLogin ? 0 : 1;
    const QString grab = qEnvironmentVariable("QUORVEL_GRAB_WINDOW");
    if (!grab.isEmpty())
        grabAndQuit(*outcome.formMain, grab);
    return QApplication::exec();
}

} // namespace qv::shell
