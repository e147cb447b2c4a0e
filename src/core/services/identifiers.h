#pragma once

#include <QDateTime>
#include <QString>

// The identifier that follows a value: its last run of digits counted up in place, everything
// else kept ("F-0007" → "F-0008", "F-0007-B" → "F-0008-B"). A counter that runs out of width grows
// by one digit instead of carrying into the digits before it ("A1B9" → "A1B10", "31A99999" →
// "31A100000": a 2031 number never becomes a 2032 one) or wrapping ("A99" → "A100"), because
// either proposes a key that already exists. An all-digit value is one counter ("0999" → "1000").
// Empty for an empty value or one without digits.
QString IncrementId(const QString &value);

// Adds one to a digit string and left-pads it with "0" to `width`; a longer result is kept whole.
// Empty for an empty or non-digit input.
QString IncrementDigits(const QString &digits, int width);

// The four-letter time code of a draft number for `date` (MD5 of its text, in base 26) followed
// by one random letter.
QString DraftCode(int width, const QDateTime &date);
// The deterministic part of DraftCode, without the random letter.
QString DraftCodeStem(int width, const QDateTime &date);

// True for a text of one or more digits 0 to 9 and nothing else.
bool AllDigits(QStringView text);

// True for the series of draft documents ("Borr...", case-sensitive).
bool IsDraftSeries(const QString &sSerie);

// The configured series (one per line of `series`) found inside `sIDP`; when several are found
// the longest wins ("FA" over "A" in "31FA00003"), and among equally long ones the last line.
// Empty when none occurs.
QString GetSerie(const QString &series, const QString &sIDP);
