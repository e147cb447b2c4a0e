#include "documentsketch.h"
#include "rtfsamples.h"
#include "platform/richtext/rtfreader.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>

using namespace qv::richtext;

namespace {

void addRows(const QList<RtfSample> &samples)
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    for (const RtfSample &sample : samples)
        QTest::newRow(sample.name) << sample.rtf << sample.expected;
}

} // namespace

class tst_RtfReader : public QObject
{
    Q_OBJECT
private slots:
    void readsSamples_data()
    {
        addRows(wellFormedSamples());
    }

    void readsSamples()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QTextDocument document;
        QVERIFY(readRtf(rtf, &document));
        QCOMPARE(sketch(document), expected);
    }

    void fontsAndSizes()
    {
        QTextDocument document;
        QVERIFY(readRtf(QByteArray(R"({\rtf1\deff0{\fonttbl{\f0\fnil Arial;}{\f1\froman{\*\panose 0}Times New Roman;}})"
                                   R"(a\f1\fs28 b\fs c\plain d\par})"),
                        &document));
        QTextCursor cursor(&document);
        const auto formatAt = [&](int position) {
            cursor.setPosition(position + 1);
            return cursor.charFormat();
        };
        QCOMPARE(formatAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
        QCOMPARE(formatAt(0).fontPointSize(), 12.0);
        QCOMPARE(formatAt(1).fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
        QCOMPARE(formatAt(1).fontPointSize(), 14.0);
        QCOMPARE(formatAt(2).fontPointSize(), 12.0);
        QCOMPARE(formatAt(3).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    }

    void textColumnForm()
    {
        QTextDocument document;
        // Up to U+00FF a character is a code-page byte; beyond it, itself.
        QVERIFY(readRtf(QStringLiteral("{\\rtf1\\ansicpg1252 \u0080 日本\\par}"), &document));
        QCOMPARE(sketch(document), QStringLiteral("€ 日本"));
    }

    void plainText_data()
    {
        addRows(plainTextSamples());
    }

    void plainText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QCOMPARE(plainTextFromRtf(rtf), expected);
    }

    void malformedInput_data()
    {
        addRows(malformedInputSamples());
    }

    void malformedInput()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QTextDocument document;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!readRtf(rtf, &document));
        QCOMPARE(sketch(document), expected);
        QVERIFY2(clock.elapsed() < 5000, "malformed input must not take long");
    }

    // Random bytes weighted towards the format's own syntax never crash or hang the reader.
    void randomInputSurvives()
    {
        static const char alphabet[] = "{}\\\\\\'*uc0123456789-abfsparlinebdx ;\xe9\x80";
        QRandomGenerator random(20241217);
        for (int round = 0; round < 3000; ++round) {
            QByteArray rtf = "{\\rtf1 ";
            const int length = random.bounded(400);
            for (int i = 0; i < length; ++i)
                rtf += alphabet[random.bounded(int(sizeof(alphabet) - 1))];
            QTextDocument document;
            readRtf(rtf, &document);
            plainTextFromRtf(rtf);
        }
    }
};

QTEST_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
