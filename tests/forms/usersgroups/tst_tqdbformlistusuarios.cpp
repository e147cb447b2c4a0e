/*
 * Tests the list of users and its edit form, above all what may be saved: a user needs a group, a
 * login name not yet taken and two equal passwords. Each test starts from the accounts that
 * addAccount writes to a fixture of its own; apart from the test of the list itself, each then
 * opens a record, fills the form and leaves it by Aceptar, Cancelar or the close box. Password
 * changes are judged by really logging in through UserLogin, so what the form stores and what the
 * login accepts are held against each other.
 */
#include "usersgroupstestkit.h"

#include "shell/userlogin.h"
#include "forms/base/dbeditors.h"
#include "forms/tqdbformlistusuarios.h"
#include "forms/tqdbformusuarios.h"
#include "platform/crypto/passwordhash.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ui/gridexporter.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using qv::crypto::PasswordHash;
using qv::test::FormsFixture;

using qv::test::addBackends;

namespace {

// Both messages are compared with the whole alert, the "Error: " prefix included, so a change of
// wording in the form has to be made here too.
const QString kRefused = QStringLiteral("Error: Debe seleccionar un grupo de trabajo para el usuario.");
const QString kMismatch = QStringLiteral("Error: Las contraseñas no coinciden.");

// Two groups with rights (so their users can log in) and user "01" of the first, password "vieja".
void addAccount(FormsFixture &f)
{
    // The groups go in before the user, who refers to "01". Group "02" stays without users, so
    // that tests can move someone to it.
    for (const auto &[id, name] : {std::pair{"01", "Administradores"}, std::pair{"02", "Ventas"}}) {
        f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES (:id, :n)"),
               {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("n"), QString::fromLatin1(name)}});
        f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES (:id, 'ActionListClientes', "
                              "'Clientes', :p)"),
               {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("p"), true}});
    }
    // Clave gets a hash, as the form would store it, so the login can check "vieja" against it.
    // NumeroCuenta is filled so that the list has a value in a column it hides.
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Nombre, ID_GRUPOS, Clave, NumeroCuenta) "
                          "VALUES ('01', 'ana', 'Ana Pérez', '01', :c, 'ES9121000418450200051332')"),
           {{QStringLiteral("c"), PasswordHash::hash(QStringLiteral("vieja"))}});
}

// Unchecked cast: the list's edit form has to be a TQDBFormUsuarios.
TQDBFormUsuarios *editor(TQDBFormListUsuarios &list)
{
    return static_cast<TQDBFormUsuarios *>(list.pFormEdit);
}

// Finds an edit by its object name. findChild gives null for an unknown name, and the callers use
// the result at once, so the names must match those in the form.
QLineEdit *edit(TQDBFormListUsuarios &list, const char *name)
{
    return list.pFormEdit->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Picks a group as the user would, by its visible name. It returns void because QVERIFY leaves a
// function with a plain return.
void chooseGroup(TQDBFormListUsuarios &list, const QString &name)
{
    qv::forms::DBLookupComboBox *combo = editor(list)->ComboBoxGrupo;
    const int at = combo->findText(name);
    QVERIFY(at >= 0);
    combo->setCurrentIndex(at);
    // QComboBox sends activated only when the user picks an entry, not on setCurrentIndex. Without
    // this line, code that waits for a choice by the user would not hear of it.
    emit combo->activated(at);
}

void typePasswords(TQDBFormListUsuarios &list, const QString &first, const QString &second)
{
    // Typed as a whole: the key simulator knows ASCII only.
    editor(list)->EditClaveNueva->setText(first);
    editor(list)->EditClaveNueva2->setText(second);
}

// Reads Clave from the table by the user's code, as neither the list nor the form is meant to show
// it.
QString storedClave(FormsFixture &f, const QString &id)
{
    return f.value(QStringLiteral("SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = :id"), {{QStringLiteral("id"), id}}).toString();
}

// Each call makes a new UserLogin on the fixture's data module, so no attempt carries over state
// from the one before. The callback it wants has nothing to do here.
bool logsIn(FormsFixture &f, const QString &nif, const QString &password)
{
    qv::shell::UserLogin login(f.dm(), [](int) {});
    return login.check(nif, password);
}

} // namespace

// Tests with a _data function that calls addBackends run once for each backend; the others use
// SQLite alone, except that userWithoutGroupIsRefused has rows of its own for the two ways out of
// the form.
class tst_TQDBFormListUsuarios : public QObject
{
    Q_OBJECT
private slots:
    void listNeverReadsTheHashes_data() { addBackends(); }
    void listNeverReadsTheHashes();
    void userWithoutGroupIsRefused_data();
    void userWithoutGroupIsRefused();
    void differentPasswordsAreRefused();
    void equalPasswordsStoreTheHash_data() { addBackends(); }
    void equalPasswordsStoreTheHash();
    void emptyPasswordKeepsTheOldOne_data() { addBackends(); }
    void emptyPasswordKeepsTheOldOne();
    void passwordEditsStartEmpty();
    void newGroupsCanBeChosen();
    void userWithoutGroupCanBeDeleted();
    void takenLoginNameIsRefused_data() { addBackends(); }
    void takenLoginNameIsRefused();
    void formerSharedNameEndsWithANewName_data() { addBackends(); }
    void formerSharedNameEndsWithANewName();
};

// Follows the hash along every way out of the list: the model's columns, the fields offered for
// searching and the exported file. Hiding the column would not do, since the export writes hidden
// columns too.
void tst_TQDBFormListUsuarios::listNeverReadsTheHashes()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    const qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // -1 means the model has no such column at all, so the hash is not even fetched.
    QCOMPARE(model->columnOf(QStringLiteral("Clave")), -1);
    const QStringList captions = [&] {
        QStringList out;
        // Only the first four columns are compared, and their order counts. Further ones, such as
        // the hidden NumeroCuenta, are looked up by name.
        for (int c = 0; c < 4; ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }();
    QCOMPARE(captions, QStringList({QStringLiteral("Código"), QStringLiteral("Grupo"), QStringLiteral("Usuario"),
                                    QStringLiteral("Nombre")}));
    // Grupo shows the group's name and not the code "01" kept in USUARIOS.
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("Grupo")).toString(), QStringLiteral("Administradores"));
    QVERIFY(list.cxGrid1ServerModeTableView1->isColumnHidden(model->columnOf(QStringLiteral("NumeroCuenta"))));
    // Field names are compared without regard to case, as SQL does, so "CLAVE" would be caught as
    // well.
    for (const qv::forms::SearchField &field : list.searchFields())
        QVERIFY(field.name.compare(QLatin1String("Clave"), Qt::CaseInsensitive) != 0);

    // Every column the model has, hidden ones included, goes to the file: no hash among them.
    const QString file = f.dataFolder() + QStringLiteral("/usuarios.txt");
    QString error;
    QVERIFY2(qv::ui::GridExporter(list.cxGrid1ServerModeTableView1->model()).write(file, qv::ui::ExportFormat::Text, &error),
             qPrintable(error));
    QFile exported(file);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(exported.readAll());
    // A name that must be there comes first: without it, an empty file would pass the check for
    // hashes below.
    QVERIFY2(text.contains(QStringLiteral("Ana Pérez")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("pbkdf2")));

    // A search by the group's name finds its users.
    list.cxTextEditSearch->setText(QStringLiteral("administra"));
    // Calling the timer's handler directly runs the search at once, so the test need not wait for
    // the typing delay.
    list.TimerDelayTimer();
    // "administra" is only the beginning of "Administradores" and in lower case, so the search has
    // to match parts of a name and ignore case.
    QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 1);
    list.cxTextEditSearch->setText(QStringLiteral("nadie"));
    list.TimerDelayTimer();
    QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 0);
}

void tst_TQDBFormListUsuarios::userWithoutGroupIsRefused_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Aceptar") << false;
    // Leaving through the close box and answering "Yes" to the save question takes the same checks.
    QTest::newRow("close box, save") << true;
}

// Everything but the group is filled in correctly, so the refusal can have no other cause. The
// form must stay open with its contents, write nothing and log nothing, and save once a group is
// chosen.
void tst_TQDBFormListUsuarios::userWithoutGroupIsRefused()
{
    QFETCH(bool, closeBox);
    FormsFixture f(QStringLiteral("sqlite"));
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    list.DataSetInsert1->trigger();
    // User "01" exists, so the next code proposed is "02".
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_USUARIOS")).toString(), QStringLiteral("02"));
    // An index below 0 means that no group is preselected: the user has to choose one, and a
    // default cannot slip in unnoticed.
    QVERIFY(editor(list)->ComboBoxGrupo->currentIndex() < 0);
    QTest::keyClicks(edit(list, "EditNIF"), QStringLiteral("luis"));
    typePasswords(list, QStringLiteral("clave1"), QStringLiteral("clave1"));
    // Only the close box asks a question, so only that case queues an answer. With Aceptar nothing
    // is pending from the start.
    qv::test::ScriptedDialogs dialogs;
    if (closeBox) {
        dialogs.answerMessage(QMessageBox::Yes);
        list.pFormEdit->close();
    } else {
        qv::test::pressAceptar(list);
    }
    QCOMPARE(dialogs.pending(), 0);
    // Answering "Yes" must not close the form when the save fails, or the data typed would be
    // lost.
    QVERIFY(list.pFormEdit->isVisible());
    QCOMPARE(f.lastAlert(), kRefused);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), 1);
    QVERIFY(f.dm().logs.isEmpty());

    // Mended, it saves.
    chooseGroup(list, QStringLiteral("Ventas"));
    qv::test::pressAceptar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT ID_GRUPOS FROM USUARIOS WHERE NIF = 'luis'")).toString(), QStringLiteral("02"));
    // Name and passwords were not typed again after the refusal, so this login shows that the form
    // had kept them.
    QVERIFY(logsIn(f, QStringLiteral("luis"), QStringLiteral("clave1")));
}

// The two passwords differ in one letter. The old one must go on working after the refusal and
// also after the form is left without saving.
void tst_TQDBFormListUsuarios::differentPasswordsAreRefused()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    QCOMPARE(editor(list)->ComboBoxGrupo->currentText(), QStringLiteral("Administradores"));
    typePasswords(list, QStringLiteral("nueva"), QStringLiteral("nueba"));
    qv::test::pressAceptar(list);
    QVERIFY(list.pFormEdit->isVisible());
    QCOMPARE(f.lastAlert(), kMismatch);
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
    qv::test::ScriptedDialogs dialogs;
    // The form still holds the rejected passwords, so Cancelar asks whether to save; "No" drops
    // them.
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
    // Neither the refused save nor the cancelled edit changed the record, so the log stays empty.
    QVERIFY(f.dm().logs.isEmpty());
}

void tst_TQDBFormListUsuarios::equalPasswordsStoreTheHash()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    // Letters outside ASCII and a space: the form and the login must turn the text into bytes in
    // the same way, or the hash would not match.
    typePasswords(list, QStringLiteral("Ñandú 2026"), QStringLiteral("Ñandú 2026"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    const QString stored = storedClave(f, QStringLiteral("01"));
    QVERIFY(PasswordHash::isHashed(stored));
    QVERIFY(!stored.contains(QLatin1String("Ñandú")));
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("Ñandú 2026")));
    // The new password replaces the old one instead of being accepted next to it.
    QVERIFY(!logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
}

// Blank password edits mean "leave it as it is". Name and group are changed in the same save, so
// the record is really written and only Clave must be left out.
void tst_TQDBFormListUsuarios::emptyPasswordKeepsTheOldOne()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addAccount(f);
    // Taken before the form opens. Comparing the stored text afterwards is stricter than a login,
    // which would also accept a new hash of the same password.
    const QString before = storedClave(f, QStringLiteral("01"));
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    QLineEdit *nombre = edit(list, "EditNombre");
    nombre->selectAll();
    // The name is typed without its accent because the key simulator handles ASCII only. The
    // selection made before lets it replace "Ana Pérez" instead of being added to it.
    QTest::keyClicks(nombre, QStringLiteral("Ana Perez Gil"));
    chooseGroup(list, QStringLiteral("Ventas"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM USUARIOS WHERE ID_USUARIOS = '01'")).toString(),
             QStringLiteral("Ana Perez Gil"));
    QCOMPARE(f.value(QStringLiteral("SELECT ID_GRUPOS FROM USUARIOS WHERE ID_USUARIOS = '01'")).toString(), QStringLiteral("02"));
    QCOMPARE(storedClave(f, QStringLiteral("01")), before);
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
}

// Two users of one login name could not be told apart at the login: a name already taken is
// refused with a message, whether a new user or a copy takes it; a user keeps its own.
void tst_TQDBFormListUsuarios::takenLoginNameIsRefused()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    list.DataSetInsert1->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    // The group and the passwords are valid, so the name "ana", which user 01 already has, is the
    // only thing to refuse.
    QTest::keyClicks(edit(list, "EditNIF"), QStringLiteral("ana"));
    chooseGroup(list, QStringLiteral("Ventas"));
    typePasswords(list, QStringLiteral("otra"), QStringLiteral("otra"));
    qv::test::pressAceptar(list);
    QVERIFY(list.pFormEdit->isVisible());
    QCOMPARE(f.lastAlert(), QStringLiteral("Error: El nombre de usuario ana ya lo tiene otro usuario."));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), 1);
    // Without the selection the new text would be added to the old and give "analuis". Group and
    // passwords stay from the first attempt.
    edit(list, "EditNIF")->selectAll();
    QTest::keyClicks(edit(list, "EditNIF"), QStringLiteral("luis"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // Both accounts must work after the save: the new one with its own password, the old one
    // untouched.
    QVERIFY(logsIn(f, QStringLiteral("luis"), QStringLiteral("otra")));
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));

    // A user changed under its own name is no clash.
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    chooseGroup(list, QStringLiteral("Ventas"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT ID_GRUPOS FROM USUARIOS WHERE NIF = 'ana'")).toString(), QStringLiteral("02"));
}

// A user whose shared login name an upgrade replaced logs in with the shared one until given a
// name of their own here; other changes keep it.
void tst_TQDBFormListUsuarios::formerSharedNameEndsWithANewName()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addAccount(f);
    // Users 01 and 02 now both answer to "ana", the first through NIF and the second through
    // NIFAnterior. Only the password, "vieja" or "suya", tells them apart.
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, NIFAnterior, ID_GRUPOS, Clave) VALUES ('02', 'ana (2)', 'ana', '02', :c)"),
           {{QStringLiteral("c"), PasswordHash::hash(QStringLiteral("suya"))}});
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("02")));
    // Nombre was not given in the insert, so the edit is empty and nothing has to be selected
    // first.
    QTest::keyClicks(edit(list, "EditNombre"), QStringLiteral("Ana Gil"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // Changing only the name leaves NIFAnterior in place, so "ana" with "suya" still finds user 02
    // although its NIF is "ana (2)".
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("suya")));

    QVERIFY(qv::test::editRecord(list, QStringLiteral("02")));
    edit(list, "EditNIF")->selectAll();
    QTest::keyClicks(edit(list, "EditNIF"), QStringLiteral("anagil"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // A new NIF must set the former name to NULL in the same save; the next line shows that the
    // shared name then no longer lets this user in.
    QVERIFY(f.value(QStringLiteral("SELECT NIFAnterior FROM USUARIOS WHERE ID_USUARIOS = '02'")).isNull());
    QVERIFY(!logsIn(f, QStringLiteral("ana"), QStringLiteral("suya")));
    QVERIFY(logsIn(f, QStringLiteral("anagil"), QStringLiteral("suya")));
    // User 01 owns "ana" by NIF and must not be touched by the other's change.
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
}

// The edit form is opened twice on the same user, so passwords left over from a cancelled edit
// would show up in the second one and might be saved with it.
void tst_TQDBFormListUsuarios::passwordEditsStartEmpty()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    QCOMPARE(editor(list)->EditClaveNueva->echoMode(), QLineEdit::Password);
    // Text in both edits, and different, so that each has something to clear.
    typePasswords(list, QStringLiteral("secreta"), QStringLiteral("otra"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(!list.pFormEdit->isVisible());

    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    QVERIFY(editor(list)->EditClaveNueva->text().isEmpty());
    QVERIFY(editor(list)->EditClaveNueva2->text().isEmpty());
    // No answer is queued for this second Cancelar: nothing was changed, and the form must close
    // all the same.
    qv::test::pressCancelar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    QVERIFY(logsIn(f, QStringLiteral("ana"), QStringLiteral("vieja")));
}

// The group is added behind the list's back, once it is already shown, so the choices have to be
// read again when a record is opened for editing.
void tst_TQDBFormListUsuarios::newGroupsCanBeChosen()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addAccount(f);
    TQDBFormListUsuarios list;
    list.show();
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('03', 'Almacén')"));
    QVERIFY(qv::test::editRecord(list, QStringLiteral("01")));
    // Two groups from addAccount and the new one.
    QCOMPARE(editor(list)->ComboBoxGrupo->count(), 3);
    chooseGroup(list, QStringLiteral("Almacén"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // The list has to be refreshed after the save, group name included, for the current row to
    // show "Almacén".
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("Grupo")).toString(), QStringLiteral("Almacén"));
}

// The rule that a user needs a group applies to saving, not to deleting. Otherwise a user left
// without one could never be removed.
void tst_TQDBFormListUsuarios::userWithoutGroupCanBeDeleted()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addAccount(f);
    // ID_GRUPOS is left out and so stays empty; the list must still show the user for focusKey to
    // find the row.
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('02', 'huerfano')"));
    TQDBFormListUsuarios list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("02")));
    list.DataSetDelete1->trigger();
    // When deleting, the form only shows the record: neither password nor group can be changed.
    QVERIFY(!editor(list)->EditClaveNueva->isEnabled());
    QVERIFY(!editor(list)->ComboBoxGrupo->isEnabled());
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), 1);
    // The log entry ends with the code of the deleted user, so it remains known which record went.
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro eliminado 02"));
}

QTEST_MAIN(tst_TQDBFormListUsuarios)
#include "tst_tqdbformlistusuarios.moc"
