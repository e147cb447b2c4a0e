/*
 * Checks a spell checker that consults several dictionaries at once, each in its own encoding,
 * plus a user's word list. The tests hand it paths through load, wait for loading to end and only
 * then ask about words. That order matters, because a checker with nothing loaded accepts every
 * word. The last test writes to a temporary copy of the user list, leaving the one in the source
 * tree unchanged.
 */
#include "platform/spell/spellchecker.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qv::spell::SpellChecker;

class tst_SpellChecker : public QObject
{
    Q_OBJECT
private slots:
    void checksAcrossDictionariesAndEncodings_data();
    void checksAcrossDictionariesAndEncodings();
    void suggestsInTheDictionaryEncoding();
    void nothingLoadedAcceptsEverything();
    void userWordsAreStored();

private:
    static QList<SpellChecker::Dictionary> fixtures(const QString &userDic);
};

// SRCDIR comes from the build and is joined to the paths as a string literal. The user list has no
// affix file, so its second path is left null.
QList<SpellChecker::Dictionary> tst_SpellChecker::fixtures(const QString &userDic)
{
    const QString dir = QStringLiteral(SRCDIR "/");
    return {{dir + QStringLiteral("es_test.dic"), dir + QStringLiteral("es_test.aff")},
            {dir + QStringLiteral("en_test.dic"), dir + QStringLiteral("en_test.aff")},
            {userDic, QString()}};
}

void tst_SpellChecker::checksAcrossDictionariesAndEncodings_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("correct");
    QTest::newRow("latin-1 dictionary, accent") << QStringLiteral("camión") << true;
    QTest::newRow("latin-1 dictionary, ñ and suffix") << QStringLiteral("años") << true;
    QTest::newRow("utf-8 dictionary") << QStringLiteral("naïve") << true;
    QTest::newRow("user word, other case") << QStringLiteral("quorvel") << true;
    QTest::newRow("missing accent") << QStringLiteral("camion") << false;
    QTest::newRow("unknown") << QStringLiteral("xyzzy") << false;
}

void tst_SpellChecker::checksAcrossDictionariesAndEncodings()
{
    QFETCH(QString, word);
    QFETCH(bool, correct);
    SpellChecker checker;
    checker.load(fixtures(QStringLiteral(SRCDIR "/User.dic")));
    // Without the wait, the rows that expect false could meet a checker that still accepts
    // everything.
    checker.waitForLoaded();
    QVERIFY(checker.isLoaded());
    QCOMPARE(checker.check(word), correct);
}

void tst_SpellChecker::suggestsInTheDictionaryEncoding()
{
    SpellChecker checker;
    checker.load(fixtures(QString()));
    checker.waitForLoaded();
    // Looks for one word among the suggestions, so their number and order may change.
    QVERIFY(checker.suggest(QStringLiteral("camion")).contains(QStringLiteral("camión")));
}

void tst_SpellChecker::nothingLoadedAcceptsEverything()
{
    SpellChecker checker;
    QVERIFY(checker.check(QStringLiteral("xyzzy")));
    checker.load(fixtures(QStringLiteral(SRCDIR "/User.dic")));
    // Unloads without waiting for the load just requested; the checker must still end up empty.
    checker.unload();
    QVERIFY(!checker.isLoaded());
    QVERIFY(checker.check(QStringLiteral("xyzzy")));
}

void tst_SpellChecker::userWordsAreStored()
{
    QTemporaryDir dir;
    const QString userDic = dir.filePath(QStringLiteral("User.dic"));
    QVERIFY(QFile::copy(QStringLiteral(SRCDIR "/User.dic"), userDic));
    // QFile::copy carries the permissions over, so a read-only source tree would leave a copy that
    // cannot be written.
    QFile::setPermissions(userDic, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block destroys this checker before the next one loads, so the word can reach the
        // second only through the file.
        SpellChecker checker;
        checker.load(fixtures(userDic));
        checker.waitForLoaded();
        QVERIFY(!checker.check(QStringLiteral("Ribera")));
        QVERIFY(checker.addUserWord(QStringLiteral("Ribera")));
        QVERIFY(checker.check(QStringLiteral("ribera")));
    }
    SpellChecker again;
    again.load(fixtures(userDic));
    again.waitForLoaded();
    QVERIFY(again.check(QStringLiteral("Ribera")));
}

QTEST_GUILESS_MAIN(tst_SpellChecker)
#include "tst_spellchecker.moc"
