#include "core/localizer.h"
#include "shell/guardedapplication.h"
#include "shell/startup.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"
#include "platform/ui/readonlywait.h"
#include "platform/web/webengine.h"
#include "tools/agenda/tformscheduler.h"
#include "tools/windowclasses.h"
#include "tools/assistant/tformqaichat.h"
#include "tools/tethering/tformtethering.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    qv::web::prepareEngine();
    qv::shell::GuardedApplication app(argc, argv);
    // Spanish dates and numbers from the first window on (the login), whatever the system's
    // locale; the configured interface language replaces it once it is read.
    qv::core::applyInterfaceLocale(QStringLiteral("Español"));
    qv::ui::installReadOnlyWait();
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    qv::agenda::registerWindowClasses();
    qv::tools::registerWindowClasses();
    qv::assistant::registerWindowClasses();
    qv::tethering::registerWindowClasses();
    qv::shell::Startup::afterLogin() = [] {
        qv::agenda::createStartupScheduler();
        qv::tools::showStartupNotes();
        qv::tethering::installEntryPoint();
        qv::assistant::reopenAtStart();
    };
    return qv::shell::Startup::run();
}
