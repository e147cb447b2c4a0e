#pragma once

#include <QApplication>
#include <QTest>

// QtWebEngine in the tests: offscreen, as root, with the browser flags every test browser uses,
// and nothing kept between runs (the editor's profile is off the record).
inline void prepareWebEngine()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
            "--disable-component-update --disable-sync --disable-dev-shm-usage");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

#define QV_WEBENGINE_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        prepareWebEngine();                                                                                            \
        QApplication app(argc, argv);                                                                                  \
        app.setOrganizationName(QStringLiteral("QuorvelTest"));                                                        \
        app.setApplicationName(QStringLiteral("tst_mail"));                                                            \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
