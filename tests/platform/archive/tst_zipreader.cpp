/*
 * Runs ZipReader over archives built on the spot by the test helpers, by Python or by the zip and
 * 7z programs, and checks both what it reads and what it leaves on disk. A test opens an archive
 * with openFile or openData, sets a password or expansion limits on the reader where it needs
 * them, then calls read for one entry or extractAll for the whole. A refusal shows as a false or
 * empty result with a Spanish text in `error`, and several tests match part of that text. The
 * refusal tests then look into the target folder, because extraction must be all or nothing.
 */
#include "platform/archive/zipreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/testfiles.h"

using qv::archive::ZipReader;
using qv::test::ZipEntry;
using Entries = QList<ZipEntry>;
// Lets a list of entries be a test-data column: addColumn and QFETCH find the type through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Entries)

class tst_ZipReader : public QObject
{
    Q_OBJECT
private slots:
    void extractsFilesAndKeepsRunBit();
    void refusesEntriesLeavingTheFolder_data();
    void refusesEntriesLeavingTheFolder();
    void skipKeepsAFile();
    void expansionLimits_data();
    void expansionLimits();
    void archiveAsAWholeWithinRatio_data();
    void archiveAsAWholeWithinRatio();
    void readsEncryptedEntries_data();
    void readsEncryptedEntries();
    void damagedArchiveIsAnError();
    void damagedEntryFailsTheWholeExtraction();
    void damagedAesEntryIsAnError();

private:
    QString makeZip(const QString &name, const Entries &entries);
    // One folder for the whole test object, so archive names must differ between tests and rows.
    // "missing.zip" must stay unused: damagedArchiveIsAnError counts on it not existing.
    QTemporaryDir m_dir;
};

// Gives the archive's path, or an empty string when the helper could not write it; callers check
// for empty before opening.
QString tst_ZipReader::makeZip(const QString &name, const Entries &entries)
{
    const QString path = m_dir.filePath(name);
    return qv::test::makeZip(path, entries) ? path : QString();
}

void tst_ZipReader::extractsFilesAndKeepsRunBit()
{
    // The third field is the Unix mode: 0100755 is a regular file with the run bits, 040755 a
    // folder. "a.txt" leaves it out and must come out without the run bit.
    const QString zip = makeZip(QStringLiteral("ok.zip"),
        {{QStringLiteral("a.txt"), "uno"}, {QStringLiteral("sub/b.bin"), "dos", 0100755}, {QStringLiteral("vacia/"), "", 040755}});
    QVERIFY(!zip.isEmpty());
    QString error;
    auto reader = ZipReader::openFile(zip, &error);
    QVERIFY2(reader, qPrintable(error));
    QTemporaryDir out;
    QVERIFY2(reader->extractAll(out.path(), &error), qPrintable(error));
    QFile a(out.filePath(QStringLiteral("a.txt")));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("uno"));
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("sub/b.bin"))).isExecutable());
    QVERIFY(!QFileInfo(out.filePath(QStringLiteral("a.txt"))).isExecutable());
    // No file lies under "vacia/", so the folder exists only if its own entry is acted on.
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("vacia"))).isDir());
}

void tst_ZipReader::refusesEntriesLeavingTheFolder_data()
{
    QTest::addColumn<Entries>("entries");
    // The harmless entry comes first: a reader that checked names while writing would already have
    // left ok.txt behind.
    QTest::newRow("dot-dot") << Entries{{QStringLiteral("ok.txt"), "x"}, {QStringLiteral("../fuera.txt"), "x"}};
    // Starts inside the folder and still leaves it: "a" goes down one level, the two ".." go up
    // two, which ends beside the target.
    QTest::newRow("nested dot-dot") << Entries{{QStringLiteral("a/../../fuera.txt"), "x"}};
    QTest::newRow("absolute") << Entries{{QStringLiteral("/tmp/fuera.txt"), "x"}};
    // On Unix a backslash is an ordinary character in a file name, so this row holds only if the
    // reader treats it as a separator or refuses it outright.
    QTest::newRow("backslash") << Entries{{QStringLiteral("a\\..\\..\\fuera.txt"), "x"}};
    QTest::newRow("drive") << Entries{{QStringLiteral("C:/fuera.txt"), "x"}};
    // Mode 0120777 marks a symbolic link, and the entry's content is the path it points to.
    QTest::newRow("link") << Entries{{QStringLiteral("enlace"), "/etc/passwd", 0120777}};
}

void tst_ZipReader::refusesEntriesLeavingTheFolder()
{
    QFETCH(Entries, entries);
    const QString zip = makeZip(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".zip"), entries);
    QVERIFY(!zip.isEmpty());
    QString error;
    auto reader = ZipReader::openFile(zip, &error);
    QVERIFY(reader);
    // The target lies inside a folder of its own, so that an entry climbing one level lands where
    // the last check lists it.
    QTemporaryDir parent;
    const QString target = parent.filePath(QStringLiteral("destino"));
    QDir().mkpath(target);
    QVERIFY(!reader->extractAll(target, &error));
    QVERIFY(error.contains(QStringLiteral("no permitida")));
    // Nothing at all was written, not even the harmless entries.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("destino")});
}

void tst_ZipReader::skipKeepsAFile()
{
    const QString zip = makeZip(QStringLiteral("skip.zip"), {{QStringLiteral("cfg.ini"), "nuevo"}, {QStringLiteral("otro.txt"), "x"}});
    QTemporaryDir out;
    QFile keep(out.filePath(QStringLiteral("cfg.ini")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("viejo");
    keep.close();
    QString error;
    auto reader = ZipReader::openFile(zip, &error);
    // The callback gets an entry's name, and true leaves that entry out: "cfg.ini" keeps "viejo"
    // while "otro.txt" is still written.
    QVERIFY(reader->extractAll(out.path(), &error,
        [](const QString &n) { return n.compare(QStringLiteral("cfg.ini"), Qt::CaseInsensitive) == 0; }));
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("viejo"));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("otro.txt"))));
}

void tst_ZipReader::readsEncryptedEntries_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Each row holds a command without its last two arguments; the test appends the archive path
    // and the file to pack.
    QTest::newRow("traditional") << QStringLiteral("zip") << QStringList{QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("clave")};
    QTest::newRow("aes-256") << QStringLiteral("7z") << QStringList{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"), QStringLiteral("-pclave")};
}

void tst_ZipReader::readsEncryptedEntries()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    QFile cert(work.filePath(QStringLiteral("cert.pfx")));
    QVERIFY(cert.open(QIODevice::WriteOnly));
    // The repeated bytes pack well and "fin" marks the end, so a match shows that the content was
    // decrypted and unpacked to its last byte.
    cert.write(QByteArray(1000, '\x7f') + "fin");
    cert.close();
    const QString zip = work.filePath(QStringLiteral("certs.zip"));
    QProcess p;
    // Running inside the folder stores the entry as plain "cert.pfx", the name that read is given
    // later.
    p.setWorkingDirectory(work.path());
    p.start(program, arguments << zip << QStringLiteral("cert.pfx"));
    // Also false when the program could not be started, so a machine without zip or 7z fails here.
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);

    QFile f(zip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString error;
    auto reader = ZipReader::openData(f.readAll(), &error);
    QVERIFY2(reader, qPrintable(error));
    // The wrong password goes first, on the same reader: a failed read must leave it able to
    // succeed once the right one is set.
    reader->setPassword(QStringLiteral("mala"));
    QVERIFY(!reader->read(QStringLiteral("cert.pfx"), &error));
    reader->setPassword(QStringLiteral("clave"));
    const auto content = reader->read(QStringLiteral("cert.pfx"), &error);
    QVERIFY2(content, qPrintable(error));
    QCOMPARE(*content, QByteArray(1000, '\x7f') + "fin");
}

void tst_ZipReader::damagedArchiveIsAnError()
{
    QString error;
    // The data starts with the signature of a real local header, so looking at the first four
    // bytes is not enough to accept it.
    QVERIFY(!ZipReader::openData(QByteArray("PK\x03\x04 not really a zip"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!ZipReader::openFile(m_dir.filePath(QStringLiteral("missing.zip")), &error));
}

// A stored entry with one byte flipped: only its CRC tells. Nothing is extracted, not even the
// sound entries before it, and reading that entry alone fails too.
void tst_ZipReader::damagedEntryFailsTheWholeExtraction()
{
    const QByteArray damagedContent = "contenido que solo el CRC protege";
    // Stored keeps the content byte for byte in the archive, so it can be found there by its text.
    // In a packed entry the flipped byte could already break the unpacking, before any CRC was
    // compared.
    const QByteArray zip = qv::test::damageStoredEntry(
        qv::test::makeZipData({{QStringLiteral("a.txt"), "uno"}, {QStringLiteral("sub/"), "", 040755},
                               {QStringLiteral("sub/b.txt"), damagedContent}, {QStringLiteral("c.txt"), "tres"}},
                              qv::test::ZipMethod::Stored),
        damagedContent);
    QVERIFY(!zip.isEmpty());
    QString error;
    auto reader = ZipReader::openData(zip, &error);
    QVERIFY2(reader, qPrintable(error));
    // Opening succeeds and the sound entry still reads: damage is reported for the entry that has
    // it.
    QCOMPARE(*reader->read(QStringLiteral("a.txt"), &error), QByteArray("uno"));
    QVERIFY(!reader->read(QStringLiteral("sub/b.txt"), &error));
    QVERIFY2(error.contains(QStringLiteral("sub/b.txt")) && error.contains(QStringLiteral("CRC")), qPrintable(error));

    QTemporaryDir out;
    // Cleared so that the CRC text checked next comes from extractAll and not from the read above.
    error.clear();
    QVERIFY(!reader->extractAll(out.path(), &error));
    QVERIFY2(error.contains(QStringLiteral("CRC")), qPrintable(error));
    // Hidden is listed too, so a temporary file with a leading dot would not go unnoticed.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// An AES entry as 7-Zip writes it carries no CRC, only a MAC over the encrypted bytes: a flipped
// byte there fails the read, while the sound archive reads.
void tst_ZipReader::damagedAesEntryIsAnError()
{
    QTemporaryDir work;
    const QByteArray content = QByteArray(1000, '\x7f') + "fin";
    QVERIFY(qv::test::writeFile(work.filePath(QStringLiteral("cert.pfx")), content));
    const QString zip = work.filePath(QStringLiteral("certs.zip"));
    QProcess p;
    p.setWorkingDirectory(work.path());
    // "-mx0" stores without packing, so the encrypted data is as long as the content, 1003 bytes,
    // and offset 500 falls well inside it.
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"), QStringLiteral("-mem=AES256"),
                                   QStringLiteral("-pclave"), zip, QStringLiteral("cert.pfx")});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    const QByteArray sound = qv::test::readFile(zip);
    QString error;
    auto reader = ZipReader::openData(sound, &error);
    QVERIFY2(reader, qPrintable(error));
    reader->setPassword(QStringLiteral("clave"));
    const auto read = reader->read(QStringLiteral("cert.pfx"), &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(*read, content);

    // Local header, name and extra field, then 16 bytes of salt and 2 of password check.
    const auto le16 = [&sound](int at) { return int(uchar(sound.at(at))) | int(uchar(sound.at(at + 1))) << 8; };
    // The 16-bit lengths of name and extra field stand at offsets 26 and 28 of the 30-byte header.
    // With "cert.pfx" (8) and an extra field of, say, 11 bytes, the data starts at 30 + 8 + 11 +
    // 18 = 67.
    const int data = 30 + le16(26) + le16(28) + 18;
    QByteArray damaged = sound;
    damaged[data + 500] = char(damaged.at(data + 500) ^ 0x01);
    reader = ZipReader::openData(damaged, &error);
    QVERIFY2(reader, qPrintable(error));
    // This is a new reader, so the password has to be set again; without it the read would fail
    // for the wrong reason.
    reader->setPassword(QStringLiteral("clave"));
    error.clear();
    QVERIFY(!reader->read(QStringLiteral("cert.pfx"), &error));
    QVERIFY2(error.contains(QStringLiteral("cert.pfx")), qPrintable(error));
    QTemporaryDir out;
    QVERIFY(!reader->extractAll(out.path(), &error));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_ZipReader::expansionLimits_data()
{
    QTest::addColumn<qint64>("entrySize");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("refused"); // what the error names; empty: extracted
    // The archive holds two files of 20 bytes, so these limits are met exactly: a size equal to
    // the limit is allowed.
    QTest::newRow("within") << qint64(20) << qint64(40) << "";
    // Zero switches a limit off.
    QTest::newRow("no limits") << qint64(0) << qint64(0) << "";
    QTest::newRow("entry too large") << qint64(19) << qint64(0) << "a.txt";
    // Each file passes alone but 20 + 20 exceeds 39. No single entry is at fault, so the error is
    // looked up by its size unit and not by a name.
    QTest::newRow("all together too large") << qint64(0) << qint64(39) << "MB";
}

// Only a sound archive within the limits writes anything.
void tst_ZipReader::expansionLimits()
{
    QFETCH(qint64, entrySize);
    QFETCH(qint64, total);
    QFETCH(QString, refused);
    QString error;
    auto reader = ZipReader::openData(qv::test::makeZipData({{QStringLiteral("a.txt"), QByteArray(20, 'a')},
                                                             {QStringLiteral("b.txt"), QByteArray(20, 'b')}}),
                                      &error);
    QVERIFY2(reader, qPrintable(error));
    reader->setExpansionLimits({entrySize, 0, total});
    QTemporaryDir target;
    QCOMPARE(reader->extractAll(target.path(), &error), refused.isEmpty());
    QCOMPARE(QFile::exists(target.filePath(QStringLiteral("a.txt"))), refused.isEmpty());
    if (!refused.isEmpty())
        QVERIFY2(error.contains(refused), qPrintable(error));
}

void tst_ZipReader::archiveAsAWholeWithinRatio_data()
{
    QTest::addColumn<QString>("writes"); // Python that fills the archive `z`
    QTest::addColumn<int>("files"); // written; 0: refused
    // Forty entries of 64 KiB, each too small to answer for its ratio on its own.
    QTest::newRow("small entries packed tightly") << "for i in range(40): z.writestr('f%d.txt'%i,b' '*(64<<10))" << 0;
    // The same 40 x 64 KiB as the refused row, but random bytes hardly shrink: the ratio decides
    // here, not the size.
    QTest::newRow("small entries that do not pack") << "for i in range(40): z.writestr('f%d.bin'%i,os.urandom(64<<10))" << 40;
    // Packs as tightly as the refused row, yet 16 x 64 KiB = 1 MiB is let through: a small total
    // is not held to the ratio.
    QTest::newRow("packed tightly, 1 MiB in all") << "for i in range(16): z.writestr('f%d.txt'%i,b' '*(64<<10))" << 16;
}

// Many small entries that pack tightly expand the archive as much as one large entry would.
void tst_ZipReader::archiveAsAWholeWithinRatio()
{
    QFETCH(QString, writes);
    QFETCH(int, files);
    QString error;
    auto reader = ZipReader::openData(qv::test::makeZipByPython(writes), &error);
    QVERIFY2(reader, qPrintable(error));
    // Only the middle limit is on: contents may be up to 100 times their packed size. The limits
    // per entry and for the total stay off.
    reader->setExpansionLimits({0, 100, 0});
    QTemporaryDir target;
    QCOMPARE(reader->extractAll(target.path(), &error), files > 0);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), files);
    if (files == 0)
        QVERIFY2(error.contains(QStringLiteral("100 veces")), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_ZipReader)
#include "tst_zipreader.moc"
