#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// `s` reduced to the characters SEPA files accept (Spanish letters without accents, "ª" and "º"
// as ".", "*" dropped), not escaped: for writers that escape themselves after cutting values.
QString RemoveSpanishLetters(const QString &s);
// RemoveSpanishLetters(s), then XML-escaped.
QString RemoveSpanishChars(const QString &s);

// `sText` with each match of the case-insensitive expression `sToken` replaced by `sNewValue`.
QString RemoveTag(const QString &sText, const QString &sToken, const QString &sNewValue);
// The first match's first group, the whole match when the expression has no groups, or `sText`
// itself when nothing matches (or the expression is not valid).
QString GetTag(const QString &sText, const QString &sToken);

// `sQuery` with every "'" doubled.
QString ParseQuery(const QString &sQuery);
// Every occurrence of `from` replaced by `to`, case-sensitively.
QString ReplaceAll(const QString &text, const QString &from, const QString &to);

// The number a chat link opens for a mobile `sMovil` of a party in country `sPais`: its digits only,
// without a leading "00" international prefix, and "34" in front for a party in "España" whose
// number lacks it. Empty when the number has no digits.
QString ChatPhoneNumber(const QString &sMovil, const QString &sPais);

// Six hexadecimal digits RRGGBB as red + green × 256 + blue × 65,536; no value for anything else.
std::optional<int> HexToTColor(const QString &sColor);

// `dValue` rounded to `ndigits` decimals, halves away from zero, exactly on the decimal the double
// stands for (2.675 gives 2.68, however many sums made it). −1 means the configured total
// decimals `configuredDecimals`.
double qRound(double dValue, int ndigits, int configuredDecimals = 2);

using FieldTexts = QList<QPair<QString, QString>>; // column name and its text, in column order

// `sText` with every "[" + column + "]" replaced by the column's text and "[PayPal]" by the
// payment link for the record. In an HTML text (one holding "</") the values are HTML-escaped.
// `paymentHost` is the payment service's address, `companyEmail` the configuration's Email.
// Without an "ID_" column the payment link cannot be made: no value.
std::optional<QString> FillVars(const FieldTexts &fields, const QString &sText, const QString &companyEmail,
                                const QString &paymentHost);
