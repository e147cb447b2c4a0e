/*
 * Tests the list of user groups and its edit form: how the rights grid is filled from the
 * registered catalogue, changed, saved and deleted together with its group. A test builds a
 * FormsFixture, puts the rows it needs straight into the database with addGroup, and only then
 * shows the list and drives it through its actions. Results are read from the grid's model, as the
 * user sees them, and from the tables by SQL, so display and storage are checked apart. The
 * catalogue is shared by the whole run: it is set before the first test and emptied after the
 * last.
 */
#include "usersgroupstestkit.h"

#include "forms/rightscatalogue.h"
#include "forms/tqdbformgrupos.h"
#include "forms/tqdbformlistgrupos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using qv::test::FormsFixture;

using qv::test::addBackends;

namespace {

// What the main window would register: a tab listed among the actions, to show tabs come last.
QList<qv::forms::RightItem> catalogue()
{
    return {{QStringLiteral("ActionListClientes"), QStringLiteral("Clientes"), false},
            {QStringLiteral("dxRibbon1Tab3"), QStringLiteral("Ventas"), true},
            {QStringLiteral("ActionListGrupos"), QStringLiteral("Grupos de usuarios"), false},
            {QStringLiteral("dxRibbon1Tab1"), QStringLiteral("Sistema"), true}};
}

// The order the form must give: the actions in their catalogue order, then the tabs in theirs.
// Counting the entries of catalogue() from 0, that is 0, 2, 1, 3.
const QStringList kCatalogueOrder = {QStringLiteral("ActionListClientes"), QStringLiteral("ActionListGrupos"),
                                     QStringLiteral("dxRibbon1Tab3"), QStringLiteral("dxRibbon1Tab1")};

// The cast is unchecked, so it holds only while the list's edit form is a TQDBFormGrupos.
TQDBFormGrupos *editor(TQDBFormListGrupos &list)
{
    return static_cast<TQDBFormGrupos *>(list.pFormEdit);
}

// "Objeto=Permitir" for each row the rights grid shows, top to bottom, as the user sees them.
QStringList gridRows(TQDBFormListGrupos &list)
{
    QAbstractItemModel *model = editor(list)->cxGridDetalles->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        // Columns are found by their header text, so the helper survives a change of column order
        // but not a change of caption. With no match it returns an invalid index.
        const auto cell = [&](const char *field) {
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(field))
                    return model->index(r, c);
            return QModelIndex();
        };
        // Permitir is a check box, so its state comes from CheckStateRole and not from the display
        // text. Anything but fully checked counts as "0".
        rows << model->data(cell("Objeto")).toString() + QLatin1Char('=')
                    + (model->data(cell("Permitir"), Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("1")
                                                                                                 : QStringLiteral("0"));
    }
    return rows;
}

// Reads the rights back with a query of its own, so it shows what reached the table and not what
// the form still holds. A row with SinSolapar set gets a suffix, as in "ActionListClientes=1
// propios"; a NULL there counts as false.
QStringList storedRows(FormsFixture &f, const QString &group)
{
    qv::data::Query q(f.dm().Connection);
    // Ordering by the row's own key makes the result comparable with a fixed list: the tests rely
    // on the order in which the rows were saved.
    q.setSQL(QStringLiteral("SELECT Objeto, Permitir, SinSolapar FROM GRUPOS_DATOS WHERE ID_GRUPOS = :g ORDER BY ID_GRUPOS_DATOS"));
    q.setParam(QStringLiteral("g"), group);
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.value(QStringLiteral("Objeto")).toString() + QLatin1Char('=')
                    + (q.value(QStringLiteral("Permitir")).toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                    + (q.value(QStringLiteral("SinSolapar")).toBool() ? QStringLiteral(" propios") : QString());
    return rows;
}

// Builds the expected rows when every right has the same value: the objects A and B with "0" give
// "A=0" and "B=0".
QStringList withAll(const QStringList &objects, const QString &value)
{
    QStringList rows;
    for (const QString &o : objects)
        rows << o + QLatin1Char('=') + value;
    return rows;
}

void addGroup(FormsFixture &f, const QString &id, const QString &name, const QMap<QString, bool> &rights)
{
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES (:id, :n)"),
           {{QStringLiteral("id"), id}, {QStringLiteral("n"), name}});
    // QMap iterates in key order, so the rows are inserted sorted by Objeto, whatever order the
    // caller wrote them in. The object's name also serves as Texto, since :o is used twice.
    for (auto it = rights.cbegin(); it != rights.cend(); ++it)
        f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES (:id, :o, :o, :p)"),
               {{QStringLiteral("id"), id}, {QStringLiteral("o"), it.key()}, {QStringLiteral("p"), it.value()}});
}

} // namespace

class tst_TQDBFormListGrupos : public QObject
{
    Q_OBJECT
private slots:
    // The catalogue is handed over as a function and must be in place before a form fills its
    // grid. Clearing it at the end leaves no pointer into this test behind.
    void initTestCase() { qv::forms::setRightsCatalogue(catalogue); }
    void cleanupTestCase() { qv::forms::setRightsCatalogue({}); }

    void listShowsCodeAndName();
    void newGroupStartsWithEveryRightOff_data() { addBackends(); }
    void newGroupStartsWithEveryRightOff();
    void existingGroupGainsMissingRowsOff_data() { addBackends(); }
    void existingGroupGainsMissingRowsOff();
    void gridChecksAreSaved_data() { addBackends(); }
    void gridChecksAreSaved();
    void deletingLeavesTheRightsAlone();
    void groupsInUseAreKept_data();
    void groupsInUseAreKept();
    void cancelledNewGroupSavesNothing();
};

void tst_TQDBFormListGrupos::listShowsCodeAndName()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addGroup(f, QStringLiteral("01"), QStringLiteral("Administradores"), {});
    TQDBFormListGrupos list;
    list.show();
    QCOMPARE(list.windowTitle(), QStringLiteral("Grupos de usuarios"));
    const qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // Exactly the code and the name: a column added to the list's query has to be reflected here.
    QCOMPARE(model->columnCount(), 2);
    // columnOf takes the field name, while the header carries the caption meant for the user.
    QCOMPARE(model->headerData(model->columnOf(QStringLiteral("ID_GRUPOS")), Qt::Horizontal).toString(),
             QStringLiteral("Código"));
    // Only one group exists, so the current row can be no other.
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("Nombre")).toString(), QStringLiteral("Administradores"));
}

// Follows a new group from the insert action to the saved rows. The grid must offer the whole
// catalogue before anything is stored, and saving must write a row for every right, the refused
// ones included.
void tst_TQDBFormListGrupos::newGroupStartsWithEveryRightOff()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    TQDBFormListGrupos list;
    list.show();
    list.DataSetInsert1->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    // The code is proposed by the form: with no groups in the table the first one is "01".
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_GRUPOS")).toString(), QStringLiteral("01"));
    QCOMPARE(gridRows(list), withAll(kCatalogueOrder, QStringLiteral("0")));

    // Allowing everything and then inverting leads back to all off, so both actions are seen to
    // reach every row and the rows saved below are still expected as "0".
    editor(list)->ActionPermitirTodo->trigger();
    QCOMPARE(gridRows(list), withAll(kCatalogueOrder, QStringLiteral("1")));
    editor(list)->ActionInvertirValores->trigger();
    QCOMPARE(gridRows(list), withAll(kCatalogueOrder, QStringLiteral("0")));

    QTest::keyClicks(list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre")), QStringLiteral("Ventas"));
    qv::test::pressAceptar(list);
    // A form that closes has saved. If it stays open, the last alert is printed as the reason.
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM GRUPOS WHERE ID_GRUPOS = '01'")).toString(), QStringLiteral("Ventas"));
    QCOMPARE(storedRows(f, QStringLiteral("01")), withAll(kCatalogueOrder, QStringLiteral("0")));
    // Texto must hold the catalogue's caption and not the object's name. The query reads
    // GRUPOS_DATOS, so this "Ventas" is the caption of dxRibbon1Tab3 and not the group's name
    // typed above.
    QCOMPARE(f.value(QStringLiteral("SELECT Texto FROM GRUPOS_DATOS WHERE Objeto = 'dxRibbon1Tab3'")).toString(),
             QStringLiteral("Ventas"));
}

// A group saved with fewer rights than the catalogue has is completed when it is edited. The added
// rows start off, so that a new action is not granted to an old group unnoticed.
void tst_TQDBFormListGrupos::existingGroupGainsMissingRowsOff()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // A right of an action the main window no longer has is kept as it is.
    addGroup(f, QStringLiteral("02"), QStringLiteral("Ventas"),
             {{QStringLiteral("ActionListGrupos"), true}, {QStringLiteral("ActionViejo"), true}});
    TQDBFormListGrupos list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("02")));
    // The two stored rows come first with their values, then the three missing ones in the order
    // of kCatalogueOrder, without ActionListGrupos, which is already there.
    QCOMPARE(gridRows(list), QStringList({QStringLiteral("ActionListGrupos=1"), QStringLiteral("ActionViejo=1"),
                                          QStringLiteral("ActionListClientes=0"), QStringLiteral("dxRibbon1Tab3=0"),
                                          QStringLiteral("dxRibbon1Tab1=0")}));
    // Inverting turns 1, 1, 0, 0, 0 into 0, 0, 1, 1, 1, so one save shows both that old rows are
    // updated and that the added ones are inserted.
    editor(list)->ActionInvertirValores->trigger();
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(storedRows(f, QStringLiteral("02")),
             QStringList({QStringLiteral("ActionListGrupos=0"), QStringLiteral("ActionViejo=0"),
                          QStringLiteral("ActionListClientes=1"), QStringLiteral("dxRibbon1Tab3=1"),
                          QStringLiteral("dxRibbon1Tab1=1")}));

    // A second edit finds every row and adds none.
    QVERIFY(qv::test::editRecord(list, QStringLiteral("02")));
    // Two stored rows and three added ones make five. A sixth would mean that the form had not
    // recognised its own rows.
    QCOMPARE(gridRows(list).size(), 5);
    qv::test::pressAceptar(list);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS_DATOS")).toInt(), 5);
}

void tst_TQDBFormListGrupos::gridChecksAreSaved()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // One stored right is enough: stored rows precede the added ones, so it is row 0 of the grid
    // and the first row read back.
    addGroup(f, QStringLiteral("03"), QStringLiteral("Almacén"), {{QStringLiteral("ActionListClientes"), false}});
    TQDBFormListGrupos list;
    list.show();
    QVERIFY(qv::test::editRecord(list, QStringLiteral("03")));
    QAbstractItemModel *model = editor(list)->cxGridDetalles->model();
    // -1 stands for a column not found, which the check after the loop turns into a failure before
    // any index is used.
    int permitir = -1, sinSolapar = -1, texto = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        if (caption == QLatin1String("Permitir"))
            permitir = c;
        else if (caption == QLatin1String("Sin solapar"))
            sinSolapar = c;
        else if (caption == QLatin1String("Texto"))
            texto = c;
    }
    QVERIFY(permitir >= 0 && sinSolapar >= 0 && texto >= 0);
    QVERIFY(!editor(list)->cxGridDetalles->isColumnHidden(sinSolapar));
    // Texto comes from the catalogue and is only shown: it lacks the editable flag, and the model
    // must also refuse a direct write, as tried below.
    QVERIFY(!(model->flags(model->index(0, texto)) & Qt::ItemIsEditable));
    // Writing through the model with CheckStateRole is what a click on the check box would do,
    // without depending on the cell's position on screen.
    QVERIFY(model->setData(model->index(0, permitir), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(0, sinSolapar), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model->setData(model->index(0, texto), QStringLiteral("otro"), Qt::EditRole));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(storedRows(f, QStringLiteral("03")).first(), QStringLiteral("ActionListClientes=1 propios"));
}

// The delete action opens the edit form on the focused group, and Aceptar confirms it. While the
// form is open the rights stay as stored; once accepted, the group goes and its rights rows go
// with it.
void tst_TQDBFormListGrupos::deletingLeavesTheRightsAlone()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addGroup(f, QStringLiteral("04"), QStringLiteral("Temporal"), {{QStringLiteral("ActionListClientes"), true}});
    TQDBFormListGrupos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("04")));
    list.DataSetDelete1->trigger();
    // Deleting shows the group as it is: no rows are added and the grid cannot be changed.
    QCOMPARE(gridRows(list), QStringList{QStringLiteral("ActionListClientes=1")});
    // Disabling the grid as a whole keeps the rights from being changed in a record about to be
    // deleted.
    QVERIFY(!editor(list)->cxGridDetalles->isEnabled());
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS_DATOS")).toInt(), 0);
}

// Group 01 is refused with or without users, and with the same message, so the administrators'
// rule takes precedence over the one about users. Any other group is refused only for its users,
// who are named.
void tst_TQDBFormListGrupos::groupsInUseAreKept_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("withUsers");
    QTest::addColumn<QString>("message");
    QTest::newRow("administrators") << "01" << false << "El grupo 01 de administradores no se puede eliminar.";
    QTest::newRow("administrators with users") << "01" << true << "El grupo 01 de administradores no se puede eliminar.";
    QTest::newRow("group with users") << "04" << true
                                      << "El grupo 04 no se puede eliminar: lo tienen los usuarios U1, U2. Asígneles otro grupo antes.";
}

// Deleting a group would lock its users out, and without the administrators' group nobody
// could mend the rights: both are refused, and nothing is deleted.
void tst_TQDBFormListGrupos::groupsInUseAreKept()
{
    QFETCH(QString, group);
    QFETCH(bool, withUsers);
    QFETCH(QString, message);
    FormsFixture f(QStringLiteral("sqlite"));
    addGroup(f, group, QStringLiteral("En uso"), {{QStringLiteral("ActionListClientes"), true}});
    // U2 goes in before U1 although the message names "U1, U2", so the names must be sorted and
    // not left in order of insertion. The id is bound twice and serves as NIF too.
    if (withUsers)
        for (const char *id : {"U2", "U1"})
            f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, ID_GRUPOS) VALUES (:id, :id, :g)"),
                   {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("g"), group}});
    TQDBFormListGrupos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, group));
    list.DataSetDelete1->trigger();
    qv::test::pressAceptar(list);
    // Only part of the alert is compared, which leaves room for text around the message.
    QVERIFY2(f.lastAlert().contains(message), qPrintable(f.lastAlert()));
    // The group and its single right must both survive: a delete that removed the rights first and
    // was refused afterwards would show here.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS_DATOS")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), withUsers ? 2 : 0);
}

// The form fills the grid with rights as soon as a new group is opened. Those rows live only in
// the form until Aceptar, so leaving without saving must write none.
void tst_TQDBFormListGrupos::cancelledNewGroupSavesNothing()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TQDBFormListGrupos list;
    list.show();
    list.DataSetInsert1->trigger();
    // The answer has to be queued before Cancelar is pressed, as the question comes up during that
    // call. That none is pending afterwards shows the question was really asked.
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM GRUPOS_DATOS")).toInt(), 0);
}

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(tst_TQDBFormListGrupos)
#include "tst_tqdbformlistgrupos.moc"
