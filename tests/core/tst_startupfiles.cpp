/*
 * Checks the file work in the data folder: telling a template's language from its name, reading
 * the templates in INFORMES and unpacking archives. extractFileArchive() gets its bytes from the
 * caller, while extractTemplateArchive() reads INFORMES.zip from the folder; several tests feed
 * both the same bytes, as both keep the same rules. Three outcomes must be kept apart. cfg.ini and
 * the names in the keep list are skipped and the call succeeds; files of a foreign kind are
 * skipped and named, and the call fails although the rest is written; an entry that leaves the
 * folder, passes through a link or unpacks too large stops the whole archive before anything is
 * written.
 */
#include "core/startupfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/testfiles.h"

using namespace qv::core;

class tst_StartupFiles : public QObject
{
    Q_OBJECT
private slots:
    // A name that is a whole number once its last extension is removed has no language, and any
    // other name gets "Español". "-3.fr3" leaves -3, still a number.
    void templateLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idioma");
        QTest::newRow("numbered template") << "12.fr3" << "";
        QTest::newRow("numbered parameters") << "12.txt" << "";
        QTest::newRow("named") << "Factura.fr3" << "Español";
        QTest::newRow("no extension") << "12" << "";
        QTest::newRow("negative number") << "-3.fr3" << "";
        // Only the last extension goes: "2.fr3.fr3" leaves "2.fr3", which is not a number, so it
        // counts as a named template.
        QTest::newRow("double extension") << "2.fr3.fr3" << "Español";
    }

    void templateLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, idioma);
        QCOMPARE(StartupFiles::templateLanguage(name), idioma);
    }

    // Only regular files directly in INFORMES are templates; subfolders are not entered and links
    // are not followed.
    void templateFilesOnlyDirectly()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/12.fr3")), "<a/>"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/12.txt")), "p"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/Factura.fr3")), "<f/>"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/sub/99.fr3")), "<no/>"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("outside.txt")), "secret"));
        // The link has a valid template name, so only its being a link can keep it out. Were it
        // followed, "secret" would appear as the content of template 7.
        QFile::link(dir.filePath(QStringLiteral("outside.txt")), dir.filePath(QStringLiteral("INFORMES/7.fr3")));
        const QList<TemplateFile> files = StartupFiles::templateFiles(dir.path());
        // Each file is flattened to name=language=content, so a numbered template shows two equal
        // signs in a row: "12.fr3==<a/>". The comparison below also fixes the order of the list.
        QStringList names;
        for (const TemplateFile &f : files)
            names << f.nombre + QLatin1Char('=') + f.idioma + QLatin1Char('=') + QString::fromLatin1(f.informe);
        QCOMPARE(names, QStringList({QStringLiteral("12.fr3==<a/>"), QStringLiteral("12.txt==p"),
                                     QStringLiteral("Factura.fr3=Español=<f/>")}));
    }

    // Existing files such as logo.png are overwritten, but the cfg.ini in the folder wins over the
    // archive's. Leaving it out is no error, so the call returns true.
    void fileArchiveExtractsAndKeepsCfgIni()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Directory]\nPath=x\n"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("logo.png")), "old"));
        // "./cfg.ini" names the same file as "cfg.ini" once the path is cleaned, so a comparison
        // with the raw entry name would let the second one through.
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("logo.png"), "new"},
                                        {QStringLiteral("cfg.ini"), "[Directory]\nPath=/evil\n"},
                                        {QStringLiteral("./cfg.ini"), "[Directory]\nPath=/evil2\n"},
                                        {QStringLiteral("es_ES.dic"), "dic"}});
        QVERIFY(!zip.isEmpty());
        QString error;
        QVERIFY2(StartupFiles::extractFileArchive(zip, dir.path(), &error), qPrintable(error));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("logo.png"))), QByteArray("new"));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("es_ES.dic"))), QByteArray("dic"));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("cfg.ini"))), QByteArray("[Directory]\nPath=x\n"));
    }

    // The archives fill the data folder with the kinds of file the program reads there, a
    // tethering script among them; a program, a library, a shell or document script or a hidden
    // file stays out, and the caller is told which.
    void archivesBringOnlyTheProgramsFiles()
    {
        QTemporaryDir dir;
        // The first three entries are wanted, and Logo.PNG shows that the extension is compared
        // without case. INFORMES/.hidden.fr3 has a good extension but is left out for its leading
        // dot, even in a subfolder, and bin/tool has no extension at all.
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("CAJA.tet"), "begin end."},
                                                      {QStringLiteral("INFORMES/12.fr3"), "<a/>"},
                                                      {QStringLiteral("Logo.PNG"), "png"},
                                                      {QStringLiteral("evil.sh"), "#!/bin/sh"},
                                                      {QStringLiteral("libqXades.so"), "ELF"},
                                                      {QStringLiteral(".bashrc"), "x"},
                                                      {QStringLiteral("f.25.fs"), "code"},
                                                      {QStringLiteral("INFORMES/.hidden.fr3"), "<h/>"},
                                                      {QStringLiteral("bin/tool"), "ELF"}});
        QString error;
        // False here does not mean that nothing was written: the three wanted files are in place,
        // and the error lists the entries left out.
        QVERIFY(!StartupFiles::extractFileArchive(zip, dir.path(), &error));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("CAJA.tet"))), QByteArray("begin end."));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("INFORMES/12.fr3"))), QByteArray("<a/>"));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("Logo.PNG"))), QByteArray("png"));
        for (const char *name : {"evil.sh", "libqXades.so", ".bashrc", "f.25.fs", "INFORMES/.hidden.fr3", "bin/tool"}) {
            QVERIFY2(!QFile::exists(dir.filePath(QString::fromLatin1(name))), name);
            // The error gives the whole entry path, so a file inside a subfolder can be told apart
            // too.
            QVERIFY2(error.contains(QString::fromLatin1(name)), qPrintable(error));
        }
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES.zip")), zip));
        QVERIFY(!StartupFiles::extractTemplateArchive(dir.path(), &error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("evil.sh"))));
    }

    // Names in the keep list are left alone whether or not the file exists: quorvel.db keeps its
    // content and quorvel.db-wal is not created. That matters for SQLite, which treats a -wal file
    // beside a database as part of it, so an old log must not land next to the live file. Other
    // .db files are still unpacked.
    void fileArchiveKeepsTheNamedFiles()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("quorvel.db")), "live"));
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("quorvel.db"), "old"},
                                                      {QStringLiteral("quorvel.db-wal"), "old log"},
                                                      {QStringLiteral("other.db"), "other"}});
        const QStringList keep{QStringLiteral("quorvel.db"), QStringLiteral("quorvel.db-wal")};
        QString error;
        QVERIFY2(StartupFiles::extractFileArchive(zip, dir.path(), &error, keep), qPrintable(error));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("quorvel.db"))), QByteArray("live"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("quorvel.db-wal"))));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("other.db"))), QByteArray("other"));
        // The template archive keeps them too.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES.zip")), zip));
        QVERIFY2(StartupFiles::extractTemplateArchive(dir.path(), &error, keep), qPrintable(error));
        QCOMPARE(qv::test::readFile(dir.filePath(QStringLiteral("quorvel.db"))), QByteArray("live"));
    }

    void archivesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("dot dot") << "../escaped.txt";
        QTest::newRow("nested dot dot") << "a/../../escaped.txt";
        QTest::newRow("absolute") << "/tmp/escaped.txt";
    }

    void archivesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, entry);
        QTemporaryDir root;
        // The data folder sits one level below the temporary root, so "../escaped.txt" would land
        // in root, where the test can look for it and where it is removed with the rest.
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("ok.txt"), "ok"}, {entry, "bad"}});
        QString error;
        QVERIFY(!StartupFiles::extractFileArchive(zip, data, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("escaped.txt"))));
        // ok.txt comes first in the archive and is harmless, so its absence shows that all entries
        // are checked before the first one is written.
        QVERIFY(!QFile::exists(data + QStringLiteral("/ok.txt")));
        // The template archive follows the same rule.
        QVERIFY(qv::test::writeFile(data + QStringLiteral("/INFORMES.zip"), zip));
        QVERIFY(!StartupFiles::extractTemplateArchive(data, &error));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("escaped.txt"))));
    }

    // Most folders hold no INFORMES.zip, so its absence counts as success with nothing to do,
    // unlike an archive that is present but damaged.
    void missingTemplateArchiveIsNoError()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(StartupFiles::extractTemplateArchive(dir.path(), &error));
    }

    // A link already in the data folder (a folder or a file) would take what an archive writes
    // anywhere on the machine: the entry is refused by name and nothing is written through it.
    void archivesDoNotWriteThroughLinks_data()
    {
        QTest::addColumn<QString>("link");   // made in the data folder, pointing outside
        QTest::addColumn<bool>("toFolder");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reached"); // what the entry would write outside
        QTest::newRow("linked folder") << "INFORMES" << true << "INFORMES/12.fr3" << "fuera/12.fr3";
        QTest::newRow("linked file") << "ayuda.txt" << false << "ayuda.txt" << "fuera.txt";
        // Here the link is not the entry's direct parent, and fuera/sub does not exist yet. Each
        // folder on the way down has to be checked, not just the last one.
        QTest::newRow("folder under a linked folder") << "INFORMES" << true << "INFORMES/sub/1.fr3" << "fuera/sub/1.fr3";
    }

    void archivesDoNotWriteThroughLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, toFolder);
        QFETCH(QString, entry);
        QFETCH(QString, reached);
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("fuera"))));
        QVERIFY(qv::test::writeFile(root.filePath(QStringLiteral("fuera.txt")), "outside"));
        // The link points to a sibling of the data folder under the same root: fuera for the
        // folder rows, fuera.txt for the file row.
        QVERIFY(QFile::link(root.filePath(toFolder ? QStringLiteral("fuera") : QStringLiteral("fuera.txt")),
                            data + QLatin1Char('/') + link));
        // logo.png is acceptable and comes first, so finding it later would mean that writing
        // began before the links were checked.
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("logo.png"), "png"}, {entry, "archive"}});
        QString error;
        QVERIFY(!StartupFiles::extractFileArchive(zip, data, &error));
        QVERIFY2(error.contains(entry), qPrintable(error));
        QVERIFY(!QFile::exists(data + QStringLiteral("/logo.png")));
        QVERIFY(qv::test::writeFile(data + QStringLiteral("/INFORMES.zip"), zip));
        QVERIFY(!StartupFiles::extractTemplateArchive(data, &error));
        QVERIFY2(error.contains(entry), qPrintable(error));
        const QString outside = root.filePath(reached);
        // Covers both kinds of row: behind a linked folder nothing may have appeared, and the
        // linked file must still hold its own text.
        QVERIFY(!QFile::exists(outside) || qv::test::readFile(outside) == "outside");
        // The link must also still be a link; replacing it with a real file or folder is no way to
        // accept the entry.
        QVERIFY(QFileInfo(data + QLatin1Char('/') + link).isSymLink());
    }

    // An entry the archive leaves out (cfg.ini) may be a link: nothing is written there.
    void skippedEntriesMayBeLinks()
    {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QVERIFY(qv::test::writeFile(root.filePath(QStringLiteral("cfg.ini")), "[Directory]\n"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("cfg.ini")), data + QStringLiteral("/cfg.ini")));
        const QByteArray zip = qv::test::makeZipData({{QStringLiteral("cfg.ini"), "x"}, {QStringLiteral("logo.png"), "png"}});
        QString error;
        QVERIFY2(StartupFiles::extractFileArchive(zip, data, &error), qPrintable(error));
        QCOMPARE(qv::test::readFile(data + QStringLiteral("/logo.png")), QByteArray("png"));
        QCOMPARE(qv::test::readFile(root.filePath(QStringLiteral("cfg.ini"))), QByteArray("[Directory]\n"));
    }

    // The two rows reach different limits. The first breaks the one for a single entry, and the
    // error names that file. The second has 100 entries of 1<<20 bytes, 104857600 in all; none is
    // refused by itself, so the error speaks of the total and names no file.
    void archivesRefuseBombs_data()
    {
        QTest::addColumn<QString>("writes"); // Python that fills the archive `z`
        QTest::addColumn<QString>("refused"); // what the error names
        // 32<<20 is 33554432 bytes of spaces, or 32 MiB, which pack down to very little.
        QTest::newRow("one large entry") << QStringLiteral("z.writestr('logo.png',b'png')\nz.writestr('ayuda.txt',b' '*(32<<20))")
                                         << QStringLiteral("ayuda.txt");
        // Each entry at the size below which a file may pack tightly: the archive as a whole answers.
        QTest::newRow("many entries of 1 MiB")
            << QStringLiteral("z.writestr('logo.png',b'png')\nfor i in range(100): z.writestr('ayuda%d.txt'%i,b' '*(1<<20))")
            << QStringLiteral("100 veces");
    }

    // A small archive that unpacks to far more than the program's files would fill the disk at
    // every start: it is refused and writes nothing.
    void archivesRefuseBombs()
    {
        QFETCH(QString, writes);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        const QByteArray zip = qv::test::makeZipByPython(writes);
        // Makes sure the row tests what it should: under 1 MiB packed, against 32 or about 100 MiB
        // unpacked.
        QVERIFY(!zip.isEmpty() && zip.size() < 1024 * 1024);
        QString error;
        QVERIFY(!StartupFiles::extractFileArchive(zip, dir.path(), &error));
        QVERIFY2(error.contains(refused), qPrintable(error));
        const QStringList nothing;
        // Hidden files are listed as well, so a leftover with a leading dot would also fail the
        // test. logo.png, written to the archive before the large entries, must be missing too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), nothing);
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES.zip")), zip));
        QVERIFY(!StartupFiles::extractTemplateArchive(dir.path(), &error));
        // The archive itself stays where the test put it: a refusal does not delete INFORMES.zip.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("INFORMES.zip")});
    }

    // Bytes that are not a zip give false and a message, not a silent success with no files.
    void damagedArchiveIsReported()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!StartupFiles::extractFileArchive("not a zip", dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }
};

// Nothing here opens a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_StartupFiles)
#include "tst_startupfiles.moc"
