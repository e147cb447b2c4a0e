/*
 * Checks the text, colour, rounding and money helpers against fixed tables of input and expected
 * result. The helpers are plain functions, so the tests share no state and may run in any order.
 * The money cases centre on amounts whose binary form lies just beside a half cent, where ordinary
 * double arithmetic would round the wrong way. The template and phone cases show what happens to
 * unknown names, reserved characters and missing prefixes.
 */
#include "core/services/money.h"
#include "core/services/texthelpers.h"

#include <QTest>

#include <cmath>
#include <limits>

// Each slot with a _data partner runs once per row, and the row's name is what appears in a
// failure message, so a new case normally needs only a new row.
class tst_TextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void removeSpanishChars_data();
    void removeSpanishChars();
    void tags_data();
    void tags();
    void parseQuery();
    void hexToTColor_data();
    void hexToTColor();
    void round_data();
    void round();
    void roundKeepsSpecialValues();
    void exactMoney_data();
    void exactMoney();
    void exactSumsOfManyLines();
    void fillVars();
    void fillVarsPaymentLink();
    void chatPhoneNumber_data();
    void chatPhoneNumber();
};

void tst_TextHelpers::removeSpanishChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sepa");
    QTest::newRow("company") << "Peña & Cía" << "Pena &amp; Cia";
    QTest::newRow("accents") << "ÁÉÍÓÚ àèìòù Çç Üü" << "AEIOU aeiou Cc Uu";
    // Ordinal marks and the degree sign become a full stop, while the star is simply dropped.
    QTest::newRow("ordinals and stars") << "1ª planta, nº 3*, 20°" << "1. planta, n. 3, 20.";
    // All five XML characters are escaped, each once. If the ampersand were replaced after the
    // others, "&lt;" would turn into "&amp;lt;" and this row would fail.
    QTest::newRow("xml") << "<a href=\"x\">'b'</a>" << "&lt;a href=&quot;x&quot;&gt;&apos;b&apos;&lt;/a&gt;";
}

void tst_TextHelpers::removeSpanishChars()
{
    QFETCH(QString, text);
    QFETCH(QString, sepa);
    QCOMPARE(RemoveSpanishChars(text), sepa);
}

// GetTag gives the first group of the first match, or the whole match when the expression has no
// group. RemoveTag replaces every match in full, including what lies outside the group: "Total:
// 45" becomes "X". Both ignore case, and both return the text unchanged when nothing matches or
// the expression is invalid.
void tst_TextHelpers::tags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("removed");
    QTest::newRow("group") << "Total: 45 euros" << "total: (\\d+)" << "45" << "X euros";
    QTest::newRow("whole match") << "Ref ABC-12 y abc-13" << "abc-\\d+" << "ABC-12" << "Ref X y X";
    QTest::newRow("no match") << "Total: 45" << "iva: (\\d+)" << "Total: 45" << "Total: 45";
    QTest::newRow("invalid expression") << "Total: 45" << "(" << "Total: 45" << "Total: 45";
}

void tst_TextHelpers::tags()
{
    QFETCH(QString, text);
    QFETCH(QString, expression);
    QFETCH(QString, tag);
    QFETCH(QString, removed);
    QCOMPARE(GetTag(text, expression), tag);
    QCOMPARE(RemoveTag(text, expression, QStringLiteral("X")), removed);
}

void tst_TextHelpers::parseQuery()
{
    // Every single quote is doubled, so that the text can stand inside a quoted SQL literal.
    // ReplaceAll, in contrast to the tag helpers, respects case and leaves the lower-case word
    // alone.
    QCOMPARE(ParseQuery(QStringLiteral("O'Brien's")), QStringLiteral("O''Brien''s"));
    QCOMPARE(ReplaceAll(QStringLiteral("IVA iva IVA"), QStringLiteral("IVA"), QStringLiteral("IGIC")),
             QStringLiteral("IGIC iva IGIC"));
}

// The input is written red, green, blue, but in the result red is the lowest byte: FF0000 gives
// 255 and 0000FF gives 255*65536=16711680.
void tst_TextHelpers::hexToTColor_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("color");
    QTest::newRow("red") << "FF0000" << 255;
    QTest::newRow("green") << "00ff00" << 65280;
    QTest::newRow("blue") << "0000FF" << 16711680;
    QTest::newRow("mixed") << "102030" << (0x10 + 0x20 * 256 + 0x30 * 65536);
    QTest::newRow("not hex") << "GG0000" << -1;
    QTest::newRow("short") << "FFF" << -1;
    // Number conversions such as QString::toInt accept a leading blank or sign, so six characters
    // that convert without error are not enough. These two rows require each character to be a
    // hexadecimal digit.
    QTest::newRow("blank inside") << " F0000" << -1;
    QTest::newRow("sign inside") << "+F0000" << -1;
}

void tst_TextHelpers::hexToTColor()
{
    QFETCH(QString, hex);
    QFETCH(int, color);
    // The helper returns an empty optional for bad input, and -1 stands for that here because no
    // colour in the table is negative.
    QCOMPARE(HexToTColor(hex).value_or(-1), color);
}

void tst_TextHelpers::round_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    QTest::newRow("-2.675") << -2.675 << 2 << -2.68;
    QTest::newRow("2.665") << 2.665 << 2 << 2.67;
    QTest::newRow("1.005") << 1.005 << 2 << 1.01;
    QTest::newRow("half to integer") << 0.5 << 0 << 1.0;
    QTest::newRow("negative half") << -0.5 << 0 << -1.0;
    QTest::newRow("below half") << 2.674 << 2 << 2.67;
    // As the digits argument, -1 does not mean tens: it selects the configured decimals, which
    // round() passes as 2. Rounding to the left of the point begins at -2, which turns 1250 into
    // 1300.
    QTest::newRow("configured decimals") << 10.0049 << -1 << 10.0;
    QTest::newRow("tens") << 1234.5 << -2 << 1200.0;
    QTest::newRow("tens half") << 1250.0 << -2 << 1300.0;
    // 30 binary additions of 0.70 taken off 12.5 %: the double sits far below the half cent
    // only through the sums' drift; the decimal it stands for is 18.375.
    QTest::newRow("drifted half") << 18.37499999999999 << 2 << 18.38;
    QTest::newRow("negative drifted half") << -18.37499999999999 << 2 << -18.38;
}

// For "line", a is the quantity, b the price and c the discount in percent: 1 × 21.00 less 12.5 %
// is 18.375, rounded to 18.38. For "percent", b is the rate applied to a, so 10 % of 10.05 is
// 1.005 and gives 1.01. The "sum" rows add a and b; c is unused in both of these.
void tst_TextHelpers::exactMoney_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("exact");
    QTest::newRow("line 0.70 at 12.5 %") << QStringLiteral("line") << 1.0 << 0.7 << 12.5 << 0.61;
    QTest::newRow("line 3 × 1.115") << QStringLiteral("line") << 3.0 << 1.115 << 0.0 << 3.35;
    QTest::newRow("credit line -3 × 1.115") << QStringLiteral("line") << -3.0 << 1.115 << 0.0 << -3.35;
    QTest::newRow("base 21.00 at 12.5 % off") << QStringLiteral("line") << 1.0 << 21.0 << 12.5 << 18.38;
    QTest::newRow("base 10.10 at 5 % off") << QStringLiteral("line") << 1.0 << 10.1 << 5.0 << 9.6;
    QTest::newRow("VAT 10.05 at 10 %") << QStringLiteral("percent") << 10.05 << 10.0 << 0.0 << 1.01;
    QTest::newRow("VAT -10.05 at 10 %") << QStringLiteral("percent") << -10.05 << 10.0 << 0.0 << -1.01;
    QTest::newRow("surcharge 0.5 %") << QStringLiteral("percent") << 1.0 << 0.5 << 0.0 << 0.01;
    QTest::newRow("sum 0.1 + 0.2") << QStringLiteral("sum") << 0.1 << 0.2 << 0.0 << 0.3;
    QTest::newRow("sum to zero") << QStringLiteral("sum") << 0.3 << -0.3 << 0.0 << 0.0;
    // The product is exactly 1, although the two factors are sixty powers of ten apart.
    QTest::newRow("huge and tiny") << QStringLiteral("line") << 1e30 << 1e-30 << 0.0 << 1.0;
}

void tst_TextHelpers::exactMoney()
{
    QFETCH(QString, operation);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(double, exact);
    double result = 0;
    if (operation == QLatin1String("line"))
        result = qv::money::lineAmount(a, b, c, 2);
    else if (operation == QLatin1String("percent"))
        result = qv::money::percentOf(a, b, 2);
    else
        result = qv::money::add(a, b);
    QCOMPARE(result, exact);
    // A negative zero compares equal to zero, so the line above would accept it. It is ruled out
    // here because it would print as "-0.00".
    QVERIFY(!std::signbit(result) || result != 0);
}

void tst_TextHelpers::exactSumsOfManyLines()
{
    // 1,000 amounts of 0.01 to 99.99 added one by one stay the exact cents.
    double sum = 0;
    qint64 cents = 0;
    for (int i = 1; i <= 1000; ++i) {
        // Spreads the amounts over 1 to 9999 cents in a repeatable way: i=1 gives 7920 (79.20) and
        // i=2 gives 15838-9999+1=5840 (58.40). The integer total in cents is the exact reference
        // for the sum.
        const qint64 c = (i * 7919) % 9999 + 1;
        cents += c;
        sum = qv::money::add(sum, double(c) / 100);
    }
    // The cents are padded to two digits, so that a remainder of 5 reads ".05" and not ".5".
    QCOMPARE(QString::number(sum, 'f', 2), QString::number(cents / 100) + QLatin1Char('.')
                                                + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0')));
    QCOMPARE(sum, double(cents) / 100);
}

void tst_TextHelpers::round()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, rounded);
    QCOMPARE(qRound(value, digits, 2), rounded);
}

void tst_TextHelpers::roundKeepsSpecialValues()
{
    QVERIFY(std::isnan(qRound(std::numeric_limits<double>::quiet_NaN(), 2)));
    QCOMPARE(qRound(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
    // With -1 the third argument decides, so one configured decimal turns 2.675 into 2.7.
    QCOMPARE(qRound(2.675, -1, 1), 2.7);
}

void tst_TextHelpers::fillVars()
{
    const FieldTexts fields{{QStringLiteral("ID_INGRESOS"), QStringLiteral("31A00042")},
                            {QStringLiteral("Nombre"), QStringLiteral("Peña & <Hijos>")},
                            {QStringLiteral("TOTAL"), QStringLiteral("121,50")}};
    // A plain template takes the values as they are, and a name without a field, [Otro], stays in
    // the text. The second template contains a tag, so the same value is escaped for HTML.
    QCOMPARE(FillVars(fields, QStringLiteral("Factura [ID_INGRESOS] de [Nombre]: [TOTAL] [Otro]"), {}, {}).value_or(QString()),
             QStringLiteral("Factura 31A00042 de Peña & <Hijos>: 121,50 [Otro]"));
    QCOMPARE(FillVars(fields, QStringLiteral("<p>[Nombre]</p>"), {}, {}).value_or(QString()),
             QStringLiteral("<p>Peña &amp; &lt;Hijos&gt;</p>"));
}

// The values must be percent-encoded, or the "&" in the invoice number would start a new
// parameter. The decimal comma of TOTAL becomes a point, and the slash at the end of the base
// address is not doubled.
void tst_TextHelpers::fillVarsPaymentLink()
{
    const FieldTexts fields{{QStringLiteral("Serie"), QStringLiteral("A")},
                            {QStringLiteral("ID_INGRESOS"), QStringLiteral("31A 42&x")},
                            {QStringLiteral("TOTAL"), QStringLiteral("121,50")}};
    const QString text = FillVars(fields, QStringLiteral("Pague aquí: [PayPal]"), QStringLiteral("caja+ventas@ejemplo.es"),
                                  QStringLiteral("https://pagos.ejemplo.es/")).value_or(QString());
    QCOMPARE(text, QStringLiteral("Pague aquí: https://pagos.ejemplo.es/cgi-bin/webscr?cmd=_xclick"
                                  "&business=caja%2Bventas%40ejemplo.es&lc=ES&item_name=31A%2042%26x&amount=121.50"
                                  "&currency_code=EUR&button_subtype=services&no_note=0&tax_rate=0%2e000&shipping=0%2e00"
                                  "&bn=PP%2dBuyNowBF%3abtn_buynowCC_LG%2egif%3aNonHostedGuest"));
    // The invoice number, total, account and base address are all absent, so the result is an
    // empty optional instead of a text with a half-filled link.
    QVERIFY(!FillVars({{QStringLiteral("Nombre"), QStringLiteral("x")}}, QStringLiteral("[PayPal]"), {}, {}));
}

// Everything but digits is removed, then a leading 00 is dropped. 34 is put in front only for
// España, and only when the number doesn't already begin with it. Without any digits the result
// stays empty and doesn't become a bare "34".
void tst_TextHelpers::chatPhoneNumber_data()
{
    QTest::addColumn<QString>("movil");
    QTest::addColumn<QString>("pais");
    QTest::addColumn<QString>("number");
    QTest::newRow("plus and blanks") << "+34 600 11 22 33" << "España" << "34600112233";
    QTest::newRow("spanish without prefix") << "600112233" << "España" << "34600112233";
    QTest::newRow("foreign without prefix") << "600112233" << "Francia" << "600112233";
    QTest::newRow("already 34 abroad") << "34600112233" << "Portugal" << "34600112233";
    QTest::newRow("no second 34") << "34 600 112 233" << "España" << "34600112233";
    QTest::newRow("00 prefix") << "0034 600-11-22-33" << "España" << "34600112233";
    QTest::newRow("00 foreign") << "0033 (6) 12.34.56.78" << "Francia" << "33612345678";
    QTest::newRow("dots dashes and brackets") << "(600) 11.22-33" << "España" << "34600112233";
    QTest::newRow("no digits") << "sin móvil" << "España" << "";
    QTest::newRow("empty") << "" << "España" << "";
}

void tst_TextHelpers::chatPhoneNumber()
{
    QFETCH(QString, movil);
    QFETCH(QString, pais);
    QFETCH(QString, number);
    QCOMPARE(ChatPhoneNumber(movil, pais), number);
}

QTEST_GUILESS_MAIN(tst_TextHelpers)
#include "tst_texthelpers.moc"
