/*
 * Follows the spelling check of a plain text control from the dictionaries to the corrected text:
 * the es_ES files are copied into the fixture's data folder and loaded, unknown words get
 * underlined, and F7 opens a dialog whose first suggestion must equal the one from the hunspell
 * command. The dictionaries are loaded before the control is created. The machine needs the
 * hunspell program and its es_ES dictionary.
 */
#include "../forms/base/formstestkit.h"

#include "core/spelldictionaries.h"
#include "platform/spell/spellcheckdialog.h"
#include "platform/spell/spellhighlighter.h"
#include "shell/formmain.h"
#include "support/scripteddialogs.h"

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSystemDictionaries = u"/usr/share/hunspell"_s;

// The first suggestion of hunspell's own command for `word`, with the same Spanish dictionary.
QString referenceSuggestion(const QString &word)
{
    QProcess hunspell;
    // -d takes the dictionary path without an extension, and -a selects the mode that answers on
    // standard output in a fixed line format.
    hunspell.start(u"hunspell"_s, {u"-d"_s, kSystemDictionaries + u"/es_ES"_s, u"-a"_s});
    if (!hunspell.waitForStarted())
        return {};
    hunspell.write(word.toUtf8() + '\n');
    // Without the end of input hunspell would wait for more words and waitForFinished would run
    // into its timeout.
    hunspell.closeWriteChannel();
    hunspell.waitForFinished();
    // A line such as "& herror 2 0: error, terror" lists the suggestions after the colon; the text
    // from two places past it is cut at the first comma, which leaves "error".
    for (const QByteArray &line : hunspell.readAllStandardOutput().split('\n'))
        if (line.startsWith("& "))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 2)).section(u", "_s, 0, 0).trimmed();
    return {};
}

} // namespace

// Spelling of the program's text controls: F7 and checking as the user types.
class tst_SpellCheck : public QObject
{
    Q_OBJECT
private slots:
    void f7OffersHunspellsSuggestionsAndChangesTheWord();
};

void tst_SpellCheck::f7OffersHunspellsSuggestionsAndChangesTheWord()
{
    qv::test::FormsFixture f(u"sqlite"_s);
    for (const char *name : {"es_ES.dic", "es_ES.aff"})
        QVERIFY(QFile::copy(kSystemDictionaries + u'/' + QLatin1String(name), f.dataFolder() + u'/' + QLatin1String(name)));
    SpellDictionaries &dictionaries = *f.dm().dxSpellChecker1;
    dictionaries.configure(f.dataFolder());
    dictionaries.load();
    dictionaries.checker().waitForLoaded();
    const QString expected = referenceSuggestion(u"herror"_s);
    // Checks the reference itself first: if hunspell cannot be started it is empty, and the test
    // stops here.
    QCOMPARE(expected, u"error"_s);

    TFormMain main;
    main.show();
    QWidget window;
    auto *memo = new QPlainTextEdit(u"La factura tiene un herror y otro herror."_s, &window);
    window.show();
    window.activateWindow();
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());

    // Checked as typed: the unknown words are underlined, the known ones are not.
    QVERIFY(memo->document()->findChild<qv::spell::SpellHighlighter *>());
    // Reads the layout's extra formats, which are kept apart from the text's own character
    // formats. The first block is enough for a text of one line.
    const auto underlined = [memo] {
        QStringList words;
        for (const QTextLayout::FormatRange &r : memo->document()->firstBlock().layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << memo->toPlainText().mid(r.start, r.length);
        return words;
    };
    QTRY_COMPARE(underlined(), (QStringList{u"herror"_s, u"herror"_s}));

    qv::test::ScriptedDialogs dialogs;
    QStringList offered;
    // One handler for each "herror": the first is changed, the second ignored, so just the first
    // becomes "error".
    dialogs.answerExec([&](QDialog *d) {
        for (int i = 0; i < d->findChild<QListWidget *>(u"ListSuggestions"_s)->count(); ++i)
            offered << d->findChild<QListWidget *>(u"ListSuggestions"_s)->item(i)->text();
        return int(qv::spell::SpellCheckDialog::Change); // to the first suggestion
    });
    dialogs.answerExec([](QDialog *) { return int(qv::spell::SpellCheckDialog::Ignore); });
    QTest::keyClick(memo, Qt::Key_F7);
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(offered.value(0), expected);
    QCOMPARE(memo->toPlainText(), u"La factura tiene un error y otro herror."_s);
}

QTEST_MAIN(tst_SpellCheck)
#include "tst_spellcheck.moc"
