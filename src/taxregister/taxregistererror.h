#pragma once

#include <QString>

#include <stdexcept>

// Raised where the register refuses to go on (a malformed date, a record the agency could not
// accept, a database error): the caller's transaction then rolls back the document with it.
class TaxRegisterError : public std::runtime_error
{
public:
    explicit TaxRegisterError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
