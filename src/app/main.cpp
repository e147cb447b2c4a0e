#include "shell/startup.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    return qv::shell::Startup::run();
}
