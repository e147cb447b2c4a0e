#pragma once

#include "core/datamodulemain.h"
#include "core/formmain.h"

#include <functional>
#include <memory>

namespace qv::core {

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

    // The whole program: start, then the message loop; the process exit code.
    static int run();

    // Run once the user is logged in, before the message loop: the parts that live for the whole
    // run hidden (the agenda's reminders) register here.
    static std::function<void()> &afterLogin();
};

} // namespace qv::core
