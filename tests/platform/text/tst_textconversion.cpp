/*
 * Checks convert, fromUnicode and toUnicode against the system's iconv command, run as a child
 * process on the same bytes. Each row of a data slot gives an input and its encodings, and
 * referenceIconv supplies the output and, where iconv reports it, the offset of a bad sequence.
 * Conversions that must fail are judged by their error text, which has to name an encoding. The
 * tests stop at once if iconv cannot be started.
 */
#include "platform/text/textconversion.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using qv::text::convert;

namespace {

struct Reference
{
    bool ok = false;
    QByteArray output;
    // Stays -1 when iconv's message gives no offset; the test then skips its check of the byte
    // number.
    qsizetype position = -1; // the offset iconv names for a bad sequence
};

// The system's iconv command, the reference every conversion is checked against.
Reference referenceIconv(const QByteArray &input, const QByteArray &from, const QByteArray &to)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"), QString::fromLatin1(to)});
    if (!iconv.waitForStarted(10000))
        qFatal("iconv command not found");
    iconv.write(input);
    // Iconv reads until its input ends. Without this close it would wait for more, and
    // waitForFinished would run into its ten seconds.
    iconv.closeWriteChannel();
    iconv.waitForFinished(10000);
    Reference ref;
    // Both conditions are needed: the exit code means nothing after a crash.
    ref.ok = iconv.exitStatus() == QProcess::NormalExit && iconv.exitCode() == 0;
    ref.output = iconv.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("position (\\d+)"))
                       .match(QString::fromLocal8Bit(iconv.readAllStandardError()));
    if (m.hasMatch())
        ref.position = m.captured(1).toLongLong();
    return ref;
}

QByteArray cp1252Printable()
{
    QByteArray bytes;
    // Bytes 0x20 to 0xFF are 224 values; leaving out the five that windows-1252 does not assign
    // gives 219. The counter is an int because a char could never pass 0xFF to end the loop.
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            bytes.append(char(b));
    }
    return bytes;
}

} // namespace

class tst_TextConversion : public QObject
{
    Q_OBJECT
private slots:
    void matchesIconvCommand_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("ok");

        // The euro sign and the long dash exist in windows-1252 but not in latin-1, so this one
        // text serves rows that succeed and a row that must fail.
        const QByteArray spanish = QStringLiteral("Factura nº 7: «Año» 1.234,56 € — Ñandú, pingüino\r\n").toUtf8();
        QTest::newRow("utf8 to windows-1252") << spanish << "UTF-8"_qba << "WINDOWS-1252"_qba << true;
        QTest::newRow("windows-1252 to utf8") << cp1252Printable() << "WINDOWS-1252"_qba << "UTF-8"_qba << true;
        QTest::newRow("utf8 to latin-1 without euro")
            << QStringLiteral("Ñandú pingüino").toUtf8() << "UTF-8"_qba << "ISO-8859-1"_qba << true;
        QTest::newRow("euro has no latin-1 byte") << spanish << "UTF-8"_qba << "ISO-8859-1"_qba << false;
        QTest::newRow("utf8 to utf7") << spanish << "UTF-8"_qba << "UTF-7"_qba << true;
        QTest::newRow("utf8 to utf7 ending in an accent") << QStringLiteral("Café").toUtf8() << "UTF-8"_qba << "UTF-7"_qba << true;
        QTest::newRow("utf7 to utf8") << "A+APE-o +IKw- y +-1"_qba << "UTF-7"_qba << "UTF-8"_qba << true;
        // The input ends without the minus that would close the encoded run, and the conversion
        // must still succeed.
        QTest::newRow("utf7 ending inside a run") << "Caf+AOk"_qba << "UTF-7"_qba << "UTF-8"_qba << true;
        QTest::newRow("utf8 to utf16 with bom") << spanish << "UTF-8"_qba << "UTF-16"_qba << true;
        // The length is passed because the bytes include a zero, where a plain C string would end.
        QTest::newRow("utf16le to utf8")
            << QByteArray("\xAC\x20\x3D\xD8\x00\xDE", 6) << "UTF-16LE"_qba << "UTF-8"_qba << true;
        QTest::newRow("empty") << QByteArray() << "UTF-8"_qba << "UTF-16LE"_qba << true;
        QTest::newRow("invalid utf8 byte") << "ab\xFF"_qba << "UTF-8"_qba << "UTF-16LE"_qba << false;
        QTest::newRow("cut-off utf8 character") << "ab\xC3"_qba << "UTF-8"_qba << "WINDOWS-1252"_qba << false;
        QTest::newRow("lone utf16 surrogate")
            << QByteArray("a\0\x3D\xD8", 4) << "UTF-16LE"_qba << "UTF-8"_qba << false;
        // The line takes 61 bytes in UTF-8, so 5000 copies make 305,000 bytes, enough to show
        // errors at the seams of a conversion done in pieces.
        QTest::newRow("large text") << spanish.repeated(5000) << "UTF-8"_qba << "UTF-7"_qba << true;
    }

    void matchesIconvCommand()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, ok);

        const Reference ref = referenceIconv(input, from, to);
        // The row's expectation is checked against iconv first, so a row that disagrees with the
        // installed command fails here and not as an error of convert.
        QCOMPARE(ref.ok, ok);
        const auto result = convert(input, from.constData(), to.constData());
        QCOMPARE(bool(result), ok);
        if (ok) {
            QCOMPARE(result.value.value(), ref.output);
            QVERIFY(result.error.isEmpty());
            return;
        }
        QVERIFY(result.error.contains(QString::fromLatin1(from)));
        // For a bad byte after "ab" the offset is 2, and the error must then contain "byte 2".
        if (ref.position >= 0)
            QVERIFY2(result.error.contains(QStringLiteral("byte %1").arg(ref.position)), qPrintable(result.error));
    }

    void unknownEncodingNamed()
    {
        const auto result = convert("x", "NO-SUCH-ENCODING", "UTF-8");
        QVERIFY(!result);
        QVERIFY(result.error.contains(QStringLiteral("NO-SUCH-ENCODING")));
        QVERIFY(!convert("x", "", "UTF-8"));
        // A null encoding name must come back as a failed result, not as a crash.
        QVERIFY(!convert("x", "UTF-8", nullptr));
    }

    void unicodeTextBothWays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("utf7") << QStringLiteral("Año 2024: 12 € + 3 ✓") << "UTF-7"_qba;
        QTest::newRow("windows-1252") << QStringLiteral("Ñandú “citado” — 5 €") << "WINDOWS-1252"_qba;
        // The emoji takes two UTF-16 units in a QString but a single four-byte sequence in UTF-8,
        // so the pair must be joined and split again.
        QTest::newRow("utf8 outside the basic plane") << QStringLiteral("nota 😀 fin") << "UTF-8"_qba;
        QTest::newRow("empty") << QString() << "UTF-8"_qba;
    }

    void unicodeTextBothWays()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        const auto bytes = qv::text::fromUnicode(text, encoding.constData());
        QVERIFY2(bool(bytes), qPrintable(bytes.error));
        // Comparing with iconv before going back matters: a round trip alone would also pass if
        // both directions shared the same mistake.
        QCOMPARE(*bytes.value, referenceIconv(text.toUtf8(), "UTF-8", encoding).output);
        const auto back = qv::text::toUnicode(*bytes.value, encoding.constData());
        QVERIFY2(bool(back), qPrintable(back.error));
        QCOMPARE(*back.value, text);
    }

    void unrepresentableCharacterRefused()
    {
        const auto result = qv::text::fromUnicode(QStringLiteral("ok 日本"), "WINDOWS-1252");
        QVERIFY(!result);
        // Here the error names the target encoding, the only one the caller gave.
        QVERIFY(result.error.contains(QStringLiteral("WINDOWS-1252")));
    }
};

QTEST_GUILESS_MAIN(tst_TextConversion)
#include "tst_textconversion.moc"
