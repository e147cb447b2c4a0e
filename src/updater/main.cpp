/*
 * Shows the updater window and makes the code of its finished() signal the exit code of the
 * process.
 */
#include "platform/i18n/machinenumbers.h"
#include "updater/formmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qv::i18n::keepMachineNumbers();
    QApplication::setApplicationName(QStringLiteral("qUpdater"));
    qupdater::TFormMain form(QCoreApplication::applicationDirPath(), app.arguments().mid(1));
    // Queued, so exit() runs from the event loop, after the emitting function returns.
    QObject::connect(&form, &qupdater::TFormMain::finished, &app, [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
