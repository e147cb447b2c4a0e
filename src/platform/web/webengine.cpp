#include "platform/web/webengine.h"

#include <QCoreApplication>

#include <unistd.h>

namespace qv::web {

void prepareEngine()
{
    // The mail composer's browser shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Read by the engine when it starts; its own helper processes are told by the engine itself.
    if (::getuid() == 0 || ::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace qv::web
