/*
 * Pins down the texts that go into a register record: amounts, dates, the digest and the string it
 * is made from, the time with Madrid's offset, and the test for EU countries. Digests are checked
 * both against Python's hashlib and against fixed values. The locale and time zone tests change
 * state of the whole process and restore it at their end, because later slots run in the same
 * process.
 */
#include "taxregister/aeatformat.h"
#include "taxregister/taxregistererror.h"

#include "taxregistertestutil.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace verifactu;

// Qt Test runs the private slots in the order declared here and pairs a slot with its table by
// name, so importe runs once for each row of importe_data. A new test has to be declared as a
// private slot to run.
class tst_AeatFormat : public QObject
{
    Q_OBJECT

private slots:
    void importe_data();
    void importe();
    void importeUnderCommaLocale();
    void diezMilesimasRounding_data();
    void diezMilesimasRounding();
    void fecha_data();
    void fecha();
    void fechaInvalida();
    void huellaMatchesPython_data();
    void huellaMatchesPython();
    void huellaCadenaFirstAndChained();
    void huellaAgencyExamples();
    void husoMadrid_data();
    void husoMadrid();
    void husoIgnoresComputerZone();
    void paisUE_data();
    void paisUE();
};

void tst_AeatFormat::importe_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 121.0 << u"121.00"_s;
    QTest::newRow("one decimal") << 1234.5 << u"1234.50"_s;
    QTest::newRow("negative") << -10.5 << u"-10.50"_s;
    QTest::newRow("negative small") << -12.3 << u"-12.30"_s;
    QTest::newRow("zero") << 0.0 << u"0.00"_s;
    QTest::newRow("no grouping") << 1234567.89 << u"1234567.89"_s;
    // The double nearest to 2.675 lies slightly below it, so rounding it straight to cents would
    // give 2.67. Going through ten-thousandths makes it 26750 first, and that half rounds up to
    // 2.68.
    QTest::newRow("half cent up") << 2.675 << u"2.68"_s;
    QTest::newRow("half cent negative") << -2.675 << u"-2.68"_s;
    // 0.0049 is 49 ten-thousandths, one short of the 50 that would round up to a cent.
    QTest::newRow("below half cent") << 0.0049 << u"0.00"_s;
    // The sign must go when nothing is left of the amount: -40 ten-thousandths gives "0.00", not
    // "-0.00".
    QTest::newRow("negative rounds to zero") << -0.004 << u"0.00"_s;
    // In doubles this product comes out slightly above 30; the excess has to vanish.
    QTest::newRow("float sum") << (0.1 + 0.2) * 100 << u"30.00"_s;
}

void tst_AeatFormat::importe()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(ImporteAEAT(DiezMilesimas(amount)), expected);
}

void tst_AeatFormat::importeUnderCommaLocale()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Returns null when the system lacks this locale. The C library then keeps its own, the
    // restoring call below is skipped, and the test still covers Qt's default locale.
    const char *c = std::setlocale(LC_ALL, "es_ES.UTF-8");
    // Makes sure the comma is really in force, as otherwise the next comparisons would prove
    // nothing.
    QCOMPARE(QLocale().decimalPoint(), u","_s);
    QCOMPARE(ImporteAEAT(DiezMilesimas(1234.5)), u"1234.50"_s);
    QCOMPARE(ImporteAEAT(DiezMilesimas(-0.5)), u"-0.50"_s);
    QLocale::setDefault(previous);
    if (c)
        std::setlocale(LC_ALL, "C");
}

void tst_AeatFormat::diezMilesimasRounding_data()
{
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<QString>("expected");
    // The rows give ten-thousandths directly, leaving doubles out of it: 12350 is 1.2350 and goes
    // up to 1.24, while 12349 stays at 1.23.
    QTest::newRow("half up") << qint64(12350) << u"1.24"_s;
    QTest::newRow("just below half") << qint64(12349) << u"1.23"_s;
    QTest::newRow("negative half away from zero") << qint64(-12350) << u"-1.24"_s;
    QTest::newRow("negative below half") << qint64(-12349) << u"-1.23"_s;
    QTest::newRow("exact") << qint64(1210000) << u"121.00"_s;
    // The lowest qint64, -9223372036854775808, is -922337203685477.5808. It has no positive
    // counterpart in the type, so an implementation that simply negated it would overflow.
    QTest::newRow("largest") << std::numeric_limits<qint64>::min() << u"-922337203685477.58"_s;
}

void tst_AeatFormat::diezMilesimasRounding()
{
    QFETCH(qint64, tenThousandths);
    QFETCH(QString, expected);
    QCOMPARE(ImporteAEAT(tenThousandths), expected);
}

void tst_AeatFormat::fecha_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("date") << QVariant(QDate(2026, 1, 15)) << u"15-01-2026"_s;
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 12, 31), QTime(23, 59))) << u"31-12-2026"_s;
    // The day comes first in the shown form and last in the stored one; this row and the next two
    // all mean 5 March.
    QTest::newRow("shown date") << QVariant(u"05/03/2026"_s) << u"05-03-2026"_s;
    QTest::newRow("stored text") << QVariant(u"2026-03-05 00:00:00"_s) << u"05-03-2026"_s;
    QTest::newRow("iso") << QVariant(u"2026-03-05T10:00:00"_s) << u"05-03-2026"_s;
}

void tst_AeatFormat::fecha()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(FechaAEAT(value), expected);
}

void tst_AeatFormat::fechaInvalida()
{
    // 31/02/2026 has the right shape but names no real day, and 42 is a number that must not be
    // taken for a date. An empty value is refused with the same message.
    for (const QVariant &bad : {QVariant(), QVariant(u"ayer"_s), QVariant(u"31/02/2026"_s), QVariant(42)}) {
        try {
            FechaAEAT(bad);
            QFAIL("no error for a value that is not a date");
        } catch (const TaxRegisterError &e) {
            QCOMPARE(e.message(), u"Fecha inválida"_s);
        }
    }
}

void tst_AeatFormat::huellaMatchesPython_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << u"IDEmisorFactura=B12345674&NumSerieFactura=2600001"_s;
    // Accented letters take two bytes each in UTF-8, so a digest made over another encoding would
    // differ here.
    QTest::newRow("accents") << u"Razón social: Ñandú & Cía"_s;
}

void tst_AeatFormat::huellaMatchesPython()
{
    QFETCH(QString, text);
    const QString ours = HuellaSHA256(text);
    // SHA-256 has 32 bytes, written as two hex digits each.
    QCOMPARE(ours.size(), 64);
    QCOMPARE(ours, ours.toUpper());
    QCOMPARE(ours, qv::test::sha256Python(text));
}

void tst_AeatFormat::huellaCadenaFirstAndChained()
{
    HuellaRegistroAlta first;
    first.IDEmisorFactura = u"B12345674"_s;
    first.NumSerieFactura = u"2600001"_s;
    first.FechaExpedicionFactura = u"15-01-2026"_s;
    first.TipoFactura = u"F1"_s;
    first.CuotaTotal = ImporteAEAT(DiezMilesimas(21));
    first.ImporteTotal = ImporteAEAT(DiezMilesimas(121));
    first.FechaHoraHusoGenRegistro = FechaHoraHusoGenRegistro(QDateTime(QDate(2026, 1, 15), QTime(10, 30, 5), Qt::UTC));
    // The first record has no predecessor, yet "Huella=" stays in the string with nothing after
    // it.
    const QString text = u"IDEmisorFactura=B12345674&NumSerieFactura=2600001&FechaExpedicionFactura=15-01-2026"
                         "&TipoFactura=F1&CuotaTotal=21.00&ImporteTotal=121.00&Huella=&FechaHoraHusoGenRegistro=2026-01-15T10:30:05+01:00"_s;
    // The string is compared before its digest, so that a wrong field or order shows up as
    // readable text.
    QCOMPARE(first.cadena(), text);
    QCOMPARE(first.huella(), qv::test::sha256Python(text));

    HuellaRegistroAlta second = first;
    second.NumSerieFactura = u"2600002"_s;
    // This is the link of the chain: the second record carries the digest of the first, so a
    // change in the first would alter both.
    second.Huella = first.huella();
    QVERIFY(second.cadena().contains(u"&Huella="_s + first.huella() + u"&FechaHoraHusoGenRegistro="_s));
    QCOMPARE(second.huella(), qv::test::sha256Python(second.cadena()));
    QVERIFY(second.huella() != first.huella());
}

// The agency's own published examples of a first and a chained record, with their digests.
void tst_AeatFormat::huellaAgencyExamples()
{
    HuellaRegistroAlta first;
    first.IDEmisorFactura = u"89890001K"_s;
    first.NumSerieFactura = u"12345678/G33"_s;
    first.FechaExpedicionFactura = FechaAEAT(QDate(2024, 1, 1));
    first.TipoFactura = u"F1"_s;
    first.CuotaTotal = ImporteAEAT(DiezMilesimas(12.35));
    first.ImporteTotal = ImporteAEAT(DiezMilesimas(123.45));
    first.FechaHoraHusoGenRegistro = FechaHoraHusoGenRegistro(QDateTime(QDate(2024, 1, 1), QTime(19, 20, 30), Qt::UTC));
    QCOMPARE(first.cadena(), u"IDEmisorFactura=89890001K&NumSerieFactura=12345678/G33&FechaExpedicionFactura=01-01-2024"
                             "&TipoFactura=F1&CuotaTotal=12.35&ImporteTotal=123.45&Huella=&FechaHoraHusoGenRegistro=2024-01-01T19:20:30+01:00"_s);
    QCOMPARE(first.huella(), u"3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60"_s);

    // The copy keeps issuer, date, type and amounts; only the number, the previous digest and the
    // time, five seconds later, are different.
    HuellaRegistroAlta second = first;
    second.NumSerieFactura = u"12345679/G34"_s;
    second.Huella = first.huella();
    second.FechaHoraHusoGenRegistro = FechaHoraHusoGenRegistro(QDateTime(QDate(2024, 1, 1), QTime(19, 20, 35), Qt::UTC));
    QCOMPARE(second.huella(), u"F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97"_s);
}

void tst_AeatFormat::husoMadrid_data()
{
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QString>("expected");
    // UTC only carries the clock reading here and nothing is converted: 10:30:05 goes in and comes
    // out as 10:30:05 with Madrid's offset added. UTC has no clock changes, so it can also hold
    // the hour that Madrid skips.
    const auto wall = [](int y, int m, int d, int h, int mi, int s) { return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC); };
    QTest::newRow("winter") << wall(2026, 1, 15, 10, 30, 5) << u"2026-01-15T10:30:05+01:00"_s;
    QTest::newRow("summer") << wall(2026, 7, 1, 8, 0, 0) << u"2026-07-01T08:00:00+02:00"_s;
    QTest::newRow("before spring change") << wall(2026, 3, 29, 1, 59, 59) << u"2026-03-29T01:59:59+01:00"_s;
    QTest::newRow("after spring change") << wall(2026, 3, 29, 3, 0, 0) << u"2026-03-29T03:00:00+02:00"_s;
    // On this night 02:30 happens twice in Madrid; the expected answer is the first one, still in
    // summer time.
    QTest::newRow("repeated autumn hour") << wall(2026, 10, 25, 2, 30, 0) << u"2026-10-25T02:30:00+02:00"_s;
    // Madrid's clocks go from 02:00 to 03:00, so 02:30 does not exist. The reading is kept as
    // given, with the winter offset.
    QTest::newRow("skipped spring hour") << wall(2026, 3, 29, 2, 30, 0) << u"2026-03-29T02:30:00+01:00"_s;
    QTest::newRow("before autumn change") << wall(2026, 10, 25, 1, 59, 59) << u"2026-10-25T01:59:59+02:00"_s;
    QTest::newRow("after autumn change") << wall(2026, 10, 25, 3, 0, 0) << u"2026-10-25T03:00:00+01:00"_s;
    // The fraction is cut, not rounded: 5.999 seconds stay 05.
    QTest::newRow("milliseconds dropped") << QDateTime(QDate(2026, 1, 15), QTime(10, 30, 5, 999), Qt::UTC)
                                          << u"2026-01-15T10:30:05+01:00"_s;
}

void tst_AeatFormat::husoMadrid()
{
    QFETCH(QDateTime, wall);
    QFETCH(QString, expected);
    QCOMPARE(FechaHoraHusoGenRegistro(wall), expected);
}

void tst_AeatFormat::husoIgnoresComputerZone()
{
    // A computer in the Canaries or abroad still writes Madrid's offset.
    const QByteArray previous = qgetenv("TZ");
    for (const char *zone : {"Atlantic/Canary", "America/New_York", "UTC"}) {
        qputenv("TZ", zone);
        // Makes the C library take up the changed TZ; setting the variable alone does not ensure
        // that.
        tzset();
        QCOMPARE(FechaHoraHusoGenRegistro(QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC)), u"2026-07-01T08:00:00+02:00"_s);
    }
    // qgetenv gives an empty value for an unset variable, so empty is restored by unsetting it.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

void tst_AeatFormat::paisUE_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("member");
    QTest::newRow("ES") << u"ES"_s << true;
    QTest::newRow("fr lower case") << u"fr"_s << true;
    // Greece goes by its ISO code GR, not by the EL used in VAT numbers.
    QTest::newRow("GR") << u"GR"_s << true;
    QTest::newRow("GB") << u"GB"_s << false;
    QTest::newRow("US") << u"US"_s << false;
    // A missing country code answers false and is not an error.
    QTest::newRow("empty") << QString() << false;
}

void tst_AeatFormat::paisUE()
{
    QFETCH(QString, code);
    QFETCH(bool, member);
    QCOMPARE(EsPaisUE(code), member);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_AeatFormat)
#include "tst_aeatformat.moc"
