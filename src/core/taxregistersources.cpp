/*
 * Serves the tax-register interfaces by forwarding to the data module and the cipher, which are
 * held by reference and must outlive these objects.
 */
#include "core/taxregistersources.h"

#include "core/datamodulemain.h"
#include "core/services/tqcrypt.h"

QVariant ConfigurationRowSource::value(const QString &column) const
{
    return m_dataModule.ConfigValue(column);
}

std::optional<verifactu::CertificadoCliente> RepresentativeCertificate::certificado()
{
    const std::optional<QByteArray> pkcs12 = m_crypt.GetRepCertStream(1);
    // Without an archive the password is not decrypted at all.
    if (!pkcs12)
        return std::nullopt;
    return verifactu::CertificadoCliente{*pkcs12, m_crypt.DecodeAESText(m_crypt.sRepCertPass)};
}
