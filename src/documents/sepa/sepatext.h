#pragma once

#include <QString>

namespace qv::documents {

// Text banks accept in a SEPA file is the Latin set a–z A–Z 0–9 / - ? : ( ) . , ' + and the
// space; "&" is kept too, escaped by the XML writer, as Spanish banks take it.

// A name or remittance text in that set: accents dropped ("Lluïsa" → "Lluisa"), letters without
// a plain form spelled out ("ß" → "ss", "œ" → "oe"), Greek and Cyrillic written in Latin letters,
// typographic quotes and dashes made plain, "ª"/"º"/"°" as ".", anything else a space; runs of
// spaces become one and the ends are trimmed.
QString sepaLatin(const QString &text);

// True when `id` can be written as a SEPA reference (mandate, end-to-end identifier) as it
// stands: 1 to 35 characters of the set without "&", not beginning or ending with "/" or a
// space, and without "//". Such a reference is never changed to fit: the bank matches it.
bool isSepaIdentifier(const QString &id);

// At most `size` characters (code points) of `text`: a character outside the Basic Multilingual
// Plane counts once and is never cut in half.
QString cutCharacters(const QString &text, int size);

} // namespace qv::documents
