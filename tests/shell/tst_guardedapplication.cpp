/*
 * Throws a database error from a timer's slot and checks that its text reaches the reportError
 * hook, prefixed, while a later timer still fires. The program has its own main because the test
 * needs a GuardedApplication in place of the usual QApplication.
 */
#include "shell/guardedapplication.h"

#include "platform/data/databaseerror.h"

#include <QTest>
#include <QTimer>

// An error raised in a slot run by the event loop is reported and the loop keeps turning.
class tst_GuardedApplication : public QObject
{
    Q_OBJECT

private slots:
    void errorInSlotIsReportedAndLoopGoesOn();
};

void tst_GuardedApplication::errorInSlotIsReportedAndLoopGoesOn()
{
    QStringList reported;
    qv::shell::GuardedApplication::reportError() = [&](const QString &text) { reported << text; };
    QTimer failing;
    failing.setSingleShot(true);
    connect(&failing, &QTimer::timeout, this, [] { throw qv::data::DatabaseError(QStringLiteral("conexión perdida")); });
    bool after = false;
    failing.start(0);
    QTimer::singleShot(50, this, [&] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(reported, QStringList{QStringLiteral("Error de la base de datos: conexión perdida")});
    // The hook outlives this method and captures a local list by reference, so it is emptied
    // before that list goes.
    qv::shell::GuardedApplication::reportError() = {};
}

int main(int argc, char *argv[])
{
    // Must precede the application object, which picks its platform while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::shell::GuardedApplication app(argc, argv);
    tst_GuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_guardedapplication.moc"
