#include "core/spelldictionaries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_SpellDictionaries : public QObject
{
    Q_OBJECT
private slots:
    void keepsOnlyDictionariesFoundInTheDataFolder();
};

void tst_SpellDictionaries::keepsOnlyDictionariesFoundInTheDataFolder()
{
    QTemporaryDir data;
    const QString fixtures = QStringLiteral(SRCDIR "/../platform/spell/");
    QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.dic"), data.filePath(QStringLiteral("es_ES.dic"))));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("es_test.aff"), data.filePath(QStringLiteral("es_ES.aff"))));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("User.dic"), data.filePath(QStringLiteral("User.dic"))));
    // A dictionary without its affix file is dropped.
    QVERIFY(QFile::copy(fixtures + QStringLiteral("en_test.dic"), data.filePath(QStringLiteral("en_US.dic"))));

    SpellDictionaries dictionaries;
    dictionaries.configure(data.path());
    QStringList found;
    for (const auto &d : dictionaries.dictionaries()) {
        QVERIFY(d.enabled);
        found.append(d.dic);
    }
    QCOMPARE(found, (QStringList{data.filePath(QStringLiteral("es_ES.dic")), data.filePath(QStringLiteral("User.dic"))}));

    dictionaries.load();
    dictionaries.checker().waitForLoaded();
    QVERIFY(dictionaries.checker().check(QStringLiteral("camión")));
    QVERIFY(dictionaries.checker().check(QStringLiteral("Quorvel")));
    QVERIFY(!dictionaries.checker().check(QStringLiteral("house")));
    dictionaries.unload();
    QVERIFY(!dictionaries.isLoaded());
    QVERIFY(dictionaries.checker().check(QStringLiteral("xyzzy")));
}

QTEST_MAIN(tst_SpellDictionaries)
#include "tst_spelldictionaries.moc"
