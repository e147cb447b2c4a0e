/*
 * Sends messages through the mail library and checks what reaches the mail program. The installed
 * capture handler writes the mailto address it receives to a file in a temporary folder, and the
 * tests decode that file. The handler is chosen through an environment variable shared by the
 * whole process, so the tests depend on it being restored after a change. The result of a send is
 * told apart as 1, 0 or no value at all.
 */
#include "mail/mapilibrary.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The mail program library end to end: the real xdg-email hands the address to a capture
// handler that stands in for the user's mail program.
class tst_QMapi : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_capture;

    // The variable is inherited by the processes started later, so the choice outlasts the test
    // that makes it.
    void useMailer(const QString &command) { qputenv("MAILER", command.toUtf8()); }

    // No capture file gives an empty array, which the tests read as nothing handed over.
    QByteArray captured() const
    {
        QFile file(m_capture);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_capture = m_dir.filePath(QStringLiteral("captured.txt"));
        QVERIFY(!qv::test::installCaptureMailer(m_dir.path(), m_capture).isEmpty());
    }

    // Without this, an address left by an earlier test would pass for the current one.
    void init() { QFile::remove(m_capture); }

    void messageReachesTheMailProgramIntact()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("factura 1.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        qv::mail::MapiLibrary library(QStringLiteral(PROGRAMDIR));
        QVERIFY2(library.loaded(), qPrintable(library.error()));
        qv::mail::MapiMessage message;
        message.to = QStringLiteral("ana@example.com; josé@ejemplo.es");
        message.cc = QStringLiteral("copia@example.com");
        message.subject = QStringLiteral("Factura nº 1 & más: «año» \U0001F600");
        message.body = QStringLiteral("Línea 1\nLínea 2?=&");
        message.files = pdf;
        QCOMPARE(library.sendEmail(message), std::optional<int>(1));

        const QByteArray address = captured();
        // The "; " between recipients becomes a bare comma, and é becomes its two UTF-8 bytes,
        // %C3%A9.
        QVERIFY2(address.startsWith("mailto:ana@example.com,jos%C3%A9@ejemplo.es?"), address.constData());
        QVERIFY(!address.contains(' '));   // RFC 6068: nothing unencoded that needs encoding
        const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QMap<QString, QString> fields;
        // Splitting at & works only because an & inside a value is encoded.
        for (const QByteArray &pair : address.mid(address.indexOf('?') + 1).split('&')) {
            const int eq = pair.indexOf('=');
            fields.insert(QString::fromLatin1(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1)));
        }
        QCOMPARE(fields.value(QStringLiteral("subject")), message.subject);
        // The body's single \n must arrive as \r\n.
        QCOMPARE(fields.value(QStringLiteral("body")), QStringLiteral("Línea 1\r\nLínea 2?=&"));
        QCOMPARE(fields.value(QStringLiteral("cc")), QStringLiteral("copia@example.com"));
        QVERIFY(fields.value(QStringLiteral("attach")).endsWith(QStringLiteral("factura 1.pdf")));
    }

    void refusedByTheMailProgramGivesZero()
    {
        // The false command exits with a failure status, which must come back as 0.
        useMailer(QStringLiteral("false"));
        qv::mail::MapiLibrary library(QStringLiteral(PROGRAMDIR));
        qv::mail::MapiMessage message;
        message.to = QStringLiteral("ana@example.com");
        QCOMPARE(library.sendEmail(message), std::optional<int>(0));
        useMailer(m_dir.filePath(QStringLiteral("capture-mailer")));
    }

    void missingLibraryIsReported()
    {
        QTemporaryDir empty;
        qv::mail::MapiLibrary library(empty.path());
        QVERIFY(!library.loaded());
        QVERIFY(library.error().contains(QStringLiteral("libqMapi.so")));
        // No value means that no library could be called, unlike 0, where the mail program
        // refused.
        QCOMPARE(library.sendEmail({}), std::nullopt);
        QVERIFY(captured().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_QMapi)
#include "tst_qmapi.moc"
