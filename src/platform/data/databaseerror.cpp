/*
 * Keeps the text twice: as std::string for what() and as QString for message().
 */
#include "platform/data/databaseerror.h"

namespace qv::data {

DatabaseError::DatabaseError(const QString &message, const QString &nativeCode)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_nativeCode(nativeCode)
{
}

} // namespace qv::data
