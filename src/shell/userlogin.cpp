#include "shell/userlogin.h"

#include "core/datamodulemain.h"
#include "shell/formacceso.h"
#include "platform/crypto/passwordhash.h"
#include "platform/data/connection.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/ui/dialogs.h"

#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>

namespace qv::shell {

using qv::crypto::PasswordHash;

namespace {

// The group that runs the installation (the one version 69 let keep a shared name).
const QString AdministratorsGroup = QStringLiteral("01");

void waitWithEventsRunning(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

UserLogin::UserLogin(TDataModuleMain &dm, Wait wait)
    : m_dm(dm)
    , m_wait(wait ? std::move(wait) : Wait(waitWithEventsRunning))
{
}

bool UserLogin::hasUsers() const
{
    return m_dm.Connection->selectValue(QStringLiteral("SELECT ID_USUARIOS FROM USUARIOS")).isValid();
}

int UserLogin::delayAfter(int failures)
{
    // One second more for each failure in a row: guessing gets slower and slower, a mistyped
    // password costs the user a moment.
    return 1000 * failures;
}

bool UserLogin::check(const QString &user, const QString &password)
{
    m_dm.QueryUsuario->close();
    const std::optional<Candidate> found = findUser(user, password);
    if (!found || !groupHasRights(found->id)) {
        fail();
        return false;
    }
    upgradeClearPassword(*found, password);
    openUser(found->id);
    m_failures = 0;
    tellRenamedUsers();
    return true;
}

std::optional<UserLogin::Candidate> UserLogin::findUser(const QString &user, const QString &password) const
{
    // Login names are unique (an index since the users' names were made so). Users who shared a
    // name before keep it as their former one until they are given another, and it still lets
    // each of them in with their own password: the user of that name first, then the others.
    QList<Candidate> candidates;
    QSqlQuery &rows = m_dm.Connection->execute(
        QStringLiteral("SELECT ID_USUARIOS, Clave FROM USUARIOS WHERE NIF = :nif OR NIFAnterior = :nif "
                       "ORDER BY CASE WHEN NIF = :nif THEN 0 ELSE 1 END, ID_USUARIOS"),
        {{QStringLiteral("nif"), user}});
    while (rows.next())
        candidates.append({rows.value(0).toString(), rows.value(1).toString()});
    for (const Candidate &candidate : candidates) {
        if (PasswordHash::verify(password, candidate.stored))
            return candidate;
    }
    return std::nullopt;
}

bool UserLogin::groupHasRights(const QString &id) const
{
    return m_dm.Connection
               ->selectValue(QStringLiteral("SELECT COUNT(*) FROM GRUPOS_DATOS G INNER JOIN USUARIOS U "
                                            "ON G.ID_GRUPOS = U.ID_GRUPOS WHERE U.ID_USUARIOS = :id"),
                             {{QStringLiteral("id"), id}})
               .toLongLong()
        > 0;
}

void UserLogin::upgradeClearPassword(const Candidate &user, const QString &password) const
{
    if (PasswordHash::isHashed(user.stored))
        return;
    const QString hashed = PasswordHash::hash(password);
    if (hashed.isEmpty())
        return; // no random salt to be had: the clear password stays until the next login
    // Only the value just checked is replaced, never a password someone set meanwhile.
    m_dm.Connection->execSQL(
        QStringLiteral("UPDATE USUARIOS SET Clave = :hash WHERE ID_USUARIOS = :id AND COALESCE(Clave, '') = :old"),
        {{QStringLiteral("hash"), hashed}, {QStringLiteral("id"), user.id}, {QStringLiteral("old"), user.stored}});
}

void UserLogin::tellRenamedUsers() const
{
    // The first administrator to log in after the names were made unique is told, once.
    if (m_dm.QueryUsuario->value(QStringLiteral("ID_GRUPOS")).toString() != AdministratorsGroup)
        return;
    const QVariantMap untold{{QStringLiteral("no"), false}};
    QStringList lines;
    QSqlQuery &rows = m_dm.Connection->execute(
        QStringLiteral("SELECT NIFAnterior, NIF, Nombre FROM USUARIOS WHERE NIFAnterior IS NOT NULL "
                       "AND COALESCE(NIFAnteriorAvisado, :no) = :no ORDER BY NIFAnterior, ID_USUARIOS"),
        untold);
    while (rows.next()) {
        const QString now = rows.value(1).isNull() ? m_dm.qLocalize(QStringLiteral("(sin nombre: el suyo ya lo tenía otro usuario)"))
                                                   : QStringLiteral("«%1»").arg(rows.value(1).toString());
        lines << QStringLiteral("«%1» → %2 %3").arg(rows.value(0).toString(), now, rows.value(2).toString()).trimmed();
    }
    rows.finish();
    if (lines.isEmpty())
        return;
    qv::ui::Dialogs::information(
        nullptr, m_dm.sSoftware,
        m_dm.qLocalize(QStringLiteral("Varios usuarios compartían nombre de usuario y ahora tienen uno propio. Hasta que les "
                                      "asigne otro, también entran con el anterior y su propia contraseña:"))
            + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    m_dm.Connection->execSQL(QStringLiteral("UPDATE USUARIOS SET NIFAnteriorAvisado = :si WHERE NIFAnterior IS NOT NULL"),
                             {{QStringLiteral("si"), true}});
}

void UserLogin::openUser(const QString &id) const
{
    m_dm.QueryUsuario->setParam(QStringLiteral("ID_USUARIOS"), id);
    m_dm.QueryUsuario->open();
}

void UserLogin::fail()
{
    ++m_failures;
    m_wait(delayAfter(m_failures));
}

bool UserLogin::run(QWidget *mainWindow)
{
    m_dm.QueryUsuario->close();
    if (!hasUsers())
        return true;
    TFormAcceso form(*this, mainWindow);
    return qv::ui::Dialogs::instance().exec(&form) == QDialog::Accepted;
}

std::optional<bool> Permitir(qv::data::Query &queryUsuario, const QString &objeto)
{
    if (!queryUsuario.isActive() || queryUsuario.isEmpty())
        return std::nullopt;
    const int at = queryUsuario.recNo();
    std::optional<bool> allowed;
    for (queryUsuario.first(); !queryUsuario.eof() && !allowed; queryUsuario.next()) {
        if (queryUsuario.value(QStringLiteral("Objeto")).toString() == objeto)
            allowed = queryUsuario.fieldByName(QStringLiteral("Permitir")).asBoolean();
    }
    queryUsuario.setRecNo(at);
    return allowed;
}

} // namespace qv::shell
