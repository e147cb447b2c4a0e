/*
 * Keeps the reason apart from the line, so message() can join them for the user when the line is
 * above 0.
 */
#include "platform/script/scripterror.h"

#include "platform/i18n/translate.h"

namespace qv::script {

ScriptError::ScriptError(const QString &reason, int line)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
    , m_line(line)
{
}

QString ScriptError::message() const
{
    if (m_line <= 0)
        return m_reason;
    return qv::i18n::tr("%1 (línea %2)").arg(m_reason).arg(m_line);
}

} // namespace qv::script
