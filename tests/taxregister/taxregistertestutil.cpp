/*
 * Gives the register's tests references and peers from outside the program: xmllint and Python's
 * hashlib judge results, openssl makes certificates, and Python scripts play the agency's
 * services. TestCertificates comes first, because the fake agencies are started with the paths of
 * its files. A peer reports its port on its first output line and ends when its stdin closes. The
 * submission peer also shares a temporary folder with the test, which writes the scenario there
 * and reads back the log and the kept requests.
 */
#include "taxregistertestutil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace qv::test {

namespace {

// Starts a Python peer that prints its port on its first line; 0 when it did not start.
int startPeer(QProcess &process, const QStringList &args)
{
    process.start(u"/usr/bin/python3"_s, args);
    if (!process.waitForStarted(10000))
        return 0;
    // Waits for a whole line, so that a port arriving in pieces is not cut short; it gives up when
    // 10 seconds pass without output or the peer ends.
    while (!process.canReadLine() && process.waitForReadyRead(10000)) {
    }
    // An empty or non-numeric line converts to 0, the same value as a failed start, which ok()
    // reports as false.
    return process.readLine().trimmed().toInt();
}

// The peers end when their stdin closes.
void stopPeer(QProcess &process)
{
    process.closeWriteChannel();
    // A peer that ignores the closed channel is killed after 5 seconds, and the second wait lets
    // QProcess see it end.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

MapaDocumento facturaPrueba(const QString &id)
{
    MapaDocumento doc;
    // Only the first tax group carries amounts: 100.0 at 21.0 percent gives 21.0, so the invoice
    // comes to 121. The zero groups and the empty codes are still present as keys, so hasField
    // answers true for them.
    doc.values = {
        {u"ID_INGRESOS"_s, id},
        {u"Rectificativa"_s, false},
        {u"Fecha"_s, QDate(2026, 1, 15)},
        {u"Nombre"_s, u"Cliente Nacional SA"_s},
        {u"NIF"_s, u"a-12345674"_s},
        {u"Pais"_s, u"España"_s},
        {u"Provincia"_s, u"Madrid"_s},
        {u"SinIVA"_s, false},
        {u"ClaveRegimen"_s, QString()},
        {u"CalificacionOperacion"_s, QString()},
        {u"OperacionExenta"_s, QString()},
        {u"BaseImponible1"_s, 100.0}, {u"IVA1"_s, 21.0}, {u"RE1"_s, 0.0}, {u"TotalIVA1"_s, 21.0}, {u"TotalRE1"_s, 0.0},
        {u"BaseImponible2"_s, 0.0}, {u"IVA2"_s, 0.0}, {u"RE2"_s, 0.0}, {u"TotalIVA2"_s, 0.0}, {u"TotalRE2"_s, 0.0},
        {u"BaseImponible3"_s, 0.0}, {u"IVA3"_s, 0.0}, {u"RE3"_s, 0.0}, {u"TotalIVA3"_s, 0.0}, {u"TotalRE3"_s, 0.0},
    };
    return doc;
}

QString validarConEsquema(const QByteArray &xml, const QString &schema)
{
    QTemporaryFile file;
    if (!file.open())
        return u"no temporary file"_s;
    file.write(xml);
    // xmllint is another process and reads the file by name, so the buffered bytes must reach it
    // first.
    file.flush();
    QProcess xmllint;
    xmllint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, QStringLiteral(SRCDIR "/schemas/") + schema, file.fileName()});
    if (!xmllint.waitForFinished(60000))
        return u"xmllint did not run: "_s + xmllint.errorString();
    // The exit code decides, because xmllint writes to stderr even when the document validates.
    if (xmllint.exitCode() == 0)
        return {};
    return QString::fromUtf8(xmllint.readAllStandardError());
}

QString sha256Python(const QString &text)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, u"import hashlib,sys; print(hashlib.sha256(sys.stdin.buffer.read()).hexdigest().upper())"_s});
    python.waitForStarted();
    python.write(text.toUtf8());
    // Python's read() returns only at end of input, so the channel has to be closed before
    // waiting. If Python fails, the result is empty and cannot equal a digest.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return;
    }
    QFile ext(m_dir.filePath(u"server.ext"_s));
    ext.open(QIODevice::WriteOnly);
    // The server is reached by address, and TLS clients look for that address among the
    // certificate's alternative names.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QString pass = u"pass:"_s + clientPassword();
    // The order matters: the CA must exist before it signs, each request before its certificate,
    // and the client's key and certificate before the PKCS#12 file. The chain stops at the first
    // failure, so m_error keeps the message of that command. With -nodes the key files need no
    // passphrase; only client.p12 has a password.
    m_ok = run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Prueba CA"_s,
                u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s})
        && run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s, u"/CN=127.0.0.1"_s,
                u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s})
        && run({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
                u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s, u"-out"_s, u"server.pem"_s})
        && run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s, u"/CN=Representante"_s,
                u"-keyout"_s, u"client.key"_s, u"-out"_s, u"client.csr"_s})
        && run({u"x509"_s, u"-req"_s, u"-in"_s, u"client.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
                u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-out"_s, u"client.pem"_s})
        && run({u"pkcs12"_s, u"-export"_s, u"-legacy"_s, u"-inkey"_s, u"client.key"_s, u"-in"_s, u"client.pem"_s,
                u"-passout"_s, pass, u"-out"_s, u"client.p12"_s});
}

bool TestCertificates::run(const QStringList &args)
{
    QProcess openssl;
    // The commands use bare file names, which resolve inside the temporary folder.
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(u"openssl"_s, args);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = u"openssl "_s + args.join(u' ') + u": "_s + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

QByteArray TestCertificates::clientPkcs12() const
{
    QFile file(m_dir.filePath(u"client.p12"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FakeAgency::FakeAgency(const TestCertificates &certs)
{
    // Only paths are passed on, so `certs` must still exist when the peer opens the files.
    m_port = startPeer(m_process, {QStringLiteral(SRCDIR "/fake_agency.py"), certs.serverCert(), certs.serverKey(), certs.caFile()});
}

FakeAgency::~FakeAgency()
{
    stopPeer(m_process);
}

FakeSubmissionAgency::FakeSubmissionAgency(const TestCertificates &certs)
{
    // Written before the start, so the peer finds a scenario file from the beginning; the empty
    // map becomes an empty JSON object.
    setScenario({});
    m_port = startPeer(m_process, {QStringLiteral(SRCDIR "/fake_submission_agency.py"), certs.serverCert(),
                                   certs.serverKey(), certs.caFile(), m_dir.filePath(u"scenario.json"_s),
                                   m_dir.filePath(u"log.jsonl"_s), QStringLiteral(SRCDIR "/schemas/all.xsd")});
}

FakeSubmissionAgency::~FakeSubmissionAgency()
{
    // Runs before the members are destroyed, so the peer has been stopped when m_dir removes the
    // folder.
    stopPeer(m_process);
}

void FakeSubmissionAgency::setScenario(const QVariantMap &scenario)
{
    // QSaveFile replaces the old file only on commit, so a running peer reads either the old
    // scenario or the new one, not half of it.
    QSaveFile file(m_dir.filePath(u"scenario.json"_s));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject::fromVariantMap(scenario)).toJson());
    file.commit();
}

QList<QVariantMap> FakeSubmissionAgency::requests() const
{
    QList<QVariantMap> list;
    QFile file(m_dir.filePath(u"log.jsonl"_s));
    // No log file counts as no requests received.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object().toVariantMap();
    }
    return list;
}

QString FakeSubmissionAgency::validateKeptRequests() const
{
    const QStringList kept = QDir(m_dir.path()).entryList({u"peticion-*.xml"_s}, QDir::Files);
    // Having nothing to check is reported as a complaint, since an empty answer would mean that
    // all requests were valid.
    if (kept.isEmpty())
        return u"no request kept"_s;
    QStringList args{u"--noout"_s, u"--schema"_s, QStringLiteral(SRCDIR "/schemas/all.xsd")};
    for (const QString &name : kept)
        args << m_dir.filePath(name);
    QProcess xmllint;
    xmllint.start(u"xmllint"_s, args);
    if (!xmllint.waitForFinished(120000))
        return u"xmllint did not run: "_s + xmllint.errorString();
    return xmllint.exitCode() == 0 ? QString() : QString::fromUtf8(xmllint.readAllStandardError());
}

} // namespace qv::test
