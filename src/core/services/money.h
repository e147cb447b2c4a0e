#pragma once

#include <QString>

#include <optional>

// Exact decimal arithmetic for amounts. The program keeps amounts in doubles (the columns are
// DOUBLE PRECISION), but a double such as 0.7 stands for the decimal the user typed, and sums or
// products of doubles drift below the half cent. Every amount is therefore taken as the decimal
// of fifteen significant digits it stands for (the most a double always holds), computed with
// exact integers and rounded half away from zero; only the result goes back into a double.
namespace qv::money {

class Decimal
{
public:
    Decimal() = default;
    // The decimal of fifteen significant digits `value` stands for; no value for infinities and NaN.
    static std::optional<Decimal> fromDouble(double value);
    // A plain decimal text ("-12.345", "1e-3"); no value when it is not one or does not fit.
    static std::optional<Decimal> fromString(const QString &text);
    static Decimal fromInteger(qint64 value) { return Decimal(value, 0); }

    // Exact results; no value when the result would not fit (more than 38 digits).
    std::optional<Decimal> plus(const Decimal &other) const;
    std::optional<Decimal> times(const Decimal &other) const;
    Decimal negated() const { return Decimal(-m_digits, m_scale); }
    // Divided by 10 to the power `n` (exact: only the decimal point moves).
    Decimal shifted(int n) const;
    // Rounded to `decimals` places, halves away from zero; negative places round to tens, hundreds...
    Decimal rounded(int decimals) const;

    double toDouble() const;
    QString toString() const;
    bool isZero() const { return m_digits == 0; }
    int compare(const Decimal &other) const;

private:
    Decimal(__int128 digits, int scale) : m_digits(digits), m_scale(scale) {}
    Decimal normalized() const;

    __int128 m_digits = 0; // value = m_digits / 10^m_scale
    int m_scale = 0;
};

// `value` rounded to `decimals` places, halves away from zero, on the decimal the double stands
// for (2.675 gives 2.68, 1.005 gives 1.01). Infinities and NaN come back as they are.
double roundHalfAway(double value, int decimals);
// a + b, exact on the decimals the doubles stand for, not rounded.
double add(double a, double b);
// quantity × price × (100 − discount) / 100, rounded to `decimals` places: the amount of a line.
double lineAmount(double quantity, double price, double discountPercent, int decimals);
// base × percent / 100 rounded to `decimals` places: a tax, surcharge, withholding or discount.
double percentOf(double base, double percent, int decimals);

} // namespace qv::money
