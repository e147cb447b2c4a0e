/*
 * Suggests mail server settings from the domain of a sender address. The domain must match
 * exactly, so a subdomain gets no preset.
 */
#include "forms/configuracion/mailpresets.h"

#include <QStringList>

namespace qv::configuracion {

std::optional<SmtpPreset> smtpPresetFor(const QString &address)
{
    const QString domain = address.trimmed().toLower().section(QLatin1Char('@'), -1);
    // Without an @, section() returns the whole text, so a bare "gmail.com" would otherwise pass
    // for an address.
    if (!address.contains(QLatin1Char('@')) || domain.isEmpty())
        return std::nullopt;
    if (domain == QLatin1String("gmail.com"))
        return SmtpPreset{QStringLiteral("smtp.gmail.com"), QStringLiteral("TLS"), 587};
    static const QStringList microsoft = {QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
                                          QStringLiteral("live.com"), QStringLiteral("msn.com")};
    if (microsoft.contains(domain))
        return SmtpPreset{QStringLiteral("smtp.office365.com"), QStringLiteral("TLS"), 587};
    // Port 465 speaks TLS from the first byte; STARTTLS there never connects.
    if (domain == QLatin1String("yahoo.com") || domain == QLatin1String("yahoo.es"))
        return SmtpPreset{QStringLiteral("smtp.mail.yahoo.com"), QStringLiteral("SSL"), 465};
    return std::nullopt;
}

} // namespace qv::configuracion
