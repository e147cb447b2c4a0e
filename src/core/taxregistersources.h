#pragma once

#include "taxregister/verifactuentorno.h"

class TDataModuleMain;
class TQCrypt;

// The data module's configuration row as the tax-register engine reads it: fresh at each call,
// protected secrets decrypted.
class ConfigurationRowSource : public verifactu::ConfiguracionSource
{
public:
    explicit ConfigurationRowSource(const TDataModuleMain &dataModule)
        : m_dataModule(dataModule)
    {
    }
    QVariant value(const QString &column) const override;

private:
    const TDataModuleMain &m_dataModule;
};

// The representative's client certificate from the text cipher: the archive fetched once per
// run and the password decrypted from its metadata.
class RepresentativeCertificate : public verifactu::CertificadoSource
{
public:
    explicit RepresentativeCertificate(TQCrypt &crypt)
        : m_crypt(crypt)
    {
    }
    std::optional<verifactu::CertificadoCliente> certificado() override;

private:
    TQCrypt &m_crypt;
};
