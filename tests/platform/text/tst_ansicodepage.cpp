/*
 * Checks the conversion between single bytes and Unicode text, both against itself over all 256
 * values and against the system's converter.
 */
#include "platform/text/ansicodepage.h"
#include "platform/text/textconversion.h"

#include <QTest>

using namespace qv::text;

class tst_AnsiCodePage : public QObject
{
    Q_OBJECT
private slots:
    void roundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = fromAnsi(all);
        // Byte 0x80 is the euro sign, U+20AC; 0x81 is unassigned and maps to the code point of the
        // same number, so that it can be converted back.
        QCOMPARE(text.at(0x80), QChar(0x20AC));
        QCOMPARE(text.at(0x81), QChar(0x81));
        QCOMPARE(text.at(0xF1), QChar(u'ñ'));
        QCOMPARE(toAnsi(text).value(), all);
    }

    // The system's WINDOWS-1252 converter agrees on every byte the code page assigns.
    void agreesWithSystemConverter()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, char(b));
            const auto reference = toUnicode(byte, "WINDOWS-1252");
            if (!reference)
                continue; // one of the five unassigned bytes
            QCOMPARE(fromAnsi(byte), *reference.value);
        }
    }

    void refusesOtherCharacters()
    {
        QVERIFY(!toAnsi(QStringLiteral("日本")).has_value());
        // U+0080 has no byte: 0x80 already stands for the euro sign.
        QVERIFY(!toAnsi(QString(QChar(0x80))).has_value());
    }
};

QTEST_GUILESS_MAIN(tst_AnsiCodePage)
#include "tst_ansicodepage.moc"
