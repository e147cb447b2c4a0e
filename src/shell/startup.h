#pragma once

#include "core/datamodulemain.h"
#include "shell/formmain.h"

#include <functional>
#include <memory>

namespace qv::shell {

// The program's entry order: splash, data module, main window with its connection work, then
// the main window configured, enabled and shown, and the login when the account has users.
class Startup
{
public:
    struct Outcome
    {
        std::unique_ptr<TDataModuleMain> dataModule;
        std::unique_ptr<TFormMain> formMain; // shown; null when the start failed
        QString error;                       // why the start failed
        bool leftAtLogin = false;            // the user chose to leave at the login: no failure
    };

    // Starts in `startFolder` (the folder whose cfg.ini is read) and returns with the main
    // window shown, or with the reason it could not be. The reason has been shown to the user.
    static Outcome start(const QString &startFolder);

    // Shows the main window, then asks for the login when the account has users and applies the
    // group's rights; false when the user chose to leave at the login. DatabaseError reaches the caller.
    static bool showAndLogin(TDataModuleMain &dm, TFormMain &formMain);

    // The whole program: start, then the message loop; the process exit code. With
    // QUORVEL_GRAB_WINDOW set to a file name, the program writes what the screen shows of its main
    // window there as PNG and ends: a check of a real start on a display.
    static int run();
    // Writes the main window as the screen shows it to `file` a moment after now, then ends the
    // message loop (exit code 1 when the file cannot be written).
    static void grabAndQuit(TFormMain &formMain, const QString &file);

    // Run once the user is logged in, before the message loop: the parts that live for the whole
    // run hidden (the agenda's reminders) register here.
    static std::function<void()> &afterLogin();
};

} // namespace qv::shell
