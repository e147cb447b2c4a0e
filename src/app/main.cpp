#include "core/datamodulemain.h"
#include "core/formmain.h"
#include "core/windowclasses.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    qv::core::registerWindowClasses();
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
    TDataModuleMain dataModule;
    TFormMain formMain;
    formMain.show();
    return app.exec();
}
