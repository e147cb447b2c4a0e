#pragma once

namespace qv::data {
class Query;
}

namespace qv::mail {

// Opens the campaign recipients (SQL typed or built from what the user typed) as one read-only
// SELECT, at most rowCap rows (0: all), within 30 s. Throws DatabaseError on refusal or failure.
void openRecipients(qv::data::Query &query, int rowCap);

} // namespace qv::mail
