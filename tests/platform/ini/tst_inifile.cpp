/*
 * Tests IniFile on real files: defaults, reading, rewriting, deleting, errors and permissions.
 * Several tests put raw bytes on disk with write(), change them through one IniFile and read them
 * through a second, which shows that the change reached the disk and not just the first object's
 * memory. The temporary folder lasts for the whole run and write() reuses one file name, so each
 * call replaces what an earlier test left.
 */
#include "platform/ini/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using qv::ini::IniFile;

class tst_IniFile : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesDefaults();
    void readsWithoutRegardToCase();
    void valuesAreVerbatim_data();
    void valuesAreVerbatim();
    void rewriteKeepsCommentsAndOrder();
    void windowsCodePageFileIsRead();
    void deleteKeyAndSection();
    void lineBreakCannotForgeAKey();
    void unwritableFolderReportsError();
    void ownerOnlyFile_data();
    void ownerOnlyFile();

private:
    QString write(const QByteArray &content);
    QTemporaryDir m_dir;
};

QString tst_IniFile::write(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("cfg.ini"));
    QFile f(path);
    // Without the Text flag the bytes reach the disk as given, so the \r\n in the tests is the
    // same on every platform.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    // The QFile flushes and closes as it goes out of scope, so the caller can open the path at
    // once.
    return path;
}

void tst_IniFile::missingFileGivesDefaults()
{
    IniFile ini(m_dir.filePath(QStringLiteral("none.ini")));
    QVERIFY(!ini.fileExists());
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("Driver"), QStringLiteral("MSSQL")),
             QStringLiteral("MSSQL"));
    QCOMPARE(ini.readInteger(QStringLiteral("RTF"), QStringLiteral("FontSize"), 10), 10);
    QVERIFY(!ini.sectionExists(QStringLiteral("Server")));
    // Reading defaults must not create the file as a side effect.
    QVERIFY(!QFile::exists(ini.fileName()));
}

void tst_IniFile::readsWithoutRegardToCase()
{
    IniFile ini(write("[Server]\r\nDebug=Yes\r\n[directory]\r\npath=/datos\r\n"));
    QCOMPARE(ini.readString(QStringLiteral("SERVER"), QStringLiteral("debug")), QStringLiteral("Yes"));
    QCOMPARE(ini.readString(QStringLiteral("Directory"), QStringLiteral("Path")), QStringLiteral("/datos"));
    QVERIFY(ini.writeString(QStringLiteral("DIRECTORY"), QStringLiteral("PATH"), QStringLiteral("/otra")));
    IniFile again(ini.fileName());
    // The write through PATH has to change the existing key and keep its spelling; a second key
    // would show up in this list.
    QCOMPARE(again.keys(QStringLiteral("Directory")), QStringList{QStringLiteral("path")});
    QCOMPARE(again.readString(QStringLiteral("directory"), QStringLiteral("path")), QStringLiteral("/otra"));
}

void tst_IniFile::valuesAreVerbatim_data()
{
    QTest::addColumn<QString>("value");
    // Only the first = after the key is a separator, so the line User=a=b==c reads back as a=b==c.
    QTest::newRow("equals") << QStringLiteral("a=b==c");
    QTest::newRow("semicolon") << QStringLiteral("uno;dos; tres");
    QTest::newRow("non-ascii") << QStringLiteral("Español ñ € Ç");
    QTest::newRow("quotes and brackets") << QStringLiteral("\"[x]\" 'y'");
    QTest::newRow("base64") << QStringLiteral("QUJD+/9=");
    // An empty value still counts as present, so the read must return it and not the word default.
    QTest::newRow("empty") << QString();
}

void tst_IniFile::valuesAreVerbatim()
{
    QFETCH(QString, value);
    const QString path = m_dir.filePath(QStringLiteral("verbatim.ini"));
    // Each row starts without a file, so the value of the row before cannot be read back by
    // mistake.
    QFile::remove(path);
    {
        IniFile ini(path);
        QVERIFY(ini.writeString(QStringLiteral("Server"), QStringLiteral("User"), value));
    }
    IniFile ini(path);
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("User"), QStringLiteral("default")), value);
    QVERIFY(ini.valueExists(QStringLiteral("Server"), QStringLiteral("User")));
}

void tst_IniFile::rewriteKeepsCommentsAndOrder()
{
    IniFile ini(write("; cabecera\r\n[Server]\r\nUser=u\r\nDriver=SQLite\r\n\r\n[RTF]\r\nFontName=Arial\r\n"));
    // The new key goes after Driver, the last one of its section, and before the blank line that
    // precedes [RTF].
    QVERIFY(ini.writeString(QStringLiteral("Server"), QStringLiteral("Idiom"), QStringLiteral("English")));
    // A section that does not exist yet is added at the end, with a blank line before it.
    QVERIFY(ini.writeString(QStringLiteral("Nueva"), QStringLiteral("K"), QStringLiteral("v")));
    QFile f(ini.fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("; cabecera\r\n[Server]\r\nUser=u\r\nDriver=SQLite\r\nIdiom=English\r\n\r\n"
                                     "[RTF]\r\nFontName=Arial\r\n\r\n[Nueva]\r\nK=v\r\n"));
}

void tst_IniFile::windowsCodePageFileIsRead()
{
    // Byte 0xF1 is ñ in Windows-1252, but followed by the letter o it is not valid UTF-8, so the
    // reader has to fall back to the code page. The escape ends before o because that is no hex
    // digit.
    IniFile ini(write("[Server]\r\nIdiom=Espa\xf1ol\r\n"));
    QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("Idiom")), QStringLiteral("Español"));
}

void tst_IniFile::deleteKeyAndSection()
{
    IniFile ini(write("[Server]\r\nUser=u\r\nPass=p\r\n[X]\r\nA=1\r\n"));
    QVERIFY(ini.deleteKey(QStringLiteral("server"), QStringLiteral("PASS")));
    QVERIFY(ini.eraseSection(QStringLiteral("x")));
    IniFile again(ini.fileName());
    QVERIFY(!again.valueExists(QStringLiteral("Server"), QStringLiteral("Pass")));
    QCOMPARE(again.readString(QStringLiteral("Server"), QStringLiteral("User")), QStringLiteral("u"));
    QCOMPARE(again.sections(), QStringList{QStringLiteral("Server")});
}

void tst_IniFile::lineBreakCannotForgeAKey()
{
    IniFile ini(write(""));
    // Written as it stands, this value would put a line Debug=Yes under [Server], and the next
    // reader would take it for a key.
    QVERIFY(ini.writeString(QStringLiteral("Server"), QStringLiteral("User"), QStringLiteral("x\r\nDebug=Yes")));
    IniFile again(ini.fileName());
    QVERIFY(!again.valueExists(QStringLiteral("Server"), QStringLiteral("Debug")));
}

void tst_IniFile::unwritableFolderReportsError()
{
    // No folder can be made under /proc, even by root, so the write fails whichever user runs the
    // test.
    IniFile ini(QStringLiteral("/proc/quorvel-no-such-folder/cfg.ini"));
    QVERIFY(!ini.writeString(QStringLiteral("Server"), QStringLiteral("User"), QStringLiteral("u")));
    QVERIFY(!ini.errorString().isEmpty());
}

void tst_IniFile::ownerOnlyFile_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("file readable by all") << true;
}

void tst_IniFile::ownerOnlyFile()
{
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("cfg.ini"));
    // The User bits are listed with the Owner bits because Qt on Unix reports both when the
    // current user owns the file, and the last comparison below is exact.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (existing) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Server]\r\nDriver=SQLite\r\n");
        file.close();
        // Starting with a file others can read shows that OwnerOnly also narrows rights that are
        // already there.
        QVERIFY(QFile::setPermissions(name, everyone));
    }
    IniFile ini(name, IniFile::Access::OwnerOnly);
    QVERIFY(ini.writeString(QStringLiteral("Server"), QStringLiteral("User"), QStringLiteral("revuelto")));
    // The User bits only repeat what the current user may do, so they are masked out; the rest
    // must be owner read and write, with nothing for group or others.
    QCOMPARE(QFileInfo(name).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(IniFile(name).readString(QStringLiteral("Server"), QStringLiteral("User")), QStringLiteral("revuelto"));

    // Other files keep what they had.
    const QString other = dir.filePath(QStringLiteral("layout.ini"));
    QVERIFY(IniFile(other).writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c")));
    QVERIFY(QFile::setPermissions(other, everyone));
    QVERIFY(IniFile(other).writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")));
    QCOMPARE(QFileInfo(other).permissions(), everyone);
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
