/*
 * Converts dates, amounts, times and offsets into the exact text that tax register records carry,
 * and builds the strings that are hashed into their fingerprints. Since the fingerprint covers
 * these texts character by character, a change of format here changes the hash. Wall-clock times
 * are held as UTC values so that Qt never converts them; the real Madrid offset is added only when
 * the text is written. Unusable dates and offsets throw, while HoraMuro reports a missing time as
 * an invalid value.
 */
#include "taxregister/aeatformat.h"

#include "platform/i18n/translate.h"
#include "taxregister/codelists.h"
#include "taxregister/taxregistererror.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

QDate parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    // The first matching form wins, and slashed dates are read day first: 03/04/2026 is 3 April.
    for (const QString &format : {u"dd/MM/yyyy"_s, u"d/M/yyyy"_s, u"dd-MM-yyyy"_s, u"yyyy-MM-dd"_s}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    // A date-time text (ISO, with or without a time part) as the data layer may show it.
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // The date is taken as written, without moving it to another time zone.
    if (dt.isValid())
        return dt.date();
    for (const QString &format : {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"dd/MM/yyyy HH:mm:ss"_s}) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid())
            return d.date();
    }
    // A null date tells FechaAEAT that no form matched; the exception is raised there.
    return {};
}

} // namespace

QString FechaAEAT(const QVariant &date)
{
    QDate d;
    switch (date.typeId()) {
    case QMetaType::QDate:
        d = date.toDate();
        break;
    case QMetaType::QDateTime:
        d = date.toDateTime().date();
        break;
    case QMetaType::QString:
        d = parseDateText(date.toString());
        break;
    // Other types, a null variant among them, leave the date invalid and so end in the exception
    // below.
    default:
        break;
    }
    if (!d.isValid())
        throw TaxRegisterError(qv::i18n::tr(u"Fecha inválida"_s));
    return d.toString(u"dd-MM-yyyy"_s);
}

qint64 DiezMilesimas(double amount)
{
    // Rounding after scaling removes binary noise: 0.1 + 0.2 gives exactly 3000.
    return qRound64(amount * 10000.0);
}

QString ImporteAEAT(qint64 diezMilesimas)
{
    const bool negative = diezMilesimas < 0;
    // Negating the lowest qint64 would overflow. Adding 1 first, negating, and adding the 1 back
    // as unsigned works for every value.
    const quint64 magnitude = negative ? quint64(-(diezMilesimas + 1)) + 1 : quint64(diezMilesimas);
    // Half a cent is added to the magnitude, so both signs round alike: 12349 gives 123 cents,
    // 12350 gives 124, and -12350 ends as "-1.24".
    const quint64 cents = (magnitude + 50) / 100;
    const QString digits = QString::number(cents / 100) + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
    // No minus sign when the amount rounds to zero: -49 gives "0.00".
    return negative && cents != 0 ? u'-' + digits : digits;
}

QString HuellaSHA256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

bool EsPaisUE(const QString &pais)
{
    // Only the case is evened out; blanks around the code would make it unknown.
    return PaisesUE().contains(pais.toUpper());
}

QTimeZone ZonaHorariaAEAT()
{
    static const QTimeZone zone("Europe/Madrid");
    return zone;
}

QString HusoHorario(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return u"Z"_s;
    // Works on the magnitude so that the sign is written once: -12600 is 210 minutes, giving
    // "-03:30". Odd seconds are dropped.
    const int minutes = qAbs(offsetSeconds) / 60;
    return (offsetSeconds < 0 ? u'-' : u'+') + QString::number(minutes / 60).rightJustified(2, u'0') + u':'
         + QString::number(minutes % 60).rightJustified(2, u'0');
}

QString FechaHoraHusoGenRegistro(const QDateTime &horaMadrid, const QString &huso)
{
    // Accepts "Z" or a signed two-digit hour from 00 to 14 with minutes, so "+1:00", "+15:00" and
    // an empty text are refused.
    static const QRegularExpression form(u"^(Z|[+-](0\\d|1[0-4]):[0-5]\\d)$"_s);
    if (!form.match(huso).hasMatch())
        throw TaxRegisterError(qv::i18n::tr(u"Fecha inválida"_s));
    // The offset is only appended; the time is not converted to it.
    return horaMadrid.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s) + huso;
}

QString FechaHoraHusoGenRegistro(const QDateTime &horaMadrid)
{
    // Keeps the clock fields to the second and labels them UTC, so that the arithmetic below is
    // free of the computer's own time zone.
    const QDateTime wall(horaMadrid.date(), QTime(horaMadrid.time().hour(), horaMadrid.time().minute(),
                                                  horaMadrid.time().second()), Qt::UTC);
    const QTimeZone zone = ZonaHorariaAEAT();
    // The offset whose instant, under Madrid's rules, has that offset. Two fit in the repeated
    // autumn hour: summer time is taken, so the stated instant is never later than the true one
    // (a generation time in the future would be refused). None fits in the skipped spring hour,
    // which no Madrid clock shows: standard time.
    const int standard = zone.standardTimeOffset(wall);
    int offset = standard;
    // Subtracting a candidate gives the instant at which a clock with that offset shows this time.
    // For 12:00 on 1 July 2026, +2 h gives 10:00 UTC, when Madrid is at +2 h, so it is taken. In
    // January that test fails and +1 h fits. On 25 October 2026 at 02:30 both would fit, and the
    // order of the list decides for +2 h.
    for (const int candidate : {standard + 3600, standard}) {
        if (zone.offsetFromUtc(wall.addSecs(-candidate)) == candidate) {
            offset = candidate;
            break;
        }
    }
    return FechaHoraHusoGenRegistro(wall, HusoHorario(offset));
}

QDateTime HoraMuro(const QVariant &value)
{
    QDateTime dt;
    if (value.typeId() == QMetaType::QDateTime) {
        dt = value.toDateTime();
    } else if (value.typeId() == QMetaType::QDate) {
        // A date without a time counts as midnight.
        dt = QDateTime(value.toDate(), QTime(0, 0));
    } else if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        for (const QString &format : {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-dd"_s}) {
            dt = QDateTime::fromString(t, format);
            if (dt.isValid())
                break;
        }
        // Tried last. An offset in the text is ignored: 10:30:00+01:00 stays 10:30.
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    // The zero date of older rows (1899-12-30) counts as no date.
    if (!dt.isValid() || dt.date().year() <= 1899)
        return {};
    // Relabels the fields as UTC without converting them, whatever time zone the value had.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

QString HuellaRegistroAlta::cadena() const
{
    // Names, order and separators are all part of the hashed text, and values go in without
    // trimming or escaping. A first record still writes "&Huella=" with nothing after it. Within
    // the struct, FechaHoraHusoGenRegistro means the field, not the functions of that name.
    return u"IDEmisorFactura="_s + IDEmisorFactura + u"&NumSerieFactura="_s + NumSerieFactura
         + u"&FechaExpedicionFactura="_s + FechaExpedicionFactura + u"&TipoFactura="_s + TipoFactura
         + u"&CuotaTotal="_s + CuotaTotal + u"&ImporteTotal="_s + ImporteTotal + u"&Huella="_s + Huella
         + u"&FechaHoraHusoGenRegistro="_s + FechaHoraHusoGenRegistro;
}

QString HuellaRegistroAnulacion::cadena() const
{
    // Has its own field names and carries neither invoice type nor amounts, so the two kinds of
    // record can't share one function.
    return u"IDEmisorFacturaAnulada="_s + IDEmisorFacturaAnulada + u"&NumSerieFacturaAnulada="_s + NumSerieFacturaAnulada
         + u"&FechaExpedicionFacturaAnulada="_s + FechaExpedicionFacturaAnulada + u"&Huella="_s + Huella
         + u"&FechaHoraHusoGenRegistro="_s + FechaHoraHusoGenRegistro;
}

} // namespace verifactu
