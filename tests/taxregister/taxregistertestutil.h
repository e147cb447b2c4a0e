#pragma once

#include "taxregister/verifactuentorno.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace qv::test {

// A configuration row and a document row held in maps, for the engine's tests.
class MapaConfiguracion : public verifactu::ConfiguracionSource
{
public:
    QVariant value(const QString &column) const override { return values.value(column); }
    QVariantMap values;
};

class MapaDocumento : public verifactu::DocumentoSource
{
public:
    bool atEnd() const override { return end; }
    bool hasField(const QString &name) const override { return values.contains(name); }
    QVariant value(const QString &name) const override { return values.value(name); }
    QVariantMap values;
    bool end = false;
};

// A client certificate held in memory; no certificate while pkcs12 is empty. Counts the calls.
class CertificadoPrueba : public verifactu::CertificadoSource
{
public:
    std::optional<verifactu::CertificadoCliente> certificado() override
    {
        ++calls;
        if (pkcs12.isEmpty())
            return std::nullopt;
        return verifactu::CertificadoCliente{pkcs12, password};
    }
    QByteArray pkcs12;
    QString password;
    int calls = 0;
};

// A Madrid wall-clock time, as the data layer gives date-times.
inline QDateTime wall(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// A sales invoice of 100 at 21% to a Spanish customer.
MapaDocumento facturaPrueba(const QString &id);

// Validates a document with xmllint against the agency's schemas kept beside the tests (the
// submission's by default; "consulta.xsd" for the record query). Returns xmllint's complaints,
// empty when the document is valid.
QString validarConEsquema(const QByteArray &xml, const QString &schema = QStringLiteral("all.xsd"));

// SHA-256 of the UTF-8 text computed by Python's hashlib, upper-case hex: a reference made
// outside the program.
QString sha256Python(const QString &text);

// A test CA, a server certificate for 127.0.0.1 and a client certificate as PKCS#12, made with
// the openssl command in a temporary folder.
class TestCertificates
{
public:
    TestCertificates();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString serverCert() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString serverKey() const { return m_dir.filePath(QStringLiteral("server.key")); }
    // Written with the legacy PKCS#12 ciphers that older certificate files use.
    QByteArray clientPkcs12() const;
    QString clientPassword() const { return QStringLiteral("prueba-1234"); }

private:
    bool run(const QStringList &args);
    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};

// The fake NIF-check service (fake_agency.py) on 127.0.0.1.
class FakeAgency
{
public:
    explicit FakeAgency(const TestCertificates &certs);
    ~FakeAgency();
    bool ok() const { return m_port > 0; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

// The fake record-submission service (fake_submission_agency.py) on 127.0.0.1: it answers from
// a scenario (JSON) and logs every request it receives, checked by xmllint against the schemas.
class FakeSubmissionAgency
{
public:
    explicit FakeSubmissionAgency(const TestCertificates &certs);
    ~FakeSubmissionAgency();
    bool ok() const { return m_port > 0; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // The scenario of the next requests (see the script for its keys).
    void setScenario(const QVariantMap &scenario);
    // One map per request received: nif, incidencia, registros (num, fecha, ref), xmllint.
    QList<QVariantMap> requests() const;
    // xmllint's complaints about the requests kept under the scenario "validar": "despues";
    // empty when every one is valid (and there is at least one).
    QString validateKeptRequests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace qv::test
