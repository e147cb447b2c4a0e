#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariant>

// Date, amount and fingerprint forms shared by the records, their submission and the QR address.
namespace verifactu {

// A date (QDate, QDateTime or a date text) as "dd-mm-yyyy". Throws TaxRegisterError("Fecha inválida").
QString FechaAEAT(const QVariant &date);

// An amount in ten-thousandths: the amount times 10,000 rounded half away from zero.
qint64 DiezMilesimas(double amount);

// Ten-thousandths written with exactly two decimals, a point and no grouping, whatever the locale;
// the cents are rounded half away from zero.
QString ImporteAEAT(qint64 diezMilesimas);

// SHA-256 of the UTF-8 bytes, 64 upper-case hexadecimal digits.
QString HuellaSHA256(const QString &text);

// One of the 27 EU member states ("ES" included), compared upper-cased.
bool EsPaisUE(const QString &pais);

// The time zone of the records: every server time of the register is a wall-clock time there.
QTimeZone ZonaHorariaAEAT();

// A UTC offset as an xs:dateTime ends: "+01:00", "-03:30", or "Z" for none.
QString HusoHorario(int offsetSeconds);

// A wall-clock time of Madrid as an xs:dateTime, to the second, ending with the offset it had
// (as HusoHorario writes it): "2026-01-15T10:30:05+01:00". Throws TaxRegisterError("Fecha
// inválida") for an offset of another form.
QString FechaHoraHusoGenRegistro(const QDateTime &horaMadrid, const QString &huso);

// The same for a record written before its offset was kept: the offset that Madrid's rules
// give the wall time; in the repeated autumn hour summer time is taken.
QString FechaHoraHusoGenRegistro(const QDateTime &horaMadrid);

// A date-time column as a wall-clock time, fields only (held as UTC so no conversion
// ever applies to it); invalid for NULL, an unreadable value or the zero date.
QDateTime HoraMuro(const QVariant &value);

// The values of a record that enter its fingerprint, already in their agency form.
struct HuellaRegistroAlta
{
    QString IDEmisorFactura;
    QString NumSerieFactura;
    QString FechaExpedicionFactura;   // dd-mm-yyyy
    QString TipoFactura;
    QString CuotaTotal;               // as ImporteAEAT writes it
    QString ImporteTotal;
    QString Huella;                   // previous record's, empty for the first
    QString FechaHoraHusoGenRegistro;

    QString cadena() const;
    QString huella() const { return HuellaSHA256(cadena()); }
};

// The values of a cancellation record that enter its fingerprint, in their agency form.
struct HuellaRegistroAnulacion
{
    QString IDEmisorFacturaAnulada;
    QString NumSerieFacturaAnulada;
    QString FechaExpedicionFacturaAnulada;   // dd-mm-yyyy
    QString Huella;                          // previous record's, empty for the first
    QString FechaHoraHusoGenRegistro;

    QString cadena() const;
    QString huella() const { return HuellaSHA256(cadena()); }
};

} // namespace verifactu
