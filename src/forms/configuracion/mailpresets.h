#pragma once

#include <QString>

#include <optional>

namespace qv::configuracion {

// The SMTP settings the configuration offers for the sender addresses of the big consumer mail
// services: "TLS" is STARTTLS on the submission port, "SSL" TLS from the first byte.
struct SmtpPreset
{
    QString server;
    QString tls;
    int port = 0;
};

// The preset for a sender address, compared without regard to case; nothing for other domains.
std::optional<SmtpPreset> smtpPresetFor(const QString &address);

} // namespace qv::configuracion
