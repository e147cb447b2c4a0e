#include "core/datamodulemain.h"
#include "shell/formacceso.h"
#include "core/schema/schemaupgrader.h"
#include "shell/userlogin.h"
#include "platform/crypto/passwordhash.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/data/databackend.h"
#include "support/scripteddialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using qv::shell::Permitir;
using qv::shell::UserLogin;
using qv::crypto::PasswordHash;
using namespace Qt::StringLiterals;

namespace {

// A data module on a new database of the chosen backend, with the rights tables filled:
// group 01 may open customers; group 02 may open products but neither customers nor the
// purchases tab; group 03 has no rights rows at all.
class Account
{
public:
    // On a database of the last version, or of `version` until upgrade().
    explicit Account(const QString &backend, int version = 0)
        : m_backend(backend)
    {
        QString error;
        if (!dm.OpenConnection(m_backend.params(), &error))
            qFatal("%s", qPrintable(error));
        if (!version) {
            upgrade();
            return;
        }
        qv::schema::SchemaUpgrader older(*dm.Connection, qv::schema::UpgradeTable::forBackend(dm.Connection->driver()).upTo(version));
        older.createBaseline();
        older.upgrade();
    }
    void upgrade() { qv::schema::SchemaUpgrader(*dm.Connection).prepareDatabase(); }
    ~Account() { dm.Connection->close(); }

    void fillRights()
    {
        exec(u"INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('01', 'Administradores'), ('02', 'Ventas'), ('03', 'Vacío')"_s);
        const QList<std::tuple<QString, QString, bool>> rights = {
            {u"01"_s, u"ActionListClientes"_s, true},
            {u"02"_s, u"ActionListClientes"_s, false},
            {u"02"_s, u"ActionListProductos"_s, true},
            {u"02"_s, u"dxRibbon1Tab2"_s, false},
        };
        for (const auto &[group, object, allowed] : rights)
            exec(u"INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES (:g, :o, :o, :p)"_s,
                 {{u"g"_s, group}, {u"o"_s, object}, {u"p"_s, allowed}});
    }
    void addUser(const QString &id, const QString &nif, const QVariant &clave, const QString &group)
    {
        exec(u"INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES (:id, :nif, :clave, :g)"_s,
             {{u"id"_s, id}, {u"nif"_s, nif}, {u"clave"_s, clave}, {u"g"_s, group}});
    }
    QString clave(const QString &id)
    {
        return dm.Connection->selectValue(u"SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = :id"_s, {{u"id"_s, id}}).toString();
    }
    void exec(const QString &sql, const QVariantMap &values = {}) { dm.Connection->execSQL(sql, values); }

private:
    qv::test::DataBackend m_backend; // outlives the data module's connection

public:
    TDataModuleMain dm;
};

// A login whose waits are only written down.
struct RecordingLogin
{
    explicit RecordingLogin(TDataModuleMain &dm)
        : login(dm, [this](int ms) { waits << ms; })
    {
    }
    QList<int> waits;
    UserLogin login;
};

void addBackends()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

} // namespace

class tst_UserLogin : public QObject
{
    Q_OBJECT

private slots:
    void noUsersNoLogin_data() { addBackends(); }
    void noUsersNoLogin();
    void goodLoginOpensTheUsersRights_data() { addBackends(); }
    void goodLoginOpensTheUsersRights();
    void refusals_data();
    void refusals();
    void clearPasswordBecomesAHash_data() { addBackends(); }
    void clearPasswordBecomesAHash();
    void usersWhoSharedANameKeepLoggingIn_data() { addBackends(); }
    void usersWhoSharedANameKeepLoggingIn();
    void eachFailureWaitsLonger();
    void dialogKeepsAskingUntilAGoodLogin();
    void dialogLeavesOnlyWhenTheUserSaysSo();
};

void tst_UserLogin::noUsersNoLogin()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    Account account(backend);
    account.fillRights();
    qv::test::ScriptedDialogs dialogs; // no answers: any dialog fails the test
    RecordingLogin l(account.dm);
    QVERIFY(!l.login.hasUsers());
    QVERIFY(l.login.run(nullptr));
    QVERIFY(dialogs.asked().isEmpty());
    QVERIFY(!account.dm.QueryUsuario->isActive());
    // Without a login nothing is governed.
    QCOMPARE(Permitir(*account.dm.QueryUsuario, u"ActionListClientes"_s), std::nullopt);
}

void tst_UserLogin::goodLoginOpensTheUsersRights()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    Account account(backend);
    account.fillRights();
    account.addUser(u"U1"_s, u"ana"_s, PasswordHash::hash(u"ana-1"_s, 1000), u"02"_s);
    RecordingLogin l(account.dm);
    QVERIFY(l.login.hasUsers());
    QVERIFY(l.login.check(u"ana"_s, u"ana-1"_s));
    QVERIFY(l.waits.isEmpty());

    qv::data::Query &user = *account.dm.QueryUsuario;
    QVERIFY(user.isActive());
    QCOMPARE(user.recordCount(), 3); // one row per rights row of the group
    QCOMPARE(user.value(u"ID_USUARIOS"_s).toString(), u"U1"_s);
    QCOMPARE(user.value(u"NIF"_s).toString(), u"ana"_s);
    QCOMPARE(user.value(u"ID_GRUPOS"_s).toString(), u"02"_s);
    QCOMPARE(Permitir(user, u"ActionListClientes"_s), std::optional<bool>(false));
    QCOMPARE(Permitir(user, u"ActionListProductos"_s), std::optional<bool>(true));
    QCOMPARE(Permitir(user, u"dxRibbon1Tab2"_s), std::optional<bool>(false));
    // A user command without a rights row keeps its state; names match exactly.
    QCOMPARE(Permitir(user, u"ActionComando1"_s), std::nullopt);
    QCOMPARE(Permitir(user, u"actionlistproductos"_s), std::nullopt);
    // The current row stays where it was for the readers of the user's columns.
    QCOMPARE(user.recNo(), 1);
}

void tst_UserLogin::refusals_data()
{
    qv::test::addBackendColumn();
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    for (const QString &backend : qv::test::backends()) {
        const QByteArray b = backend.toLatin1();
        QTest::addRow("%s wrong password", b.data()) << backend << "ana" << "ana-2";
        QTest::addRow("%s empty password", b.data()) << backend << "ana" << "";
        QTest::addRow("%s unknown user", b.data()) << backend << "pepe" << "ana-1";
        QTest::addRow("%s login name in other case", b.data()) << backend << "ANA" << "ana-1";
        QTest::addRow("%s group without rights", b.data()) << backend << "eva" << "eva-1";
        QTest::addRow("%s user without group", b.data()) << backend << "sin" << "sin-1";
        QTest::addRow("%s SQL in the login name", b.data()) << backend << "' OR '1'='1" << "x";
    }
}

// Each refusal leaves the user logged out and the stored passwords as they were.
void tst_UserLogin::refusals()
{
    QFETCH(QString, backend);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QV_REQUIRE_BACKEND(backend);
    Account account(backend);
    account.fillRights();
    const QString anaHash = PasswordHash::hash(u"ana-1"_s, 1000);
    account.addUser(u"U1"_s, u"ana"_s, anaHash, u"02"_s);
    account.addUser(u"U3"_s, u"eva"_s, u"eva-1"_s, u"03"_s);
    account.addUser(u"U4"_s, u"sin"_s, u"sin-1"_s, QString());
    RecordingLogin l(account.dm);
    QVERIFY(!l.login.check(user, password));
    QVERIFY(!account.dm.QueryUsuario->isActive());
    QCOMPARE(l.login.failures(), 1);
    QCOMPARE(l.waits, QList<int>{1000});
    QCOMPARE(account.clave(u"U1"_s), anaHash);
    QCOMPARE(account.clave(u"U3"_s), u"eva-1"_s); // a refused login upgrades nothing
}

void tst_UserLogin::clearPasswordBecomesAHash()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    Account account(backend);
    account.fillRights();
    account.addUser(u"U2"_s, u"luis"_s, u"clara"_s, u"01"_s);
    account.addUser(u"U5"_s, u"nadie"_s, QVariant(QMetaType::fromType<QString>()), u"01"_s);
    RecordingLogin l(account.dm);

    QVERIFY(l.login.check(u"luis"_s, u"clara"_s));
    const QString stored = account.clave(u"U2"_s);
    QVERIFY2(PasswordHash::isHashed(stored), qPrintable(stored));
    QVERIFY(!stored.contains(u"clara"_s));
    QVERIFY(PasswordHash::verify(u"clara"_s, stored));
    // The clear password still works, now against the hash, and the hash is not made again.
    QVERIFY(l.login.check(u"luis"_s, u"clara"_s));
    QCOMPARE(account.clave(u"U2"_s), stored);
    QVERIFY(!l.login.check(u"luis"_s, u"Clara"_s));
    QCOMPARE(Permitir(*account.dm.QueryUsuario, u"ActionListClientes"_s), std::nullopt);

    // A user given no password logs in with an empty one, and keeps that as a hash.
    QVERIFY(l.login.check(u"nadie"_s, QString()));
    QVERIFY(PasswordHash::verify(QString(), account.clave(u"U5"_s)));
    QVERIFY(!l.login.check(u"nadie"_s, u"x"_s));
}

void tst_UserLogin::eachFailureWaitsLonger()
{
    Account account(u"sqlite"_s);
    account.fillRights();
    account.addUser(u"U1"_s, u"ana"_s, u"ana-1"_s, u"02"_s);
    RecordingLogin l(account.dm);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!l.login.check(u"ana"_s, u"mal"_s));
    QCOMPARE(l.waits, (QList<int>{1000, 2000, 3000, 4000}));
    QVERIFY(l.login.check(u"ana"_s, u"ana-1"_s));
    QCOMPARE(l.login.failures(), 0);
    QVERIFY(!l.login.check(u"ana"_s, u"mal"_s));
    QCOMPARE(l.waits.last(), 1000);
}

// Users who shared a login name before an upgrade made names unique log in as before, with the
// shared name and their own password, or with the name the upgrade gave each; the first
// administrator to log in afterwards is told who got which, once.
void tst_UserLogin::usersWhoSharedANameKeepLoggingIn()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    Account account(backend, 68);
    account.fillRights();
    account.addUser(u"U1"_s, u"ana"_s, PasswordHash::hash(u"ana-1"_s, 1000), u"02"_s);
    account.addUser(u"U2"_s, u"ana"_s, PasswordHash::hash(u"ana-2"_s, 1000), u"01"_s);
    account.addUser(u"U3"_s, u"ana"_s, u"ana-3"_s, u"02"_s);
    account.exec(u"UPDATE USUARIOS SET Nombre = 'Ana Ruiz' WHERE ID_USUARIOS = 'U3'"_s);
    account.upgrade();
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    RecordingLogin l(account.dm);
    const auto loggedIn = [&](const QString &user, const QString &password) {
        return l.login.check(user, password) ? account.dm.QueryUsuario->value(u"ID_USUARIOS"_s).toString() : QString();
    };
    QCOMPARE(loggedIn(u"ana"_s, u"ana-1"_s), u"U1"_s);
    QCOMPARE(loggedIn(u"ana (2)"_s, u"ana-1"_s), u"U1"_s);
    QCOMPARE(loggedIn(u"ana"_s, u"ana-3"_s), u"U3"_s);
    QVERIFY(PasswordHash::isHashed(account.clave(u"U3"_s)));
    QCOMPARE(loggedIn(u"ana (3)"_s, u"ana-3"_s), u"U3"_s);
    QCOMPARE(loggedIn(u"ana (2)"_s, u"ana-3"_s), QString());
    QVERIFY(dialogs.asked().isEmpty()); // users of other groups are not told

    QCOMPARE(loggedIn(u"ana"_s, u"ana-2"_s), u"U2"_s);
    QCOMPARE(dialogs.asked().size(), 1);
    const QString told = dialogs.asked().constFirst();
    QVERIFY2(told.contains(u"«ana» → «ana (2)»"_s) && told.contains(u"«ana» → «ana (3)» Ana Ruiz"_s), qPrintable(told));
    QCOMPARE(loggedIn(u"ana"_s, u"ana-2"_s), u"U2"_s);
    QCOMPARE(dialogs.asked().size(), 1); // once

    // Given another name, the shared one no longer lets them in.
    account.exec(u"UPDATE USUARIOS SET NIF = 'anita', NIFAnterior = NULL WHERE ID_USUARIOS = 'U1'"_s);
    QCOMPARE(loggedIn(u"ana"_s, u"ana-1"_s), QString());
    QCOMPARE(loggedIn(u"anita"_s, u"ana-1"_s), u"U1"_s);
}

void tst_UserLogin::dialogKeepsAskingUntilAGoodLogin()
{
    Account account(u"sqlite"_s);
    account.fillRights();
    account.addUser(u"U1"_s, u"ana"_s, u"ana-1"_s, u"02"_s);
    RecordingLogin l(account.dm);
    qv::test::ScriptedDialogs dialogs;
    int finished = 0;
    dialogs.answerExec([&](QDialog *d) {
        auto *form = qobject_cast<TFormAcceso *>(d);
        if (!form)
            return -1;
        connect(form, &QDialog::finished, form, [&] { ++finished; });
        [&] {
            QCOMPARE(form->windowTitle(), u"Acceso"_s);
            QCOMPARE(form->EditPassword->echoMode(), QLineEdit::Password);
            QVERIFY(form->ButtonAceptar->isDefault());
            QVERIFY(form->findChild<QLineEdit *>(u"EditUser"_s));
        }();
        form->EditUser->setText(u"ana"_s);
        form->EditPassword->setText(u"mal"_s);
        form->ButtonAceptar->click();
        if (finished || !form->EditPassword->text().isEmpty())
            return -2; // the window stays open for another try, the password emptied
        form->EditPassword->setText(u"ana-1"_s);
        form->ButtonAceptar->click();
        return form->result();
    });
    dialogs.answerMessage(QMessageBox::Ok);
    QVERIFY(l.login.run(nullptr));
    QCOMPARE(finished, 1);
    QCOMPARE(dialogs.asked(), (QStringList{u"Acceso: FormAcceso"_s, u"Quorvel Cloud: Aceso denegado."_s}));
    QCOMPARE(account.dm.QueryUsuario->value(u"ID_USUARIOS"_s).toString(), u"U1"_s);
    QCOMPARE(l.waits, QList<int>{1000});
}

void tst_UserLogin::dialogLeavesOnlyWhenTheUserSaysSo()
{
    Account account(u"sqlite"_s);
    account.fillRights();
    account.addUser(u"U1"_s, u"ana"_s, u"ana-1"_s, u"02"_s);
    RecordingLogin l(account.dm);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerExec([&](QDialog *d) {
        auto *form = qobject_cast<TFormAcceso *>(d);
        form->ButtonCancelar->click(); // answered No: stays
        form->reject();                // Esc or the close box; answered Cancel: stays
        if (form->result() != 0 || dialogs.pending() != 1)
            return -1;
        form->ButtonCancelar->click(); // answered Yes: leaves
        return form->result();
    });
    dialogs.answerMessage(QMessageBox::No);
    dialogs.answerMessage(QMessageBox::Cancel);
    dialogs.answerMessage(QMessageBox::Yes);
    QVERIFY(!l.login.run(nullptr));
    QCOMPARE(dialogs.asked().size(), 4);
    QCOMPARE(dialogs.asked().last(), u"Quorvel Cloud: ¿Desea salir de la aplicación?"_s);
    QVERIFY(!account.dm.QueryUsuario->isActive());
}

QTEST_MAIN(tst_UserLogin)
#include "tst_userlogin.moc"
