#pragma once

#include <QString>

namespace qv::data {

class Query;

struct ReadOnlyLimits
{
    int rowCap = 0;     // at most this many rows; 0: all
    int timeoutMs = 0;  // cancelled after this long; 0: no limit
};

// Opens `query` (SQL and parameters already set) as one read-only statement: SQL held in the
// database, a template, a parameter file or typed by a user runs through here. Anything but a
// single SELECT is refused before it reaches the server, and the server refuses writes as well
// (PostgreSQL: a read-only transaction; SQLite: an authoriser allowing reads only and
// query_only), so a statement that slips past the text check still changes nothing. With a row
// cap the query's SQL becomes the capped form. Throws DatabaseError on refusal or failure.
void openReadOnly(Query &query, const ReadOnlyLimits &limits = {});

// The text check alone: one SELECT (or WITH ... SELECT) statement, a final ";" allowed, ";"
// inside literals and comments ignored; no SELECT ... INTO and no data-changing WITH.
bool isSingleSelect(const QString &sql);

// The statement with every literal blanked to '' and every quoted name to "", comments to
// spaces, so that what is left is the statement's own words and punctuation, at the same places.
QString codeOnly(const QString &sql);

} // namespace qv::data
