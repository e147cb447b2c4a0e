#include "shell/startup.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"
#include "tools/agenda/tformscheduler.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    qv::agenda::registerWindowClasses();
    qv::shell::Startup::afterLogin() = qv::agenda::createStartupScheduler;
    return qv::shell::Startup::run();
}
