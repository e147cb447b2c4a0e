#pragma once

#include <QString>

#include <stdexcept>

namespace qv::data {

// Every failure of the data layer: the database's own message (or ours, in Spanish, for a
// misuse such as an unknown field), ready to be shown to the user.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message, const QString &nativeCode = {});

    QString message() const { return m_message; }
    // The database's error code (SQLSTATE on PostgreSQL, the result code on SQLite); may be empty.
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_message;
    QString m_nativeCode;
};

} // namespace qv::data
