#pragma once

namespace qv::data {

class Connection;

// A transaction for one scope: started by the constructor, rolled back by the destructor unless
// committed. Inside another transaction it is a savepoint, so a failure undoes only its work.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
};

} // namespace qv::data
