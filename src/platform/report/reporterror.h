#pragma once

#include <QString>

#include <stdexcept>

namespace qv::report {

// A template that cannot be read or laid out, a field that does not exist, a file that cannot be
// written: the message is the user's, in the interface language.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qv::report
