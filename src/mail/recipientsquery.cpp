/*
 * Passes the caller's prepared query and row cap on with a 30000 ms limit.
 */
#include "mail/recipientsquery.h"

#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

namespace qv::mail {

void openRecipients(qv::data::Query &query, int rowCap)
{
    qv::data::openReadOnly(query, {rowCap, 30000});
}

} // namespace qv::mail
