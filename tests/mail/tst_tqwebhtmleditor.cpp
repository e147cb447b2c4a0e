/*
 * Checks the HTML editor widget, which controls a web page by sending it scripts and receives
 * messages back. Calls made before the page has started are queued, and starting it runs them in
 * order, so several tests inspect the queue without starting the page at all. Synchronous reads
 * wait in a nested event loop, and the last tests cover what can happen during that wait: a second
 * read, a time-out or the destruction of the editor. Each editor belongs to a parent widget held
 * by the test class.
 */
#include "mail/tqwebhtmleditor.h"
#include "webenginetest.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineView>

#include <memory>

class tst_TQWebHtmlEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_parent;

    // The parent owns the editor, so the returned pointer is valid only until m_parent is reset,
    // by cleanup or by another call to this method.
    TQWebHtmlEditor *newEditor()
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(640, 480);
        auto *editor = new TQWebHtmlEditor(m_parent.get());
        editor->resize(600, 400);
        m_parent->show();
        return editor;
    }

    // The spy exists before Initialize, so the signal cannot be missed.
    static void startAndWait(TQWebHtmlEditor *editor)
    {
        QSignalSpy ready(editor, &TQWebHtmlEditor::OnReady);
        editor->Initialize();
        QVERIFY(ready.wait(60000));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_parent.reset(); }

    // The quoted text must be a complete script literal in plain ASCII, so that no character can
    // end it early or be altered on the way.
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c") << QStringLiteral("\"a\\\"b\\\\c\"");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\\u000d\\u000ab\"");
        QTest::newRow("accents") << QStringLiteral("ñá") << QStringLiteral("\"\\u00f1\\u00e1\"");
        // U+1F600 does not fit in 16 bits, so it is written as its surrogate pair, d83d and de00.
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600") << QStringLiteral("\"\\ud83d\\ude00\"");
        // Older JavaScript engines treat U+2028 as a line end, which would break an unescaped
        // literal.
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("\"a\\u2028b\"");
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(TQWebHtmlEditor::QuoteScriptText(text), quoted);
    }

    void initializeWithoutParentIsRefused()
    {
        TQWebHtmlEditor editor;
        try {
            editor.Initialize();
            QFAIL("no error");
        } catch (const TQWebHtmlEditorError &e) {
            QCOMPARE(e.message(), QStringLiteral("TQWebHtmlEditor.Initialize: asigne Parent antes de inicializar el editor."));
        }
        // The refused call must leave the editor as not started.
        QVERIFY(!editor.Ready());
    }

    void clampsAndEmptyCalls()
    {
        TQWebHtmlEditor *editor = newEditor();
        // Size 0 leaves no script, so the seven calls here give six entries. Heading 9 is limited
        // to h6 and -3 to h1, while an increase of 0 counts as 1.
        editor->SetFontSize(0);
        editor->SetHeading(9);
        editor->SetHeading(-3);
        editor->IncreaseFontSize(0);
        editor->DecreaseFontSize(3);
        editor->ExecCommand(QStringLiteral("bold"));
        editor->SetTextColor(QColor(10, 171, 255));
        QCOMPARE(editor->PendingScripts(),
                 QStringList({QStringLiteral("qSetBlockFormat(\"h6\");"), QStringLiteral("qSetBlockFormat(\"h1\");"),
                              QStringLiteral("qChangeFontSize(1);"), QStringLiteral("qChangeFontSize(-3);"),
                              QStringLiteral("qCommand(\"bold\",null);"), QStringLiteral("qSetTextColor(\"#0AABFF\");")}));
        // Zoom is kept between 25 and 500: 10 gives 25 and 800 gives 500.
        editor->SetZoom(10);
        QCOMPARE(editor->Zoom(), 25);
        editor->SetZoom(800);
        QCOMPARE(editor->Zoom(), 500);
    }

    void imageAddresses_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("address");
        QTest::newRow("https passes") << QStringLiteral("https://ejemplo.es/a.png") << QStringLiteral("https://ejemplo.es/a.png");
        QTest::newRow("data passes") << QStringLiteral("data:image/png;base64,AAAA") << QStringLiteral("data:image/png;base64,AAAA");
        // Web and data addresses pass unchanged. A local path gains the file scheme and forward
        // slashes, and its space is left as it is.
        QTest::newRow("file") << QStringLiteral("/tmp/fotos/logo nuevo.png") << QStringLiteral("file:///tmp/fotos/logo nuevo.png");
        QTest::newRow("backslashes") << QStringLiteral("/tmp\\fotos\\logo.png") << QStringLiteral("file:///tmp/fotos/logo.png");
    }

    void imageAddresses()
    {
        QFETCH(QString, given);
        QFETCH(QString, address);
        QCOMPARE(TQWebHtmlEditor::ImageAddress(given), address);
    }

    void queuedScriptsRunInOrderBeforeTheFirstState()
    {
        TQWebHtmlEditor *editor = newEditor();
        QList<TQWebEditorState> states;
        connect(editor, &TQWebHtmlEditor::OnStateChanged, this,
                [&](TQWebHtmlEditor *, const TQWebEditorState &state) { states << state; });
        // The order matters: the text inserted last must take the size set before it, which gives
        // the span of 30px in the final HTML.
        editor->SetHTML(QStringLiteral("<p>uno</p>"));
        editor->SetFontSize(30);
        editor->InsertText(QStringLiteral("dos"));
        QCOMPARE(editor->PendingScripts().size(), 3);
        startAndWait(editor);
        QVERIFY(editor->PendingScripts().isEmpty());
        // The state arrives as a message from the page, so it is awaited. Its first report must
        // already show size 30 and not a default.
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 10000);
        QCOMPARE(states.first().FontSize, 30);
        QCOMPARE(states.first().FontName, QStringLiteral("Arial"));
        QCOMPARE(states.first().TextColor, QStringLiteral("#111111"));
        QCOMPARE(editor->GetHTMLSync(5000), QStringLiteral("<p>uno</p><span style=\"font-size: 30px;\">dos</span>"));
    }

    // These texts have characters that mean something in a script or in a message, and must come
    // back exactly as they were set.
    void htmlRoundTrip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("quotes and backslashes") << QStringLiteral("<p>\"dobles\" 'simples' C:\\ruta\\a.txt</p>");
        QTest::newRow("line breaks") << QStringLiteral("<p>uno\ndos</p>");
        QTest::newRow("accents and others") << QStringLiteral("<p>Ñandú acción € \U0001F600 a\u2028b</p>");
    }

    void htmlRoundTrip()
    {
        QFETCH(QString, html);
        TQWebHtmlEditor *editor = newEditor();
        startAndWait(editor);
        editor->SetHTML(html);
        QCOMPARE(editor->GetHTMLSync(5000), html);
    }

    void lineBreaksOfInsertedText()
    {
        TQWebHtmlEditor *editor = newEditor();
        startAndWait(editor);
        editor->Clear();
        // \r\n counts as one break, and so do a lone \r and a lone \n, which gives three <br> for
        // four words.
        editor->InsertText(QStringLiteral("uno\r\ndos\rtres\ncuatro"));
        QCOMPARE(editor->GetHTMLSync(5000), QStringLiteral("uno<br>dos<br>tres<br>cuatro"));
        QString text;
        // GetText returns at once and delivers its result through the callback, so the test polls
        // the variable.
        editor->GetText([&](const QString &t) { text = t; });
        QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("uno\ndos\ntres\ncuatro"), 5000);
    }

    void scriptsInEditedHtmlNeverRun()
    {
        TQWebHtmlEditor *editor = newEditor();
        startAndWait(editor);
        // Neither image exists, so each load fails and would run its onerror handler, which
        // changes the page's title. Both ways of putting HTML in are covered.
        editor->SetHTML(QStringLiteral("<img src=\"no-existe.png\" onerror=\"document.title='ejecutado'\">"));
        editor->InsertHTML(QStringLiteral("<img src=\"otra.png\" onerror=\"document.title='ejecutado'\">"));
        // Leaves time for the image loads to fail; checking at once would prove nothing.
        QTest::qWait(800);
        // Both images are still in the page, so the unchanged title is not due to their having
        // been removed.
        QCOMPARE(editor->GetHTMLSync(5000).count(QStringLiteral("<img")), 2);
        QVERIFY(editor->Browser()->title() != QStringLiteral("ejecutado"));
    }

    void stateMessages()
    {
        TQWebHtmlEditor *editor = newEditor();
        QSignalSpy changed(editor, &TQWebHtmlEditor::OnStateChanged);
        QJsonObject message{{QStringLiteral("type"), QStringLiteral("EDITORSTATE")},
                            {QStringLiteral("bold"), true},
                            {QStringLiteral("italic"), QStringLiteral("TRUE")},
                            {QStringLiteral("underline"), QStringLiteral("yes")},
                            {QStringLiteral("fontSize"), QStringLiteral("abc")},
                            {QStringLiteral("textColor"), QStringLiteral("#FF0000")}};
        // The message is passed in directly, without a running page. The text TRUE counts as true
        // and yes as false, and a size that is not a number becomes 0.
        editor->WebMessageReceived(message);
        QCOMPARE(changed.size(), 1);
        QVERIFY(editor->State().Bold && editor->State().Italic && !editor->State().Underline);
        QCOMPARE(editor->State().FontSize, 0);
        QCOMPARE(editor->State().TextColor, QStringLiteral("#FF0000"));
        // A message of another type must neither emit the signal nor reset the known state.
        editor->WebMessageReceived(QJsonObject{{QStringLiteral("type"), QStringLiteral("otro")}});
        QCOMPARE(changed.size(), 1);
        QVERIFY(editor->State().Bold);
    }

    void secondSyncReadWhileOneWaitsIsRefused()
    {
        TQWebHtmlEditor *editor = newEditor();   // never initialised: the read cannot be answered
        QString refusal;
        // Fires at 50 ms, inside the 400 ms wait of the read below, because that wait keeps
        // processing events. The inner call is refused immediately and the outer one continues to
        // its own time-out.
        QTimer::singleShot(50, this, [&] {
            try {
                editor->GetHTMLSync(100);
            } catch (const TQWebHtmlEditorError &e) {
                refusal = e.message();
            }
        });
        try {
            editor->GetHTMLSync(400);
            QFAIL("no time-out");
        } catch (const TQWebHtmlEditorError &e) {
            QCOMPARE(e.message(), QStringLiteral("Timeout obteniendo el HTML del editor"));
        }
        QCOMPARE(refusal, QStringLiteral("Ya existe una operación GetHTMLSync en curso"));
        // A receiver left behind would make later reads look as if one were still in progress.
        QVERIFY(!editor->HasHTMLReceiver());
    }

    void timeoutClearsTheReceiverAndLaterReadsWork()
    {
        TQWebHtmlEditor *editor = newEditor();
        editor->SetHTML(QStringLiteral("<p>hola</p>"));
        // The page has not been started, so nothing can answer. The time-out ends the wait, but
        // the read's script stays queued.
        QVERIFY_THROWS_EXCEPTION(TQWebHtmlEditorError, editor->GetHTMLSync(50));
        QVERIFY(!editor->HasHTMLReceiver());
        startAndWait(editor);   // the queued read is answered now, with nobody waiting for it
        // This must be answered by its own read and not be upset by the late answer to the
        // abandoned one.
        QCOMPARE(editor->GetHTMLSync(5000), QStringLiteral("<p>hola</p>"));
    }

    void editorDestroyedDuringAWaitEndsTheWait()
    {
        TQWebHtmlEditor *editor = newEditor();
        // Destroys the editor while its own method is still waiting, so after the wait that method
        // can no longer rely on its members.
        QTimer::singleShot(50, this, [&] { m_parent.reset(); });
        try {
            editor->GetHTMLSync(5000);
            QFAIL("no error");
        } catch (const TQWebHtmlEditorError &e) {
            // The time-out message does not contain this word, so the check shows that the
            // destruction ended the wait and not the 5 seconds.
            QVERIFY(e.message().contains(QStringLiteral("cerrado")));
        }
        QVERIFY(!m_parent);
    }
};

QV_WEBENGINE_TEST_MAIN(tst_TQWebHtmlEditor)
#include "tst_tqwebhtmleditor.moc"
