/*
 * Checks that window classes can be looked up by name, ignoring case, and built from what the
 * lookup returns. The set-up fills the shared registry once, and the tests then use it in the
 * order of their declaration. That order matters: the number of registered names is compared
 * before the last test adds a name of its own.
 */
#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "documents/windowclasses.h"
#include "forms/windowclasses.h"

#include <QLabel>
#include <QTest>

#include <memory>

class tst_ClassRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listClassesAreFoundWithoutRegardToCase_data();
    void listClassesAreFoundWithoutRegardToCase();
    void unknownNameGivesNone();
    void lastRegistrationWins();

private:
    std::unique_ptr<TDataModuleMain> m_dataModule;
};

void tst_ClassRegistry::initTestCase()
{
    // List windows work through the data module.
    m_dataModule = std::make_unique<TDataModuleMain>();
    qv::forms::registerWindowClasses();
    qv::documents::registerWindowClasses();
}

void tst_ClassRegistry::listClassesAreFoundWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::newRow("exact") << "TQDBFormListClientes" << "TQDBFormListClientes";
    QTest::newRow("lower case") << "tqdbformlistclientes" << "TQDBFormListClientes";
    QTest::newRow("upper case") << "TQDBFORMLISTINGRESOSPROGRAMADOS" << "TQDBFormListIngresosProgramados";
    QTest::newRow("users") << "tqdbFormListUsuarios" << "TQDBFormListUsuarios";
    QTest::newRow("groups") << "TQDBFORMLISTGRUPOS" << "TQDBFormListGrupos";
    QTest::newRow("newsletters") << "TQDBFormListMailings" << "TQDBFormListMailings";
    QTest::newRow("receipts") << "tformrecibos" << "TFormRecibos";
    QTest::newRow("multiple printing") << "TFORMIMPRIMIR" << "TFormImprimir";
    QTest::newRow("configuration") << "tformconfiguracion" << "TFormConfiguracion";
}

void tst_ClassRegistry::listClassesAreFoundWithoutRegardToCase()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    const WindowClass *found = ClassRegistry::find(name);
    // A failed QVERIFY leaves the function, so the null pointer given for an unknown name is not
    // dereferenced below.
    QVERIFY(found);
    // The entry keeps the registered spelling whatever was asked: "tformrecibos" must give
    // "TFormRecibos" here and as the class of the created window.
    QCOMPARE(found->name, className);
    // Created without a parent, so the test owns the window and must delete it.
    std::unique_ptr<QWidget> window(found->create(nullptr));
    QCOMPARE(QString::fromLatin1(window->metaObject()->className()), className);
}

void tst_ClassRegistry::unknownNameGivesNone()
{
    QVERIFY(!ClassRegistry::find(QStringLiteral("TQDBFormListNoExiste")));
    QVERIFY(!ClassRegistry::find(QString()));
    // Every list window, the two bulk product dialogs, the receipts, the multiple-printing and
    // the bulk-sending windows, the configuration dialog.
    QCOMPARE(ClassRegistry::names().size(), 20);
}

void tst_ClassRegistry::lastRegistrationWins()
{
    ClassRegistry::registerClass(QStringLiteral("TFORMPRUEBA"), [](QWidget *p) -> QWidget * { return new QWidget(p); });
    // Differs from the first name in case alone, so it must take over that entry. A QLabel is also
    // a QWidget, but the cast below gives null for the plain QWidget of the first factory.
    ClassRegistry::registerClass(QStringLiteral("TFormPrueba"), [](QWidget *p) -> QWidget * { return new QLabel(p); });
    const WindowClass *found = ClassRegistry::find(QStringLiteral("tformprueba"));
    QVERIFY(found);
    std::unique_ptr<QWidget> window(found->create(nullptr));
    QVERIFY(qobject_cast<QLabel *>(window.get()));
}

QTEST_MAIN(tst_ClassRegistry)
#include "tst_classregistry.moc"
