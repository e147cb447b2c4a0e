/*
 * Brings the program up in a fixed order and reports how far it got through Outcome. start() fills
 * formMain only after connection and login have both succeeded, and run() relies on that to choose
 * between the message loop and an exit code.
 */
#include "core/startup.h"

#include "core/formsplash.h"
#include "core/userlogin.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace qv::core {

Startup::Outcome Startup::start(const QString &startFolder)
{
    Outcome outcome;
    auto splash = std::make_unique<TFormSplash>();
    // The loop is not running yet, so painting is forced here; otherwise the splash could stay
    // blank while FormCreate() works.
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
    // Closed before any error dialog or the main window appears, so it cannot cover them.
    splash.reset();
    if (!connected) {
        // Said on the terminal first, so a start without anyone at the screen still tells why.
        std::fprintf(stderr, "Quorvel no puede arrancar: %s\n", qPrintable(outcome.error));
        if (!reported)
            qv::ui::Dialogs::error(nullptr, QStringLiteral("Quorvel Cloud"), outcome.error);
        return outcome;
    }
    outcome.dataModule->SetMainConfig(formMain.get(), true);
    formMain->setEnabled(true);
    formMain->show();
    formMain->repaint();
    try {
        // False means the user left: error stays empty, and the window is destroyed on return
        // because it was never moved into the outcome.
        if (!qv::core::UserLogin(*outcome.dataModule).run(formMain.get())) {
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

// Returns a reference to a single slot, so assigning a function replaces the previous one. Being a
// local static, it exists as soon as anyone asks for it.
std::function<void()> &Startup::afterLogin()
{
    static std::function<void()> hook;
    return hook;
}

int Startup::run()
{
    Outcome outcome = start(QDir::currentPath());
    // Leaving at the login exits with 0, a failed start with 1. The outcome stays in scope during
    // exec(), which keeps window and data module alive.
    if (!outcome.formMain)
        return outcome.leftAtLogin ? 0 : 1;
    return QApplication::exec();
}

} // namespace qv::core
