#include "platform/data/transaction.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"

namespace qv::data {

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    m_connection.startTransaction();
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        m_connection.rollback();
    } catch (const DatabaseError &) {
        // Unwinding from the error that matters; a failed rollback ends the transaction anyway.
    }
}

void Transaction::commit()
{
    m_active = false;
    m_connection.commit();
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_connection.rollback();
}

} // namespace qv::data
