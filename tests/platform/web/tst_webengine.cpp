#include "platform/web/safewebpage.h"
#include "platform/web/webengine.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

const char *const kShowPage = "--mostrar-pagina";

// The child: started as the program starts, it shows a page in a view and answers 0 once the page
// has loaded; it prints whether the engine's sandbox was left off.
int showPage(int argc, char *argv[])
{
    qv::web::prepareEngine();
    QApplication app(argc, argv);
    QWebEngineView *view = qv::web::newSafeWebView(nullptr, QStringLiteral("VistaPrueba"));
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, &app, [&loaded, &app](bool ok) {
        loaded = ok;
        app.quit();
    });
    QTimer::singleShot(90000, &app, &QApplication::quit);
    view->setHtml(QStringLiteral("<html><head><title>Prueba</title></head><body>Hola</body></html>"));
    view->show();
    app.exec();
    delete view;
    std::puts(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ? "sin sandbox" : "con sandbox");
    return loaded ? 0 : 2;
}

} // namespace

class tst_WebEngine : public QObject
{
    Q_OBJECT
private slots:
    // The engine ends the whole process when it cannot start (root without the switches the
    // tests set for every other browser): the view is opened in a child with none of them.
    void viewOpensWithoutTheTestsSwitches()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kShowPage)});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray said = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, said.constData());
        // Only root goes without the sandbox.
        const bool root = ::getuid() == 0 || ::geteuid() == 0;
        QCOMPARE(child.readAllStandardOutput().trimmed(), root ? QByteArray("sin sandbox") : QByteArray("con sandbox"));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kShowPage) == 0)
        return showPage(argc, argv);
    QCoreApplication app(argc, argv);
    tst_WebEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webengine.moc"
