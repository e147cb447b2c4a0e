/*
 * Does amount arithmetic on exact decimals, each a 128-bit integer with a count of decimal places.
 * The free functions at the end read their doubles through Decimal::fromDouble, combine them with
 * plus and times, and go back to double last. A step that would need more than 38 digits yields no
 * value; the sums and products then fall back to floating point, while roundHalfAway returns its
 * input. Results are normalized so that trailing decimal zeros do not use up the digit limit.
 */
#include "core/services/money.h"


#include <cmath>

namespace qv::money {

namespace {

using Int = __int128;

// Any 38-digit number fits in a signed 128-bit integer, whose maximum is about 1.7 × 10^38; not
// every 39-digit number does.
constexpr int kMaxDigits = 38;

// Does not check its range: n must be at most 38, which scaledUp and rounded make sure of before
// calling.
Int powerOfTen(int n)
{
    Int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

Int magnitude(Int v)
{
    return v < 0 ? -v : v;
}

int digitCount(Int v)
{
    v = magnitude(v);
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// `v` × 10^n when it fits in 38 digits.
std::optional<Int> scaledUp(Int v, int n)
{
    // Zero fits whatever the power, so it skips the digit count; "0e300" is therefore read as 0
    // and not refused.
    if (v == 0)
        return Int(0);
    if (n < 0 || digitCount(v) + n > kMaxDigits)
        return std::nullopt;
    return v * powerOfTen(n);
}

} // namespace

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Fifteen significant digits, the most a double always holds: 0.7 is read as "0.7", and a
    // value that sums in binary left at 18.374999999999996 as the "18.375" it stands for.
    return fromString(QString::number(value, 'g', 15));
}

std::optional<Decimal> Decimal::fromString(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        negative = t.at(i++) == u'-';
    Int digits = 0;
    int scale = 0;
    int significant = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // QChar::isDigit also accepts the digits of other scripts, which the subtraction of '0'
        // below would turn into wrong values.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        anyDigit = true;
        // Leading zeros do not count towards the limit: "0.0001" has one significant digit but a
        // scale of 4.
        if (digits != 0 || c != u'0')
            ++significant;
        // Tested before the digit is appended, so the multiplication below never goes past 38
        // digits.
        if (significant > kMaxDigits)
            return std::nullopt;
        digits = digits * 10 + (c.unicode() - '0');
        if (point)
            ++scale;
    }
    if (!anyDigit)
        return std::nullopt;
    // Whatever stopped the loop must be an exponent; a second point, as in "1.2.3", ends here with
    // no value.
    if (i < t.size()) {
        if (t.at(i) != u'e' && t.at(i) != u'E')
            return std::nullopt;
        bool ok = false;
        // Doubles need this form too: fromDouble writes 1e20 as "1e+20". The limit of 400 covers
        // the whole range of a double, whose exponents run from about -324 to 308.
        const int exponent = t.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 400 || exponent < -400)
            return std::nullopt;
        scale -= exponent;
    }
    // A scale is never kept negative: "1e3" arrives as digits 1 and scale -3, and becomes 1000
    // with scale 0.
    if (scale < 0) {
        const std::optional<Int> up = scaledUp(digits, -scale);
        if (!up)
            return std::nullopt;
        digits = *up;
        scale = 0;
    }
    Decimal d(negative ? -digits : digits, scale);
    return d.normalized();
}

Decimal Decimal::normalized() const
{
    Decimal d = *this;
    if (d.m_digits == 0)
        return Decimal(0, 0);
    // 12.500 (digits 12500, scale 3) becomes 125 with scale 1. Stopping at scale 0 leaves the
    // zeros of a whole number such as 1200 alone.
    while (d.m_scale > 0 && d.m_digits % 10 == 0) {
        d.m_digits /= 10;
        --d.m_scale;
    }
    return d;
}

std::optional<Decimal> Decimal::plus(const Decimal &other) const
{
    // Both values are brought to the larger scale before adding: 1.5 + 0.25 is 150 + 25 at scale
    // 2, giving 1.75.
    const int scale = std::max(m_scale, other.m_scale);
    const std::optional<Int> a = scaledUp(m_digits, scale - m_scale);
    const std::optional<Int> b = scaledUp(other.m_digits, scale - other.m_scale);
    if (!a || !b)
        return std::nullopt;
    const Int sum = *a + *b;
    if (sum != 0 && digitCount(sum) > kMaxDigits)
        return std::nullopt;
    return Decimal(sum, scale).normalized();
}

std::optional<Decimal> Decimal::times(const Decimal &other) const
{
    if (m_digits == 0 || other.m_digits == 0)
        return Decimal();
    // A product has at most as many digits as its factors together, so this test rules out
    // overflow before multiplying. It can refuse a product that would have come out one digit
    // shorter and fitted.
    if (digitCount(m_digits) + digitCount(other.m_digits) > kMaxDigits)
        return std::nullopt;
    return Decimal(m_digits * other.m_digits, m_scale + other.m_scale).normalized();
}

Decimal Decimal::shifted(int n) const
{
    if (n >= 0)
        return Decimal(m_digits, m_scale + n).normalized();
    // A negative n uses up the decimals first and then multiplies: 1.5 shifted by -3 is 15 × 10^2
    // at scale 0, that is 1500.
    if (const std::optional<Int> up = scaledUp(m_digits, std::max(0, -n - m_scale)))
        return Decimal(*up, std::max(0, m_scale + n)).normalized();
    return *this;
}

Decimal Decimal::rounded(int decimals) const
{
    if (m_scale <= decimals)
        return *this;
    const int drop = m_scale - decimals;
    // With at most 38 digits and more than 38 to drop, the value is below a tenth of the rounding
    // unit, so it rounds to zero.
    if (drop > kMaxDigits)
        return Decimal();
    const Int divisor = powerOfTen(drop);
    // Works on the magnitude so that halves move away from zero on both sides: 18.375 to two
    // places is 18375 / 10 = 1837, remainder 5, hence 18.38, and -18.375 gives -18.38.
    Int quotient = magnitude(m_digits) / divisor;
    const Int remainder = magnitude(m_digits) % divisor;
    if (remainder * 2 >= divisor)
        ++quotient;
    const Int digits = m_digits < 0 ? -quotient : quotient;
    if (decimals >= 0)
        return Decimal(digits, decimals).normalized();
    // Negative places put the dropped zeros back: 1250 to -2 places is 12 remainder 50, so 13,
    // then 1300.
    const std::optional<Int> up = scaledUp(digits, -decimals);
    return up ? Decimal(*up, 0) : *this;
}

QString Decimal::toString() const
{
    QString digits;
    Int v = magnitude(m_digits);
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    if (m_scale > 0) {
        // Leaves at least one digit before the point: 5 at scale 3 is padded to "0005" and printed
        // as "0.005".
        while (digits.size() <= m_scale)
            digits.prepend(u'0');
        digits.insert(digits.size() - m_scale, u'.');
    }
    if (m_digits < 0)
        digits.prepend(u'-');
    return digits;
}

double Decimal::toDouble() const
{
    // The nearest double to the exact decimal, as the C library reads the text.
    return toString().toDouble();
}

int Decimal::compare(const Decimal &other) const
{
    const std::optional<Decimal> difference = plus(other.negated());
    // When the exact difference does not fit, the nearest doubles are compared, so values that
    // differ only beyond a double's precision count as equal.
    if (!difference)
        return toDouble() < other.toDouble() ? -1 : (toDouble() > other.toDouble() ? 1 : 0);
    return difference->m_digits < 0 ? -1 : (difference->m_digits > 0 ? 1 : 0);
}

namespace {

// The last resort for values beyond 38 digits, which no amount reaches: long double arithmetic.
double roundedApproximately(long double value, int decimals)
{
    const long double scale = std::pow(10.0L, decimals);
    const long double r = std::round(std::fabs(value) * scale) / scale;
    return double(value < 0 ? -r : r);
}

} // namespace

double roundHalfAway(double value, int decimals)
{
    const std::optional<Decimal> d = Decimal::fromDouble(value);
    // Also taken by finite values too large for 38 digits, such as 1e300.
    if (!d)
        return value;
    const double r = d->rounded(decimals).toDouble();
    // Never a negative zero: an amount that rounds to nothing is nothing.
    return r == 0 ? 0.0 : r;
}

double add(double a, double b)
{
    const std::optional<Decimal> x = Decimal::fromDouble(a), y = Decimal::fromDouble(b);
    if (!x || !y)
        return a + b;
    if (const std::optional<Decimal> sum = x->plus(*y))
        return sum->toDouble();
    return a + b;
}

double lineAmount(double quantity, double price, double discountPercent, int decimals)
{
    const std::optional<Decimal> q = Decimal::fromDouble(quantity), p = Decimal::fromDouble(price);
    const std::optional<Decimal> d = Decimal::fromDouble(discountPercent);
    if (q && p && d) {
        // The discount is kept as 100 minus the percentage and the division by 100 is left to the
        // final shift, so rounding happens once. For 3 × 1.15 at 10 %: 3.45 × 90 = 310.5, shifted
        // to 3.105, rounded to 3.11.
        const std::optional<Decimal> share = Decimal::fromInteger(100).plus(d->negated());
        const std::optional<Decimal> qp = q->times(*p);
        if (share && qp)
            if (const std::optional<Decimal> product = qp->times(*share)) {
                const double r = product->shifted(2).rounded(decimals).toDouble();
                return r == 0 ? 0.0 : r;
            }
    }
    return roundedApproximately(static_cast<long double>(quantity) * price * (100.0L - discountPercent) / 100.0L, decimals);
}

double percentOf(double base, double percent, int decimals)
{
    const std::optional<Decimal> b = Decimal::fromDouble(base), p = Decimal::fromDouble(percent);
    // 21 % of 10.50 is 220.5, shifted to 2.205 and rounded to 2.21 at two places.
    if (b && p)
        if (const std::optional<Decimal> product = b->times(*p)) {
            const double r = product->shifted(2).rounded(decimals).toDouble();
            return r == 0 ? 0.0 : r;
        }
    return roundedApproximately(static_cast<long double>(base) * percent / 100.0L, decimals);
}

} // namespace qv::money
