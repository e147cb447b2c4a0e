#include "core/datamodulemain.h"
#include "core/formmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    TDataModuleMain dataModule;
    TFormMain formMain;
    formMain.show();
    return app.exec();
}
