#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What the tax-register engine takes from the rest of the program, as small interfaces so the
// data module can hand in its configuration row, its text cipher and its clock.
namespace verifactu {

// The configuration row (columns Nombre, NIF, EtiquetaIVA, RRSIF, VeriFactuActivo, ...), read
// afresh at each call.
class ConfiguracionSource
{
public:
    virtual ~ConfiguracionSource() = default;
    virtual QVariant value(const QString &column) const = 0;
};

struct CertificadoCliente
{
    QByteArray pkcs12;
    QString password;
};

// The representative's client certificate (PKCS#12 bytes and its decoded password).
class CertificadoSource
{
public:
    virtual ~CertificadoSource() = default;
    // No value when the certificate could not be had; the request then goes without one and fails.
    virtual std::optional<CertificadoCliente> certificado() = 0;
};

// The current row of a document dataset (INGRESOS or TPV).
class DocumentoSource
{
public:
    virtual ~DocumentoSource() = default;
    virtual bool atEnd() const = 0;
    virtual bool hasField(const QString &name) const = 0;
    virtual QVariant value(const QString &name) const = 0;
};

struct Entorno
{
    // A modal message box; messages are lost to the log only when none is given.
    std::function<void(const QString &)> mostrarMensaje;
    // The local wall clock (installation key); the system clock by default.
    std::function<QDateTime()> horaLocal;
};

} // namespace verifactu
