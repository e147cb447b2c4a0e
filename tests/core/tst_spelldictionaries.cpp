/*
 * Checks which spelling dictionaries are picked from two folders, the program's data folder and
 * the one with the installed packages, and how the checker answers before and after they are
 * unloaded. A test fills the folders, calls configure to make the choice, and in two of the three
 * cases goes on to load, which works in the background and has to be waited for. A language
 * dictionary counts only as a pair of .dic and .aff files; the user dictionary needs no affix
 * file.
 */
#include "core/spelldictionaries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_SpellDictionaries : public QObject
{
    Q_OBJECT
private slots:
    void keepsOnlyDictionariesFoundInTheDataFolder();
    void takesTheInstalledDictionaryTheDataFolderLacks();
    void prefersTheDataFoldersCopyToTheInstalledOne();
};

namespace {
// Writes each entry as "dic|aff", so one comparison covers both files of a pair and their order.
// An entry without an affix file ends in the bar.
QStringList paths(const SpellDictionaries &dictionaries)
{
    QStringList found;
    for (const auto &d : dictionaries.dictionaries())
        found.append(d.dic + QLatin1Char('|') + d.aff);
    return found;
}
} // namespace

void tst_SpellDictionaries::keepsOnlyDictionariesFoundInTheDataFolder()
{
    QTemporaryDir data;
    const QString fixtures = QStringLiteral(SRCDIR "/../platform/spell/");
    QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.dic"), data.filePath(QStringLiteral("es_ES.dic"))));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.aff"), data.filePath(QStringLiteral("es_ES.aff"))));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("User.dic"), data.filePath(QStringLiteral("User.dic"))));
    // A dictionary without its affix file is dropped.
    QVERIFY(QFile::copy(fixtures + QStringLiteral("en_test.dic"), data.filePath(QStringLiteral("en_US.dic"))));

    // No installed dictionaries here: only what the data folder holds counts.
    QTemporaryDir system;
    SpellDictionaries dictionaries;
    // The empty second folder is passed on purpose: without that argument the packages installed
    // on the machine would join the result.
    dictionaries.configure(data.path(), system.path());
    QStringList found;
    for (const auto &d : dictionaries.dictionaries()) {
        QVERIFY(d.enabled);
        found.append(d.dic);
    }
    // The user dictionary is kept although it has no affix file, and it comes last.
    QCOMPARE(found, (QStringList{data.filePath(QStringLiteral("es_ES.dic")), data.filePath(QStringLiteral("User.dic"))}));

    dictionaries.load();
    // Must precede the checks. A checker with nothing loaded accepts any word, as the last line of
    // this test shows, so "house" could pass as correct if asked too early.
    dictionaries.checker().waitForLoaded();
    QVERIFY(dictionaries.checker().check(QStringLiteral("camión")));
    QVERIFY(dictionaries.checker().check(QStringLiteral("Quorvel")));
    QVERIFY(!dictionaries.checker().check(QStringLiteral("house")));
    dictionaries.unload();
    QVERIFY(!dictionaries.isLoaded());
    // After unload a word that is in no dictionary is accepted, so text is not marked as wrong
    // while spelling is off.
    QVERIFY(dictionaries.checker().check(QStringLiteral("xyzzy")));
}

void tst_SpellDictionaries::takesTheInstalledDictionaryTheDataFolderLacks()
{
    const QString system = SpellDictionaries::systemFolder();
    QVERIFY2(QFile::exists(system + QStringLiteral("/es_ES.dic")), "the Spanish dictionary package is not installed");
    QTemporaryDir data;
    SpellDictionaries dictionaries;
    // With one argument the second folder is the installed one, as the paths compared below show.
    // The data folder is empty, so nothing can come from it.
    dictionaries.configure(data.path());
    // Spanish from the installed package; the user dictionary only ever from the data folder.
    QVERIFY(paths(dictionaries).contains(system + QStringLiteral("/es_ES.dic|") + system + QStringLiteral("/es_ES.aff")));
    for (const auto &d : dictionaries.dictionaries()) {
        QVERIFY(d.enabled);
        QVERIFY(d.dic.startsWith(system + QLatin1Char('/')));
        // Rules out an entry without an affix file, which is the form a user dictionary would
        // have.
        QVERIFY(!d.aff.isEmpty());
    }

    dictionaries.load();
    dictionaries.checker().waitForLoaded();
    QVERIFY(dictionaries.checker().check(QStringLiteral("factura")));
    QVERIFY(!dictionaries.checker().check(QStringLiteral("herror")));
    QVERIFY(dictionaries.checker().suggest(QStringLiteral("herror")).contains(QStringLiteral("error")));
}

void tst_SpellDictionaries::prefersTheDataFoldersCopyToTheInstalledOne()
{
    QTemporaryDir data;
    QTemporaryDir system;
    const QString fixtures = QStringLiteral(SRCDIR "/../platform/spell/");
    // Both folders get the same files, so only the paths can tell which copy was chosen.
    for (const QString &folder : {data.path(), system.path()}) {
        QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.dic"), folder + QStringLiteral("/es_ES.dic")));
        QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.aff"), folder + QStringLiteral("/es_ES.aff")));
        QVERIFY(QFile::copy(fixtures + QStringLiteral("User.dic"), folder + QStringLiteral("/User.dic")));
    }
    // Half a pair in the data folder does not hide the whole one installed.
    QVERIFY(QFile::copy(fixtures + QStringLiteral("en_test.dic"), data.filePath(QStringLiteral("en_US.dic"))));
    // With this pair complete, English is whole in the installed folder, while the data folder has
    // just its .dic.
    QVERIFY(QFile::copy(fixtures + QStringLiteral("en_test.dic"), system.filePath(QStringLiteral("en_US.dic"))));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("en_test.aff"), system.filePath(QStringLiteral("en_US.aff"))));

    SpellDictionaries dictionaries;
    dictionaries.configure(data.path(), system.path());
    // The choice is made per dictionary and takes both files from one folder: Spanish from the
    // data folder, English from the installed one, never a .dic of one with the .aff of the other.
    // The order is Spanish, English, user dictionary, whichever folder they come from. The bar is
    // part of the name given to filePath, to match the form paths returns.
    QCOMPARE(paths(dictionaries), (QStringList{data.filePath(QStringLiteral("es_ES.dic|")) + data.filePath(QStringLiteral("es_ES.aff")),
                                               system.filePath(QStringLiteral("en_US.dic|")) + system.filePath(QStringLiteral("en_US.aff")),
                                               data.filePath(QStringLiteral("User.dic|"))}));
}

QTEST_MAIN(tst_SpellDictionaries)
#include "tst_spelldictionaries.moc"
