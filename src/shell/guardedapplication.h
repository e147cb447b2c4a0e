#pragma once

#include <QApplication>

#include <functional>

namespace qv::shell {

// The program's application object. An error raised while an event is handled (a database that
// fails inside a timer's slot, a save, a click) must never cross Qt's event loop: it is caught
// here, reported, and the program keeps running.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the text of a caught error; a modal message box by default.
    static std::function<void(const QString &)> &reportError();
};

} // namespace qv::shell
