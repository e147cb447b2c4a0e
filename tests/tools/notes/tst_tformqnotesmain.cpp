/*
 * Checks the notes window: the RTF it writes, the questions it asks before changes are lost, its
 * status bars, and when it opens at startup. Each test makes a FormsFixture first and then the
 * dialogs and the window. ScriptedDialogs takes its answers in advance, so a test queues them,
 * triggers the action and afterwards looks at what was asked and what is still pending. The saved
 * format is judged by an outside program, unrtf, and not by the window's own reader.
 */
#include "forms/base/formstestkit.h"
#include "support/scripteddialogs.h"
#include "core/classregistry.h"
#include "tools/notes/tformqnotesmain.h"
#include "tools/windowclasses.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <unistd.h>

using qv::test::FormsFixture;
using qv::test::ScriptedDialogs;

class tst_TFormQNotesMain : public QObject
{
    Q_OBJECT
private slots:
    void unrtfReadsWhatWeSave_data();
    void unrtfReadsWhatWeSave();
    void failedSaveKeepsTheOldNotes_data();
    void failedSaveKeepsTheOldNotes();
    void saveQuestionsKeepTheirWording_data();
    void saveQuestionsKeepTheirWording();
    void cancelledSaveDialogKeepsTheWindowOpen();
    void fileDialogsStartInTheUsersDocuments();
    void modifiedMarkerOnBothStatusBars();
    void startupOpensOnlyNotesWithText_data();
    void startupOpensOnlyNotesWithText();
    void registeredClassOpensTheNotesFile();
};

using Runs = QList<std::pair<QString, QString>>;

namespace {

// Gives the bytes as hexadecimal, so a comparison is exact and a difference can be printed. A file
// that cannot be opened gives an empty string.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A failure marks the test as failed but returns only from this helper, not from the test that
    // called it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The editor's text typed as the user would, in runs of the given styles.
void typeRuns(QTextEdit *editor, const Runs &runs)
{
    // A cursor of its own on the editor's document: the text is added at the end and the user's
    // cursor is not used.
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    for (const auto &[text, style] : runs) {
        QTextCharFormat format;
        // Weight and slant are set for plain runs too, so no run takes over the style of the one
        // before.
        format.setFontWeight(style.contains(QLatin1Char('b')) ? QFont::Bold : QFont::Normal);
        format.setFontItalic(style.contains(QLatin1Char('i')));
        cursor.insertText(text, format);
    }
}

// What a reader of our own making does not decide: unrtf's HTML, read back into a document.
QTextDocument *unrtfHtml(const QString &file, QObject *parent)
{
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), file});
    // Null covers a program that did not start, ran beyond ten seconds or reported an error; the
    // exit code is looked at only after it has finished.
    if (!unrtf.waitForFinished(10000) || unrtf.exitCode() != 0)
        return nullptr;
    auto *document = new QTextDocument(parent);
    document->setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    return document;
}

// The style ("b", "i", "bi" or "") unrtf gives the first character of `text`.
QString styleOf(QTextDocument *document, const QString &text)
{
    // Finds the first occurrence, so the text of a run should not appear earlier in the note.
    const QTextCursor found = document->find(text);
    // A word that is no possible style, so lost text is told apart from plain text, whose style is
    // empty.
    if (found.isNull())
        return QStringLiteral("<missing>");
    QTextCursor at(document);
    // charFormat() describes the character before the cursor, so the position has to be one past
    // the start to read the first character found.
    at.setPosition(found.selectionStart() + 1);
    const QTextCharFormat format = at.charFormat();
    QString style;
    if (format.fontWeight() >= QFont::Bold)
        style += QLatin1Char('b');
    if (format.fontItalic())
        style += QLatin1Char('i');
    return style;
}

} // namespace

void tst_TFormQNotesMain::unrtfReadsWhatWeSave_data()
{
    QTest::addColumn<Runs>("runs");
    QTest::newRow("plain and bold") << Runs{{QStringLiteral("Llamar a "), QString()}, {QStringLiteral("Pérez"), QStringLiteral("b")}};
    QTest::newRow("italic accents") << Runs{{QStringLiteral("Revisión "), QString()}, {QStringLiteral("añadida según acuerdo"), QStringLiteral("i")}};
    // The euro sign is not in Latin-1, and the plain run at the end shows that bold and italic
    // stop where they should.
    QTest::newRow("euro bold italic") << Runs{{QStringLiteral("Total "), QString()}, {QStringLiteral("1.250,00 €"), QStringLiteral("bi")}, {QStringLiteral(" pagado"), QString()}};
    QTest::newRow("capitals and ñ") << Runs{{QStringLiteral("ÁRBOL ÑANDÚ ü ç"), QStringLiteral("b")}};
}

void tst_TFormQNotesMain::unrtfReadsWhatWeSave()
{
    QFETCH(Runs, runs);
    // A missing unrtf fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        QFAIL("unrtf is not installed (scripts/deps/tools.test.apt)");
    FormsFixture f(QStringLiteral("sqlite"));
    ScriptedDialogs dialogs;
    const QString path = TFormQNotesMain::notesFile();
    // The new window has no file name yet, so SaveFile(false) asks for one and gets this path.
    dialogs.answerFile(path);
    QPointer<TFormQNotesMain> notes = new TFormQNotesMain;
    typeRuns(notes->Editor(), runs);
    QVERIFY(notes->SaveFile(false));
    QCOMPARE(notes->FileName(), path);
    QVERIFY(!notes->Editor()->document()->isModified());
    // The window is gone before the file is read, so the checks below rest on what reached the
    // disk.
    delete notes;

    // Parent of the document that is read back; it deletes the document on every way out of the
    // test.
    QObject owner;
    QTextDocument *read = unrtfHtml(path, &owner);
    QVERIFY(read);
    QString expected;
    for (const auto &run : runs)
        expected += run.first;
    // The ends are trimmed on both sides, since blanks there need not survive the way through
    // HTML.
    QCOMPARE(read->toPlainText().trimmed(), expected.trimmed());
    for (const auto &[text, style] : runs)
        QCOMPARE(styleOf(read, text.trimmed()), style);
}

void tst_TFormQNotesMain::failedSaveKeepsTheOldNotes_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only folder") << QStringLiteral("folder");
    QTest::newRow("file replaced by a directory") << QStringLiteral("directory");
}

void tst_TFormQNotesMain::failedSaveKeepsTheOldNotes()
{
    QFETCH(QString, failure);
    // Permissions do not stop root, so the save would succeed and the row would prove nothing.
    if (failure == QLatin1String("folder") && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    FormsFixture f(QStringLiteral("sqlite"));
    const QString notesFolder = f.dataFolder() + QStringLiteral("/notas");
    QVERIFY(QDir().mkpath(notesFolder));
    const QString path = notesFolder + QStringLiteral("/qnotas.rtf");
    writeFile(path, QByteArrayLiteral("{\\rtf1\\ansi Notas antiguas}"));
    // Taken before the window touches the file, to show later that not one byte has changed.
    const QString before = readFile(path);

    ScriptedDialogs dialogs;
    auto *notes = new TFormQNotesMain;
    QVERIFY(notes->loadFile(path));
    // Marks the document as modified; the failed save must not clear that mark.
    notes->Editor()->textCursor().insertText(QStringLiteral("Notas nuevas "));
    if (failure == QLatin1String("folder")) {
        // Read and enter, but no write: no file can be created, replaced or renamed in the folder.
        QVERIFY(QFile::setPermissions(notesFolder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // A directory now bears the name of the notes, so the folder is writable but the file
        // cannot be put in its place.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    dialogs.answerMessage(QMessageBox::Ok);
    QVERIFY(!notes->SaveFile(false));
    // Given back before the comparisons, because a failed one returns at once and would leave a
    // folder that cannot be cleaned up.
    QFile::setPermissions(notesFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One message about the failure, and no further question.
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY2(dialogs.asked().first().contains(QStringLiteral("No se puede guardar el archivo")), qPrintable(dialogs.asked().first()));
    // Still modified, so the new text remains in the editor and can be saved again.
    QVERIFY(notes->Editor()->document()->isModified());
    if (failure == QLatin1String("folder"))
        QCOMPARE(readFile(path), before);
    else
        QVERIFY(QFileInfo(path).isDir());
    // No temporary file is left beside the notes.
    QCOMPARE(QDir(notesFolder).entryList(QDir::Files | QDir::Hidden).size(), failure == QLatin1String("folder") ? 1 : 0);
    notes->Editor()->document()->setModified(false);
    delete notes;
}

void tst_TFormQNotesMain::saveQuestionsKeepTheirWording_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    // The question is compared letter by letter, so the wording here and in the window have to
    // change together.
    QTest::newRow("opening another file") << QStringLiteral("open")
                                          << QStringLiteral("¿Desea guardar los cambios en el achivo \"qnotas.rtf\"?");
    QTest::newRow("new document") << QStringLiteral("new") << QStringLiteral("¿Desea guardar los cambios en el achivo?");
    // The test fills %1 with the full path of the notes file, while the question on opening
    // another file gives only the name.
    QTest::newRow("closing") << QStringLiteral("close")
                             << QStringLiteral("¿Desea guardar los cambios en el archivo %1?");
}

void tst_TFormQNotesMain::saveQuestionsKeepTheirWording()
{
    QFETCH(QString, command);
    QFETCH(QString, question);
    FormsFixture f(QStringLiteral("sqlite"));
    writeFile(TFormQNotesMain::notesFile(), QByteArrayLiteral("{\\rtf1\\ansi Antes}"));
    ScriptedDialogs dialogs;
    QPointer<TFormQNotesMain> notes = TFormQNotesMain::openNotes(nullptr);
    notes->show();
    // Makes the document modified, without which no question would be asked.
    notes->Editor()->append(QStringLiteral("Después"));
    dialogs.answerMessage(QMessageBox::Yes);
    if (command == QLatin1String("open")) {
        dialogs.answerFile(QString()); // the open dialog, cancelled after the save
        QVERIFY(!notes->OpenFile());
    } else if (command == QLatin1String("new")) {
        notes->dxBarButtonNuevo->trigger();
        QVERIFY(notes->Editor()->toPlainText().isEmpty());
        // The new document has let go of the old name, so a later save cannot overwrite those
        // notes.
        QVERIFY(notes->FileName().isEmpty());
    } else {
        QVERIFY(notes->close());
    }
    // Nothing pending means that the action really opened each dialog the test had prepared for.
    QCOMPARE(dialogs.pending(), 0);
    const QString asked = dialogs.asked().first();
    if (question.contains(QLatin1String("%1")))
        question = question.arg(QDir::toNativeSeparators(TFormQNotesMain::notesFile()));
    // The recorded entry has a text and a colon before the question, so only its end is compared.
    QVERIFY2(asked.endsWith(QStringLiteral(": ") + question), qPrintable(asked));
    // The answer "Yes" saved the notes first.
    QFile saved(TFormQNotesMain::notesFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The search stops before the é, which need not stand in the file as a plain letter.
    QVERIFY(saved.readAll().contains("Despu"));
    // A closed window deletes itself a little later; after the other commands it is still open and
    // the test has to delete it.
    if (command == QLatin1String("close"))
        QTRY_VERIFY(notes.isNull());
    else
        delete notes;
}

void tst_TFormQNotesMain::cancelledSaveDialogKeepsTheWindowOpen()
{
    FormsFixture f(QStringLiteral("sqlite"));
    ScriptedDialogs dialogs;
    QPointer<TFormQNotesMain> notes = new TFormQNotesMain;
    notes->show();
    notes->Editor()->textCursor().insertText(QStringLiteral("Sin nombre"));
    // The answers are queued in the order of the dialogs: first the question, then the file dialog
    // that the Yes leads to.
    dialogs.answerMessage(QMessageBox::Yes); // save before closing
    dialogs.answerFile(QString());           // the save dialog, cancelled
    // Cancelling the file dialog also cancels the closing, or the text would be lost after the
    // user had asked to save it.
    QVERIFY(!notes->close());
    QVERIFY(notes->isVisible());
    QVERIFY(notes->Editor()->document()->isModified());
    QCOMPARE(dialogs.pending(), 0);
    // The question names the unnamed note.
    const QString asked = dialogs.asked().first();
    QVERIFY2(asked.endsWith(QStringLiteral(": ¿Desea guardar los cambios en el archivo Nota sin título?")), qPrintable(asked));
    // A No gives up the changes, so the second attempt closes the window without a file dialog.
    dialogs.answerMessage(QMessageBox::No);
    QVERIFY(notes->close());
    QTRY_VERIFY(notes.isNull());
}

void tst_TFormQNotesMain::fileDialogsStartInTheUsersDocuments()
{
    FormsFixture f(QStringLiteral("sqlite"));
    ScriptedDialogs dialogs;
    TFormQNotesMain notes;
    notes.setAttribute(Qt::WA_DeleteOnClose, false);
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // An empty name stands for a cancelled dialog. The test wants only the place where each dialog
    // starts.
    dialogs.answerFile(QString());
    QVERIFY(!notes.OpenFile());
    dialogs.answerFile(QString());
    QVERIFY(!notes.SaveFile(false));
    // Saving as another file starts at the file itself.
    notes.setFileName(TFormQNotesMain::notesFile());
    dialogs.answerFile(QString());
    QVERIFY(!notes.SaveFile(true));
    // In order of the calls: opening starts at the documents folder, a first save at a suggested
    // name in it, and saving as another file at the current file.
    QCOMPARE(dialogs.startedAt(), QStringList({documents.path(), documents.filePath(QStringLiteral("Nota sin título.rtf")),
                                               TFormQNotesMain::notesFile()}));
}

void tst_TFormQNotesMain::modifiedMarkerOnBothStatusBars()
{
    FormsFixture f(QStringLiteral("sqlite"));
    ScriptedDialogs dialogs;
    TFormQNotesMain notes;
    notes.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(!notes.dxBarButtonGuardar->isEnabled());
    notes.Editor()->setFocus();
    // Real key strokes leave the editor's own cursor behind "cd" on the second line. Both numbers
    // count from one, so two typed characters give column 3.
    QTest::keyClicks(notes.Editor(), QStringLiteral("ab"));
    QTest::keyClick(notes.Editor(), Qt::Key_Return);
    QTest::keyClicks(notes.Editor(), QStringLiteral("cd"));
    // The two status bars show the same panels and have to stay in step.
    for (int bar : {0, 1}) {
        QCOMPARE(notes.statusText(bar, 2), QStringLiteral("Modificado"));
        QCOMPARE(notes.statusText(bar, 0), QStringLiteral(" Línea:   2   Columna:   3"));
    }
    QVERIFY(notes.dxBarButtonGuardar->isEnabled());
    QVERIFY(notes.dxBarButtonGuardarQA->isEnabled());
    // Copying depends on a selection and not on the changes, so it is still disabled here.
    QVERIFY(!notes.dxBarButtonCopiar->isEnabled());
    notes.Editor()->selectAll();
    QVERIFY(notes.dxBarButtonCopiar->isEnabled());
    QVERIFY(notes.dxBarButtonCortar->isEnabled());
    notes.SetModified(false);
    for (int bar : {0, 1})
        QCOMPARE(notes.statusText(bar, 2), QString());
    QVERIFY(!notes.dxBarButtonGuardar->isEnabled());
}

void tst_TFormQNotesMain::startupOpensOnlyNotesWithText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("opens");
    // An empty content means that the test writes no file.
    QTest::newRow("no file") << QByteArray() << false;
    // Paragraph marks and blanks alone count as no text.
    QTest::newRow("empty notes") << QByteArrayLiteral("{\\rtf1\\ansi\\par  \\par}") << false;
    // RTF writes the ó as the hexadecimal escape f3, so this is "Comprar tóner" once read.
    QTest::newRow("notes with text") << QByteArrayLiteral("{\\rtf1\\ansi Comprar t\\'f3ner}") << true;
}

void tst_TFormQNotesMain::startupOpensOnlyNotesWithText()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    FormsFixture f(QStringLiteral("sqlite"));
    if (!content.isEmpty())
        writeFile(TFormQNotesMain::notesFile(), content);
    // The result is null when there is nothing worth showing.
    QPointer<TFormQNotesMain> notes = TFormQNotesMain::showStartupNotes(nullptr);
    QCOMPARE(!notes.isNull(), opens);
    if (!notes)
        return;
    QVERIFY(notes->isVisible());
    // The window blocks the others, yet the call has already returned, so it does not wait for the
    // notes to be closed.
    QCOMPARE(notes->windowModality(), Qt::ApplicationModal);
    QCOMPARE(notes->Editor()->toPlainText(), QStringLiteral("Comprar tóner"));
    QVERIFY(notes->close());
    QTRY_VERIFY(notes.isNull());
}

void tst_TFormQNotesMain::registeredClassOpensTheNotesFile()
{
    FormsFixture f(QStringLiteral("sqlite"));
    writeFile(TFormQNotesMain::notesFile(), QByteArrayLiteral("{\\rtf1\\ansi Reuni\\'f3n a las 10}"));
    qv::tools::registerWindowClasses();
    // The window is reached by its class name, as a caller that knows only the text would do.
    const WindowClass *found = ClassRegistry::find(QStringLiteral("TFormQNotesMain"));
    QVERIFY(found);
    // Created without a parent, so the test owns the window and the pointer deletes it.
    std::unique_ptr<QWidget> window(found->create(nullptr));
    auto *notes = qobject_cast<TFormQNotesMain *>(window.get());
    QVERIFY(notes);
    // The created window has already loaded the notes; the test gives it no path.
    QCOMPARE(notes->Editor()->toPlainText(), QStringLiteral("Reunión a las 10"));
    QCOMPARE(notes->documentName(), QStringLiteral("qnotas.rtf"));
    // Loading must not count as a change, or closing untouched notes would ask to save them.
    QVERIFY(!notes->Editor()->document()->isModified());
}

QTEST_MAIN(tst_TFormQNotesMain)
#include "tst_tformqnotesmain.moc"
