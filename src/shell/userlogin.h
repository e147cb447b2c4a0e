#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TDataModuleMain;
namespace qv::data {
class Query;
}

namespace qv::shell {

// The login of an account that has users: the user (USUARIOS.NIF) and password are checked
// against the stored hash, the user's group must have rights rows, and the data module's
// QueryUsuario then holds the user's row joined with each of them for the rest of the run.
class UserLogin
{
public:
    // Waits the given milliseconds; tests pass one that only records them.
    using Wait = std::function<void(int milliseconds)>;

    explicit UserLogin(TDataModuleMain &dm, Wait wait = {});

    // Whether USUARIOS has rows, so the program asks for a login.
    bool hasUsers() const;

    // True when the password is the user's and the group has rights: a clear stored password is
    // replaced by its hash, and QueryUsuario is open on the user. A user may also give the login
    // name they shared with others before names became unique, until they are given another. Otherwise QueryUsuario is
    // closed, and the answer comes after a wait longer than the previous failure's.
    // A database failure reaches the caller as DatabaseError, counted as no failed try.
    bool check(const QString &user, const QString &password);
    int failures() const { return m_failures; }
    // The wait after the n-th failed try in a row (n >= 1).
    static int delayAfter(int failures);

    // The start-up's login, after the main window is shown: nothing when the account has no
    // users, otherwise the login dialog until the user logs in (true) or chooses to leave (false).
    bool run(QWidget *mainWindow);

private:
    struct Candidate
    {
        QString id, stored;
    };
    std::optional<Candidate> findUser(const QString &user, const QString &password) const;
    bool groupHasRights(const QString &id) const;
    void upgradeClearPassword(const Candidate &user, const QString &password) const;
    void openUser(const QString &id) const;
    // Tells an administrator which users got a login name of their own in place of a shared one.
    void tellRenamedUsers() const;
    void fail();

    TDataModuleMain &m_dm;
    Wait m_wait;
    int m_failures = 0;
};

// Whether the logged-in user's group allows the action or ribbon tab named `objeto`: its first
// rights row of that exact name decides. No value when no one is logged in or no row names it:
// the object keeps its state.
std::optional<bool> Permitir(qv::data::Query &queryUsuario, const QString &objeto);

} // namespace qv::shell
