#pragma once

#include <QString>

#include <stdexcept>

namespace qv::script {

// A script that failed to compile or run, or a library function refusing its arguments.
// message() is the text shown to the user: the reason and, when known, the script line.
class ScriptError : public std::runtime_error
{
public:
    explicit ScriptError(const QString &reason, int line = 0);

    QString message() const;
    QString reason() const { return m_reason; }
    int line() const { return m_line; }

private:
    QString m_reason;
    int m_line;
};

} // namespace qv::script
