/*
 * Drives the list and edit windows of the look-up tables against a database set up by
 * FormsFixture, on sqlite alone or on the backends that backends() returns. A test seeds rows with
 * SQL, opens a list, triggers its insert or edit action, fills the edit window through type() or
 * straight through ClientDataSetMaster, and presses Aceptar. The outcome is then read back by SQL,
 * from the list's model or from the shared queries of f.dm(). The fixture is declared before the
 * windows, so it is destroyed after them.
 */
#include "../base/formstestkit.h"

#include "forms/dblookupcombo.h"
#include "forms/tqdbformlistclientes.h"
#include "forms/tqdbformlistformaspago.h"
#include "forms/tqdbformlistpaises.h"
#include "forms/tqdbformlistproveedores.h"
#include "forms/tqdbformlistprovincias.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "support/scripteddialogs.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <memory>

using qv::test::FormsFixture;
using namespace Qt::StringLiterals;

namespace {

// The row name is also the value of the backend column, so a failure names its backend.
void addBackends()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Finds the edit by its object name, "Edit" plus the field, so "Nombre" reaches EditNombre. A
// failing QVERIFY returns from this helper only: the test is marked as failed, but its caller runs
// on.
void type(TQDBForm &form, const QString &field, const QString &text)
{
    auto *edit = form.findChild<QLineEdit *>(QStringLiteral("Edit") + field);
    QVERIFY(edit);
    // As typed (key clicks carry Latin-1 only).
    edit->setText(text);
    // setText() emits textChanged but not textEdited, which Qt keeps for input by the user, so the
    // signal is sent by hand.
    emit edit->textEdited(text);
}

} // namespace

// Payment methods, countries and provinces: the look-up tables other windows pick from.
class tst_LookupLists : public QObject
{
    Q_OBJECT
private slots:
    void newPaymentMethodOfferedAtOnce_data() { addBackends(); }
    // A picker filled before the list window opens must offer the new row as soon as it is saved.
    // Nothing in the test refreshes the picker or its query in between.
    void newPaymentMethodOfferedAtOnce()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        // Picker and query are in place before the insert; opened afterwards, they would read the
        // row from the table and prove nothing about the update.
        f.dm().QueryFormasPago->open();
        qv::forms::DBLookupCombo picker;
        picker.setLookup(f.dm().QueryFormasPago, QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Nombre"));
        const int before = picker.count();

        TQDBFormListFormasPago list;
        list.show();
        list.DataSetInsert1->trigger();
        // The test types no code, so the one the new record already carries is kept to find the
        // row in the picker later.
        const QString key = list.ClientDataSetMaster->value(QStringLiteral("ID_FORMAS_PAGO")).toString();
        type(*list.pFormEdit, QStringLiteral("Nombre"), QStringLiteral("Pagaré a 90 días"));
        qv::test::pressAceptar(list);
        // A refused save leaves the edit window open, so its visibility is the test for success
        // and the last alert explains a failure.
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));

        QCOMPARE(picker.count(), before + 1);
        const int index = picker.findData(key);
        QVERIFY(index >= 0);
        QCOMPARE(picker.itemText(index), QStringLiteral("Pagaré a 90 días"));
    }

    void emptyKeyRefused_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("message");
        QTest::newRow("payment method") << QStringLiteral("TQDBFormListFormasPago") << QStringLiteral("ID_FORMAS_PAGO")
                                        << QStringLiteral("Código es obligatorio");
        QTest::newRow("country") << QStringLiteral("TQDBFormListPaises") << QStringLiteral("ID_PAISES")
                                 << QStringLiteral("Código es obligatorio");
        // Every missing key at once, by its caption.
        QTest::newRow("province") << QStringLiteral("TQDBFormListProvincias") << QStringLiteral("ID_PROVINCIAS")
                                  << QStringLiteral("Son obligatorios: Código, País");
    }
    // A blank key must stop the save: the edit window stays open, the alert names what is missing
    // and the table keeps its row count. The province case blanks only ID_PROVINCIAS, so "País" in
    // its message also relies on a new province starting without a country.
    void emptyKeyRefused()
    {
        QFETCH(QString, className);
        QFETCH(QString, keyField);
        QFETCH(QString, message);
        FormsFixture f(QStringLiteral("sqlite"));
        std::unique_ptr<TQDBFormList> list;
        if (className == QLatin1String("TQDBFormListFormasPago"))
            list = std::make_unique<TQDBFormListFormasPago>();
        else if (className == QLatin1String("TQDBFormListPaises"))
            list = std::make_unique<TQDBFormListPaises>();
        else
            list = std::make_unique<TQDBFormListProvincias>();
        const QString table = list->sTabla;
        // Counted beforehand, so rows the fixture already holds in the table do not matter.
        const int rows = f.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        list->show();
        list->DataSetInsert1->trigger();
        list->ClientDataSetMaster->edit();
        // Two spaces rather than an empty text: a key of blanks has to count as missing too.
        // Nombre is filled in next, so that the key fields alone can be the cause of the refusal.
        list->ClientDataSetMaster->setValue(keyField, QStringLiteral("  "));
        list->ClientDataSetMaster->setValue(QStringLiteral("Nombre"), QStringLiteral("Sin código"));
        qv::test::pressAceptar(*list);
        QVERIFY(list->pFormEdit->isVisible());
        QCOMPARE(f.lastAlert(), message);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), rows);

        qv::test::ScriptedDialogs dialogs;
        // The refused record is still being edited, so the answer to a question on cancelling is
        // set up before the button is pressed.
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*list);
        QVERIFY(!list->pFormEdit->isVisible());
    }

    // ID_IDIOMAS is "ES" right after the insert action, with nothing typed, and the same value
    // must reach the table on saving.
    void newCountrySpeaksSpanish()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        TQDBFormListPaises list;
        list.show();
        QVERIFY(!list.DataSetCopy->isVisible());
        list.DataSetInsert1->trigger();
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_IDIOMAS")).toString(), QStringLiteral("ES"));
        type(*list.pFormEdit, QStringLiteral("ID_PAISES"), QStringLiteral("ZZ"));
        type(*list.pFormEdit, QStringLiteral("Nombre"), QStringLiteral("Zembla"));
        qv::test::pressAceptar(list);
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        QCOMPARE(f.value(QStringLiteral("SELECT ID_IDIOMAS FROM PAISES WHERE ID_PAISES = 'ZZ'")).toString(), QStringLiteral("ES"));
        // The shared query has to find the new country although the test never reopens it.
        QVERIFY(f.dm().QueryPaises->locate(QStringLiteral("Nombre"), {QStringLiteral("Zembla")}));
    }

    void provincesShowTheCountryByName_data() { addBackends(); }
    // The list shows NombrePais next to the country code, but that column belongs to the list
    // only: the record being edited lacks it, and after saving the list must still show it.
    void provincesShowTheCountryByName()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        // Emptying the table first makes the row count of 2 below exact, whatever the fixture put
        // there.
        f.exec(QStringLiteral("DELETE FROM PROVINCIAS"));
        f.exec(QStringLiteral("INSERT INTO PAISES (ID_PAISES, Nombre) VALUES ('ZZ', 'Zembla')"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('01', 'ZZ', 'Norte')"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('01', 'QQ', 'Huérfana')"));
        TQDBFormListProvincias list;
        list.show();
        qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
        const int name = model->columnOf(QStringLiteral("NombrePais"));
        QVERIFY(name >= 0);
        QCOMPARE(model->headerData(name, Qt::Horizontal).toString(), QStringLiteral("País"));
        QCOMPARE(model->rowCount(), 2);
        // A province is identified by its code together with its country, given in that order;
        // "01" alone would match both rows here.
        const int zembla = model->locateKey({QStringLiteral("01"), QStringLiteral("ZZ")});
        QCOMPARE(model->value(zembla, QStringLiteral("NombrePais")).toString(), QStringLiteral("Zembla"));
        // A code of no country shows no name, and its row stays in the list.
        const int orphan = model->locateKey({QStringLiteral("01"), QStringLiteral("QQ")});
        QVERIFY(orphan >= 0);
        QVERIFY(model->value(orphan, QStringLiteral("NombrePais")).toString().isEmpty());

        list.cxGrid1ServerModeTableView1->setCurrentIndex(model->index(zembla, 0));
        list.DataSetEdit1->trigger();
        // NombrePais is looked up from another table, so it must not be among the fields that are
        // edited and written back to PROVINCIAS.
        QVERIFY(!list.ClientDataSetMaster->findField(QStringLiteral("NombrePais")));
        type(*list.pFormEdit, QStringLiteral("Nombre"), QStringLiteral("Norte alto"));
        qv::test::pressAceptar(list);
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM PROVINCIAS WHERE ID_PROVINCIAS = '01' AND ID_PAISES = 'ZZ'")).toString(),
                 QStringLiteral("Norte alto"));
        // Located again by key instead of reusing the earlier row number, so the check does not
        // depend on the row keeping its place after the save.
        const int saved = model->locateKey({QStringLiteral("01"), QStringLiteral("ZZ")});
        QCOMPARE(model->value(saved, QStringLiteral("Nombre")).toString(), QStringLiteral("Norte alto"));
        QCOMPARE(model->value(saved, QStringLiteral("NombrePais")).toString(), QStringLiteral("Zembla"));
    }

    void sameProvinceCodeInTwoCountries_data() { addBackends(); }
    // Code "01" exists in both ES and FR. Opening and saving the French row must use both key
    // columns: with the code alone, the editor could load "Álava" or the update could rename both
    // provinces.
    void sameProvinceCodeInTwoCountries()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        f.exec(QStringLiteral("DELETE FROM PROVINCIAS"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('01', 'ES', 'Álava')"));
        f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('01', 'FR', 'Ain')"));
        TQDBFormListProvincias list;
        list.show();
        QVERIFY(!list.DataSetCopy->isVisible());
        const int row = list.dxServerModeFireDACDataSource1->locateKey({QStringLiteral("01"), QStringLiteral("FR")});
        QVERIFY(row >= 0);
        list.cxGrid1ServerModeTableView1->setCurrentIndex(list.dxServerModeFireDACDataSource1->index(row, 0));
        list.DataSetEdit1->trigger();
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Nombre")).toString(), QStringLiteral("Ain"));
        type(*list.pFormEdit, QStringLiteral("Nombre"), QStringLiteral("Ain (01)"));
        qv::test::pressAceptar(list);
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM PROVINCIAS WHERE ID_PROVINCIAS = '01' AND ID_PAISES = 'FR'")).toString(),
                 QStringLiteral("Ain (01)"));
        // The row with the same code in the other country has to keep its name.
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM PROVINCIAS WHERE ID_PROVINCIAS = '01' AND ID_PAISES = 'ES'")).toString(),
                 QStringLiteral("Álava"));
    }

    // Whoever may not see a code may not see the name shown for it either.
    void nameColumnHiddenWithItsCode_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("customers") << u"CLIENTES"_s << u"ActionListClientes"_s << u"ID_FORMAS_PAGO"_s
                                   << u"NombreFormaPago"_s;
        QTest::newRow("suppliers") << u"PROVEEDORES"_s << u"ActionListProveedores"_s << u"ID_FORMAS_PAGO"_s
                                   << u"NombreFormaPago"_s;
        QTest::newRow("provinces") << u"PROVINCIAS"_s << u"ActionListProvincias"_s << u"ID_PAISES"_s
                                   << u"NombrePais"_s;
    }
    // Hides one code column from a user group and expects the list to hide the matching name
    // column with it, for example NombrePais together with ID_PAISES.
    void nameColumnHiddenWithItsCode()
    {
        QFETCH(QString, table);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, name);
        FormsFixture f(QStringLiteral("sqlite"));
        f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
        // The column is added before the next insert, which fills it.
        f.exec(QStringLiteral("ALTER TABLE GRUPOS_DATOS ADD Invisibles TEXT"));
        // The hidden column is written as table, dot, field, such as "PROVINCIAS.ID_PAISES", in
        // the row that also grants the group the list's action.
        f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, Invisibles) VALUES ('02', :o, :t, :i)"),
               {{QStringLiteral("o"), action}, {QStringLiteral("t"), true}, {QStringLiteral("i"), QString(table + u'.' + code)}});
        f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U1', 'Ana', '02')"));
        // The login comes before the list is built, so the window is created and shown under the
        // rights of group 02.
        f.login(QStringLiteral("U1"));
        std::unique_ptr<TQDBFormList> list;
        if (table == QLatin1String("CLIENTES"))
            list = std::make_unique<TQDBFormListClientes>();
        else if (table == QLatin1String("PROVEEDORES"))
            list = std::make_unique<TQDBFormListProveedores>();
        else
            list = std::make_unique<TQDBFormListProvincias>();
        list->show();
        qv::data::PagedTableModel *model = list->dxServerModeFireDACDataSource1;
        // The column must exist in the model and be hidden in the view only. Without this check, a
        // missing column would give -1 and the lines below would test nothing useful.
        QVERIFY(model->columnOf(name) >= 0);
        QVERIFY(list->cxGrid1ServerModeTableView1->isColumnHidden(model->columnOf(code)));
        QVERIFY(list->cxGrid1ServerModeTableView1->isColumnHidden(model->columnOf(name)));
        // Nombre was not named as invisible, so it stays on show; this catches a list that hides
        // too much.
        QVERIFY(!list->cxGrid1ServerModeTableView1->isColumnHidden(model->columnOf(QStringLiteral("Nombre"))));
    }
};

// Supplies main() with the application object that the windows need before they can be created.
QTEST_MAIN(tst_LookupLists)
#include "tst_lookuplists.moc"
