#include "mail/recipientsquery.h"

#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"

#if __has_include("platform/data/readonlyselect.h")
#include "platform/data/readonlyselect.h"
#define QV_HAVE_READ_ONLY_SELECT 1
#endif

namespace qv::mail {

void openRecipients(qv::data::Query &query, int rowCap)
{
#ifdef QV_HAVE_READ_ONLY_SELECT
    qv::data::openReadOnly(query, {rowCap, 30000});
#else
    // Without the read-only gate no typed SQL runs at all.
    (void)query;
    (void)rowCap;
    throw qv::data::DatabaseError(qv::i18n::tr("Las consultas de destinatarios no están disponibles."));
#endif
}

} // namespace qv::mail
