/*
 * Creates list windows by class name through the window class registry and drives each one through
 * open, insert and cancel. Showing a window has to open its data source with the expected key
 * column and without an alert; insert has to bring up the edit form, and cancel has to hide it
 * again. The class names are looked up as text, so registration runs once before the data rows,
 * and each row gets its own SQLite fixture.
 */
#include "formstestkit.h"

#include "core/classregistry.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"
#include "platform/data/pagedtablemodel.h"
#include "support/scripteddialogs.h"

#include <QTest>

// The program's lists open on their tables and edit them with the generic editor.
class tst_ListShells : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qv::forms::registerWindowClasses();
        qv::documents::registerWindowClasses();
    }

    void opensOnItsTable_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("key");
        for (const char *row : {"TQDBFormListClientes ID_CLIENTES", "TQDBFormListProveedores ID_PROVEEDORES",
                                "TQDBFormListProductos ID_PRODUCTOS", "TQDBFormListFormasPago ID_FORMAS_PAGO",
                                "TQDBFormListPaises ID_PAISES", "TQDBFormListProvincias ID_PROVINCIAS",
                                "TQDBFormListDocumentos ID_BINARIOS", "TQDBFormListIngresos ID_INGRESOS",
                                "TQDBFormListGastos ID_GASTOS", "TQDBFormListPresupuestos ID_PRESUPUESTOS",
                                "TQDBFormListIngresosProgramados ID_INGRESOS_PROGRAMADOS",
                                "TQDBFormListMailings ID_MAILINGS"}) {
            // One space parts class from key: "TQDBFormListPaises ID_PAISES" gives parts 0 and 1.
            // A row without the space would fail at parts.at(1).
            const QStringList parts = QString::fromLatin1(row).split(QLatin1Char(' '));
            QTest::newRow(row) << parts.at(0) << parts.at(1);
        }
    }

    void opensOnItsTable()
    {
        QFETCH(QString, className);
        QFETCH(QString, key);
        qv::test::FormsFixture f(QStringLiteral("sqlite"));
        const WindowClass *found = f.dm().FindAnyClass(className);
        QVERIFY(found);
        // Created without a parent, so the pointer owns the window. It is declared after the
        // fixture and is therefore destroyed before it.
        std::unique_ptr<QWidget> window(found->create(nullptr));
        auto *list = qobject_cast<TQDBFormList *>(window.get());
        QVERIFY(list);
        list->show();
        QVERIFY(list->dxServerModeFireDACDataSource1->isOpen());
        QVERIFY(list->dxServerModeFireDACDataSource1->columnOf(key) >= 0);
        QCOMPARE(f.alertCount(), 0);
        list->DataSetInsert1->trigger();
        QVERIFY(list->pFormEdit->isVisible());
        // The answer is set up before the press, so that a question raised by cancelling gets No
        // instead of waiting for a user.
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*list);
        QVERIFY(!list->pFormEdit->isVisible());
    }
};

QTEST_MAIN(tst_ListShells)
#include "tst_listshells.moc"
