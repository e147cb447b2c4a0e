/*
 * Turns the texts of a connection's settings into checked values, raising a DatabaseError for a
 * driver, host or port it can't use.
 */
#include "platform/data/connectionparams.h"

#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"

namespace qv::data {

QString ConnectionParams::trustedCertificates() const
{
    return caFile.isEmpty() ? QStringLiteral("/etc/ssl/certs/ca-certificates.crt") : caFile;
}

Driver ConnectionParams::driverFromName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return Driver::SQLite;
    if (n.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return Driver::PostgreSQL;
    throw DatabaseError(qv::i18n::tr("El controlador de base de datos \"%1\" no está disponible en este "
                                       "sistema: use SQLite o PostgreSQL.").arg(n));
}

bool ConnectionParams::encryptFromText(const QString &text)
{
    // Only "No", in any case and with or without spaces around it, gives false; an empty text, "0"
    // or "false" gives true.
    return text.trimmed().compare(QLatin1String("No"), Qt::CaseInsensitive) != 0;
}

void ConnectionParams::setServer(const QString &hostAndPort)
{
    const QString s = hostAndPort.trimmed();
    // "srv:5433" gives host "srv" and port 5433, "srv" alone keeps 5432, and ":5433" is refused
    // because nothing is left before the colon.
    const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
    QString h = s;
    int p = 5432;
    if (colon >= 0) {
        bool ok = false;
        p = s.mid(colon + 1).toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            throw DatabaseError(qv::i18n::tr("El puerto del servidor \"%1\" no es válido.").arg(s));
        h = s.left(colon);
    }
    if (h.isEmpty())
        throw DatabaseError(qv::i18n::tr("No se ha indicado el servidor de base de datos."));
    // Both are assigned after the last check, so a throw leaves the earlier server in place.
    host = h;
    port = p;
}

} // namespace qv::data
