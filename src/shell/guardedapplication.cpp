/*
 * Catches exceptions that escape an event handler, so that the event loop goes on after a failure.
 * notify wraps each delivery and passes the error's text to report, which logs it and then calls
 * the hook from reportError or, if none is set, shows an error box.
 */
#include "shell/guardedapplication.h"

#include "platform/data/databaseerror.h"
#include "platform/ui/dialogs.h"

#include <exception>

namespace qv::shell {

namespace {

// True while an error is being shown. The box runs its own event loop, so notify can land in
// report again before the first call returns.
bool s_reporting = false;

void report(const QString &text)
{
    qWarning("Quorvel: %s", qPrintable(text));
    // A second error while the first is on screen is only logged: never a cascade of boxes.
    if (s_reporting)
        return;
    s_reporting = true;
    if (GuardedApplication::reportError())
        GuardedApplication::reportError()(text);
    else
        qv::ui::Dialogs::error(QApplication::activeWindow(), QStringLiteral("Quorvel Cloud"), text);
    s_reporting = false;
}

} // namespace

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const qv::data::DatabaseError &e) {
        report(QStringLiteral("Error de la base de datos: ") + e.message());
    } catch (const std::exception &e) {
        report(QStringLiteral("Error inesperado: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Error inesperado."));
    }
    // The event counts as not handled when its handler threw.
    return false;
}

std::function<void(const QString &)> &GuardedApplication::reportError()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace qv::shell
