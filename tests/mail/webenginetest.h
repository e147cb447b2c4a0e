#pragma once

#include <QApplication>
#include <QFile>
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

// Writes "secreto" to secret.txt in `folder` and beside it `name`, a local page whose script
// tries to read secret.txt and puts what it read in the title ("leido:secreto", or "bloqueado").
// The page's own title, `title`, comes after the script, so the title is `title` only when no
// script ran: a brief title before the script cannot pass a test. The page's path; empty when
// a file could not be written.
inline QString writeFileReadingPage(const QString &folder, const QString &name, const QString &title)
{
    QFile secret(folder + QStringLiteral("/secret.txt"));
    if (!secret.open(QIODevice::WriteOnly) || secret.write("secreto") != 7)
        return {};
    const QByteArray page = "<html><head><meta charset=\"utf-8\"></head><body><script>var r = new XMLHttpRequest();"
                            "try { r.open('GET', 'secret.txt', false); r.send(); document.title = 'leido:' + r.responseText; }"
                            "catch (e) { document.title = 'bloqueado'; }</script><title>" + title.toHtmlEscaped().toUtf8()
                            + "</title></body></html>";
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
        return {};
    return file.fileName();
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
