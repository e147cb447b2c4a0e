/*
 * Checks the browser window's rule for typed addresses, first alone through acceptedAddress() and
 * then in live windows with their address box and buttons. initTestCase() writes a home page
 * titled Inicio and names it in the environment before any window is built. Pages differ by title,
 * so waiting for a title is how the tests know that a load has finished. ScriptedDialogs answers
 * the message boxes and records what was asked, which also lets a test prove that nothing was.
 */
#include "../../mail/webenginetest.h"
#include "support/scripteddialogs.h"
#include "tools/browser/tformwebbrowser.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

class tst_TFormWebBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typedAddresses_data();
    void typedAddresses();
    void homeTypedPagesAndHistory();
    void otherSchemesRefused_data();
    void otherSchemesRefused();
    void localPagesReadNoOtherFile();

private:
    // Writes a tiny page whose title and body are the same text, and returns its path for the test
    // to open.
    QString page(const QString &name, const QString &title);
    // Shared by the tests and removed with the test object, so the home page outlives each window.
    QTemporaryDir m_dir;
};

void tst_TFormWebBrowser::initTestCase()
{
    // Set once here, ahead of the first window, because the tests all expect Inicio as their home
    // page.
    qputenv("QUORVEL_DEPLOY_INI", "/nonexistent/deploy.ini");
    qputenv("QUORVEL_BROWSER_HOME", QUrl::fromLocalFile(page(QStringLiteral("inicio.html"), QStringLiteral("Inicio"))).toEncoded());
}

QString tst_TFormWebBrowser::page(const QString &name, const QString &title)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("<html><head><title>" + title.toUtf8() + "</title></head><body>" + title.toUtf8() + "</body></html>");
    return path;
}

void tst_TFormWebBrowser::typedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    QTest::newRow("http") << "http://127.0.0.1:8080/a" << "http://127.0.0.1:8080/a";
    QTest::newRow("https") << "https://example.org/" << "https://example.org/";
    // A name without a scheme gets http, and no slash is added at the end.
    QTest::newRow("bare host") << "example.org" << "http://example.org";
    QTest::newRow("file URL") << "file:///tmp/a.html" << "file:///tmp/a.html";
    // An absolute path becomes a file URL, so it gives the same result as the row above.
    QTest::newRow("local path") << "/tmp/a.html" << "file:///tmp/a.html";
    QTest::newRow("blanks around") << "  https://example.org/x  " << "https://example.org/x";
    QTest::newRow("capital scheme") << "HTTPS://example.org/" << "https://example.org/";
    // An empty result stands for a refusal, here and in the rows below.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
    QTest::newRow("ftp") << "ftp://example.org/f" << "";
    QTest::newRow("mailto") << "mailto:ana@example.org" << "";
    QTest::newRow("about") << "about:blank" << "";
    // The address inside is an accepted one, but the scheme in front decides.
    QTest::newRow("view-source") << "view-source:http://example.org/" << "";
    QTest::newRow("browser internals") << "chrome://settings" << "";
}

void tst_TFormWebBrowser::typedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    // A refused address has to be an empty QUrl, whose toString() is the empty string of the
    // table.
    QCOMPARE(TFormWebBrowser::acceptedAddress(typed).toString(), accepted);
}

void tst_TFormWebBrowser::homeTypedPagesAndHistory()
{
    qv::test::ScriptedDialogs dialogs;
    TFormWebBrowser browser;
    // The window lives on the stack, so closing it must not delete it.
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(browser.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(browser.HTML->page()->profile()->isOffTheRecord());
    browser.show();
    // The home page loads without any navigation by the test.
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Inicio"), 20000);

    const QString second = page(QStringLiteral("segunda.html"), QStringLiteral("Segunda"));
    browser.cxAddress->setText(second);
    // Setting the text does not navigate; the Return key does.
    QTest::keyClick(browser.cxAddress, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Segunda"), 20000);
    // After the load the box shows the page's file URL in place of the bare path that was typed.
    QCOMPARE(browser.cxAddress->text(), QUrl::fromLocalFile(second).toDisplayString());

    // The history is now Inicio, Segunda: back gives the first, forward the second, and the home
    // button loads Inicio again.
    browser.ButtonAtras->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Inicio"), 20000);
    browser.ButtonAdelante->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Segunda"), 20000);
    browser.ButtonInicio->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Inicio"), 20000);
    QVERIFY(dialogs.asked().isEmpty());
}

void tst_TFormWebBrowser::otherSchemesRefused_data()
{
    QTest::addColumn<QString>("typed");
    // Either address would turn the title into "hecho" if it were run or shown, and the test looks
    // for that.
    QTest::newRow("javascript") << "javascript:document.title='hecho'";
    QTest::newRow("data") << "data:text/html,<title>hecho</title>";
}

void tst_TFormWebBrowser::otherSchemesRefused()
{
    QFETCH(QString, typed);
    qv::test::ScriptedDialogs dialogs;
    TFormWebBrowser browser;
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    browser.show();
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Inicio"), 20000);
    // Queued before the key press, because the message box opens and has to be answered while
    // keyClick() is still running.
    dialogs.answerMessage(QMessageBox::Ok);
    browser.cxAddress->setText(typed);
    QTest::keyClick(browser.cxAddress, Qt::Key_Return);
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("Solo se abren direcciones web")));
    // Leaves time for a load that should not happen; checked at once, the title would still be
    // Inicio in any case.
    QTest::qWait(500);
    QCOMPARE(browser.HTML->title(), QStringLiteral("Inicio"));
}

// A local page typed in the box is shown, and its script reads no other file of the machine.
void tst_TFormWebBrowser::localPagesReadNoOtherFile()
{
    qv::test::ScriptedDialogs dialogs;
    const QString reading = writeFileReadingPage(m_dir.path(), QStringLiteral("lectora.html"), QStringLiteral("Lectora"));
    QVERIFY(!reading.isEmpty());
    TFormWebBrowser browser;
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    browser.show();
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Inicio"), 20000);
    // Goes past the address box, so the result tells directly whether the address was accepted.
    QVERIFY(browser.navigateTo(reading));
    QTRY_COMPARE_WITH_TIMEOUT(browser.HTML->title(), QStringLiteral("Lectora"), 20000);
    QVERIFY(dialogs.asked().isEmpty());
}

QV_WEBENGINE_TEST_MAIN(tst_TFormWebBrowser)
#include "tst_tformwebbrowser.moc"
