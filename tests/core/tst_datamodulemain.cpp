/*
 * Exercises the data module against a temporary SQLite database: its named components, query
 * helpers, configuration row, protected secrets, notices, audit log and grid export. One module
 * and one folder serve the whole run, and the tests go in the order of their declaration. Those up
 * to the opening of the configuration see a bare connection; later ones rely on the tables,
 * services and protection key which that test leaves behind. Dialogs are answered by a script, so
 * that no test waits for a person.
 */
#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/services/datasethelpers.h"
#include "core/services/protectedsecret.h"
#include "core/services/savelog.h"
#include "core/schema/upgradetable.h"
#include "core/startupconnection.h"
#include "forms/windowclasses.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/ui/alertwindow.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_DataModuleMain : public QObject
{
    Q_OBJECT
private:
    // Declared before the module, so it is destroyed after it: the database is released before its
    // folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<TDataModuleMain> m_dm;

private slots:
    // Opens the connection but not the configuration, which configurationOpeningCreatesTheServices
    // does later. The window classes are registered here because findAnyClass looks one of them
    // up.
    void initTestCase()
    {
        qv::forms::registerWindowClasses();
        m_dm = std::make_unique<TDataModuleMain>();
        qv::data::ConnectionParams p;
        p.databaseFile = m_dir.filePath(QStringLiteral("t.db"));
        QString error;
        QVERIFY2(m_dm->OpenConnection(p, &error), qPrintable(error));
    }

    void inventoryByName_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Connection", "Query", "QR1", "QR8", "QueryConfiguracion", "DataSourceConfiguracion",
                                 "QueryFormasPago", "QueryPaises", "QueryProvincias", "QueryBancos", "DataSourcePaises",
                                 "DataSourceProvincias", "QueryCalendario", "QueryUsuario", "QueryCombo", "TimerComboEdit",
                                 "TimerLookupCombo", "FDQueryLog", "FDMemTableVersion", "FDMemTableGastos",
                                 "DataSourceGastos", "AzureConnectionInfo", "SaveDialog", "dxSpellChecker1",
                                 "dxAlertWindowManagerGenerar", "cxImageListMainLarge", "dxAlertWindowVeriFactu"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void inventoryByName()
    {
        QFETCH(QString, name);
        // Looks among the module's direct children by object name, so renaming a component or
        // giving it another parent fails the row even if the member pointer still works.
        QVERIFY(m_dm->findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
    }

    void sparesAreQueriesOnTheConnection()
    {
        auto *qr3 = m_dm->findChild<qv::data::Query *>(QStringLiteral("QR3"));
        QVERIFY(qr3);
        QCOMPARE(qr3, m_dm->QR3);
        QCOMPARE(qr3->connection(), m_dm->Connection);
        // Provinces are a detail of countries: the query follows the current country through this
        // source.
        QCOMPARE(m_dm->QueryProvincias->masterSource(), m_dm->DataSourcePaises);
    }

    void setQueryCreatesOnceAndReuses()
    {
        QObject owner;
        qv::data::Query *q = nullptr;
        // A null pointer asks for a new query, which the owner will delete. It is set up but left
        // closed; the caller opens it.
        m_dm->SetQuery(q, QStringLiteral("SELECT 1 AS A"), &owner, nullptr, true);
        QVERIFY(q);
        QCOMPARE(q->parent(), &owner);
        QVERIFY(!q->isActive());
        QVERIFY(q->cachedUpdates());
        qv::data::Query *first = q;
        qv::data::DataSource source;
        // The pointer is now set, so the same object is kept and its SQL, master source and cached
        // mode are all replaced.
        m_dm->SetQuery(q, QStringLiteral("SELECT 2 AS A"), &owner, &source, false);
        QCOMPARE(q, first);
        QCOMPARE(q->sql(), QStringLiteral("SELECT 2 AS A"));
        QCOMPARE(q->masterSource(), &source);
        QVERIFY(!q->cachedUpdates());
        // The source has no dataset behind it, so the query is opened without a master. It is also
        // destroyed before the owner deletes the query, which should hold no pointer to it by
        // then.
        q->setMasterSource(nullptr);
        q->open();
        QCOMPARE(q->value(QStringLiteral("A")).toInt(), 2);
    }

    void cachedQueryKeepsChangesUntilApplied_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("cached") << true;
        QTest::newRow("posts at once") << false;
    }

    void cachedQueryKeepsChangesUntilApplied()
    {
        QFETCH(bool, cached);
        // The function runs once per data row on the same database. The second run finds the table
        // and its row 1, so the table is created only if absent and emptied; otherwise the insert
        // would break the primary key.
        m_dm->ExecuteQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS T2 (ID INTEGER PRIMARY KEY, A INTEGER)"));
        m_dm->ExecuteQuery(QStringLiteral("DELETE FROM T2"));
        m_dm->ExecuteQuery(QStringLiteral("INSERT INTO T2 VALUES (1, 5)"));
        QObject owner;
        qv::data::Query *q = nullptr;
        m_dm->SetQuery(q, QStringLiteral("SELECT * FROM T2"), &owner, nullptr, cached);
        q->open();
        q->edit();
        q->fieldByName(QStringLiteral("A")).setValue(6);
        q->post();
        const QString read = QStringLiteral("SELECT A FROM T2");
        // Read through the connection and not through the query, to see what the database holds.
        // After the post, a cached query has left 5 there and keeps 6 as a pending change; the
        // other has already written 6.
        QCOMPARE(m_dm->Connection->selectValue(read).toInt(), cached ? 5 : 6);
        QCOMPARE(q->changeCount() > 0, cached);
        // Applying writes the pending change of the cached query. With nothing pending it must do
        // no harm: the value stays 6 and the count 0.
        q->applyUpdates();
        QCOMPARE(m_dm->Connection->selectValue(read).toInt(), 6);
        QCOMPARE(q->changeCount(), 0);
    }

    void executeQueryPropagatesErrors()
    {
        m_dm->ExecuteQuery(QStringLiteral("CREATE TABLE T1 (A INTEGER)"));
        m_dm->ExecuteQuery(QStringLiteral("INSERT INTO T1 VALUES (7)"));
        QCOMPARE(m_dm->Connection->selectValue(QStringLiteral("SELECT A FROM T1")).toInt(), 7);
        // The error must reach the caller as an exception; a caller that expects failure has to
        // catch it.
        QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, m_dm->ExecuteQuery(QStringLiteral("INSERT INTO NOPE VALUES (1)")));
    }

    void configValueWithoutRow()
    {
        // Runs before the configuration is opened. The answer is an invalid QVariant, not an
        // exception, so callers can test for it.
        QVERIFY(!m_dm->ConfigValue(QStringLiteral("Nombre")).isValid());
    }

    void expenseConcepts()
    {
        QStandardItemModel *gastos = m_dm->FDMemTableGastos();
        QCOMPARE(gastos->rowCount(), 48);
        QCOMPARE(gastos->columnCount(), 2);
        QCOMPARE(gastos->item(0, 0)->text(), QStringLiteral("GX1"));
        QCOMPARE(gastos->item(0, 1)->text(), QStringLiteral("GX1 Consumos de explotación"));
        QCOMPARE(gastos->item(47, 0)->text(), QStringLiteral("G39"));
        // Positions are part of the contract: G38 stands in row 42, while G39 closes the list in
        // row 47.
        QCOMPARE(gastos->item(42, 0)->text(), QStringLiteral("G38"));
        // The first column repeats the code that begins the second, "GX1" for "GX1 Consumos de
        // explotación", so the codes must stay three characters long.
        for (int r = 0; r < gastos->rowCount(); ++r)
            QCOMPARE(gastos->item(r, 0)->text(), gastos->item(r, 1)->text().left(3));
    }

    void findAnyClass()
    {
        const WindowClass *c = m_dm->FindAnyClass(QStringLiteral("tqdbformlistclientes"));
        QVERIFY(c);
        QCOMPARE(c->name, QStringLiteral("TQDBFormListClientes"));
        QVERIFY(!m_dm->FindAnyClass(QStringLiteral("TNoSuchWindow")));
    }

    void netEncode()
    {
        // Spaces become %20, not "+", and other characters are encoded by their UTF-8 bytes: "á"
        // gives %C3%A1.
        QCOMPARE(TDataModuleMain::NetEncode(QStringLiteral("Calle Mayor 1, Málaga&x")),
                 QStringLiteral("Calle%20Mayor%201%2C%20M%C3%A1laga%26x"));
    }

    void notDebuggedUnderTest()
    {
        QVERIFY(!TDataModuleMain::qIsDebug());
    }

    void showMessageReturnsAtOnceAndStacks()
    {
        auto *alerts = m_dm->findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"));
        QVERIFY(alerts);
        // Counted first because alerts from elsewhere may still be visible; the test asks for two
        // more, with the newest last.
        const qsizetype before = alerts->visibleAlerts().size();
        m_dm->qShowMessage(QStringLiteral("uno"));
        m_dm->qShowMessage(QStringLiteral("dos"), 3);
        // No event loop has run since the calls, so the alerts are there as soon as qShowMessage
        // returns.
        const QList<qv::ui::AlertWindow *> shown = alerts->visibleAlerts();
        QCOMPARE(shown.size(), before + 2);
        QCOMPARE(shown.last()->caption(), QStringLiteral("Quorvel Cloud"));
        QCOMPARE(shown.last()->text(), QStringLiteral("dos"));
        QCOMPARE(alerts->options().width, 350);
    }

    void configurationOpeningCreatesTheServices()
    {
        // Stays set after this test: the secrets protected and read further down depend on the
        // same key.
        qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
        // The data folder and its cfg.ini are put in place before the configuration is opened, and
        // the audit log test later finds its storage under this folder.
        m_dm->sPath = m_dir.path();
        QFile cfg(m_dir.filePath(QStringLiteral("cfg.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.close();
        m_dm->OpenConfiguration();
        QVERIFY(m_dm->qCrypt);
        QVERIFY(m_dm->qVeriFactu);
        QVERIFY(m_dm->sIDInstalacion.contains(QStringLiteral("QVE")));
        // Opening brings the new database up to the last version of the SQLite upgrade table, so
        // adding an upgrade step needs no change here.
        QCOMPARE(m_dm->Connection->selectValue(QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt(),
                 qv::schema::UpgradeTable::forBackend(qv::schema::Backend::SQLite).lastVersion());
        // The server date carries no time of day.
        QCOMPARE(m_dm->GetServerDate().time(), QTime(0, 0));
    }

    void protectedSecretsAreStoredProtectedAndReadClear_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("mail password") << QStringLiteral("SMTPPassword");
        QTest::newRow("certificate password") << QStringLiteral("FirmaCertificadoPassword");
    }

    void protectedSecretsAreStoredProtectedAndReadClear()
    {
        QFETCH(QString, column);
        // SetConfigValues protects these columns on the way in and ConfigValue undoes it on the
        // way out. The bar and the "ñ" must survive both.
        m_dm->SetConfigValues({{column, QStringLiteral("clave|ñ")}});
        // Selected directly, past ConfigValue, to see the text as it lies in the table.
        const QString stored =
            m_dm->Connection->selectValue(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM CONFIGURACION")).toString();
        QVERIFY(!stored.contains(QStringLiteral("clave")));
        QCOMPARE(m_dm->ConfigValue(column).toString(), QStringLiteral("clave|ñ"));

        // A value written in clear by an older installation keeps working.
        m_dm->ExecuteQuery(QStringLiteral("UPDATE CONFIGURACION SET ") + column + QStringLiteral(" = 'enclaro'"));
        // The update went past this query, which still holds the row it read before.
        m_dm->QueryConfiguracion->refresh();
        QCOMPARE(m_dm->ConfigValue(column).toString(), QStringLiteral("enclaro"));
    }

    void undecryptableSecretIsNeitherUsedNorProtectedAgain()
    {
        // Protects a value under a second key and then puts the first one back, so the module
        // meets a secret it cannot open.
        qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'b'));
        const QString foreign = ProtectSecret(QStringLiteral("de otro equipo"));
        qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
        const QString read = QStringLiteral("SELECT SMTPPassword FROM CONFIGURACION");
        // Written by plain SQL, so that the foreign text reaches the column without passing
        // through SetConfigValues.
        m_dm->Connection->execSQL(QStringLiteral("UPDATE CONFIGURACION SET SMTPPassword = :v"), {{QStringLiteral("v"), foreign}});
        m_dm->QueryConfiguracion->refresh();
        auto *alerts = m_dm->findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"));
        const qsizetype before = alerts->visibleAlerts().size();
        // The caller gets no value, rather than the protected text that it might send as a
        // password. The user is told by one alert that names the column.
        QVERIFY(!m_dm->ConfigValue(QStringLiteral("SMTPPassword")).isValid());
        QCOMPARE(alerts->visibleAlerts().size(), before + 1);
        QVERIFY(alerts->visibleAlerts().last()->text().contains(QLatin1String("SMTPPassword")));
        // Written back as it was read, it stays the value it was.
        m_dm->SetConfigValues({{QStringLiteral("SMTPPassword"), foreign}});
        QCOMPARE(m_dm->Connection->selectValue(read).toString(), foreign);
    }

    // The one configuration row has no key: it still saves through its own query.
    void configurationRowSavesThroughItsQuery()
    {
        qv::data::Query *q = m_dm->QueryConfiguracion;
        q->edit();
        q->fieldByName(QStringLiteral("NombreComercial")).setValue(QStringLiteral("Ferretería Peña"));
        q->fieldByName(QStringLiteral("IVAGeneral")).setValue(22.5);
        q->post();
        // A separate SELECT shows that the post reached the table and not just the query's own
        // buffer.
        QCOMPARE(m_dm->Connection->selectValue(QStringLiteral("SELECT NombreComercial FROM CONFIGURACION")).toString(),
                 QStringLiteral("Ferretería Peña"));
        QCOMPARE(m_dm->Connection->selectValue(QStringLiteral("SELECT IVAGeneral FROM CONFIGURACION")).toDouble(), 22.5);
        // The services' way: a renewed mail token is stored through the same query.
        DataSetConfigurationRow row(q);
        const QString token = ProtectSecret(QStringLiteral(R"({"access_token":"nuevo"})"));
        // The row stores the text as it is given, so the caller protects it first. ConfigValue
        // then opens it like any other secret.
        QVERIFY(row.setValue(QStringLiteral("SMTPPassword"), token));
        QCOMPARE(m_dm->Connection->selectValue(QStringLiteral("SELECT SMTPPassword FROM CONFIGURACION")).toString(), token);
        QCOMPARE(m_dm->ConfigValue(QStringLiteral("SMTPPassword")).toString(), QStringLiteral(R"({"access_token":"nuevo"})"));
    }

    // SQLite has no account user: the account container and the audit log use the storage's own name.
    void auditLogAndContainerOnTheEmbeddedDefault()
    {
        QCOMPARE(m_dm->sWLUser, QString());
        QString error;
        QVERIFY2(m_dm->CreateAccountContainer(&error), qPrintable(error));
        // With an empty user the folder is called "local", both for the container and for the
        // log's partition.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("storage/blobs/local"))).isDir());
        QVERIFY(m_dm->SaveLog(QStringLiteral("Modificar"), QStringLiteral("Configuración"), m_dm->QueryConfiguracion));
        // The log entry is written in the background; without this wait the folder could be listed
        // before the file exists.
        QVERIFY(WaitForAuditLogWriters());
        const QDir partition(m_dir.filePath(QStringLiteral("storage/tables/LOGS/local")));
        // One call, one file. An earlier test that saved a log entry in this folder would upset
        // the count.
        QCOMPARE(partition.entryList(QDir::Files).size(), 1);
    }

    void versionNoticeAtTheTopRight()
    {
        qv::ui::AlertManager *notices = m_dm->dxAlertWindowManagerVersion;
        QCOMPARE(notices->objectName(), QStringLiteral("dxAlertWindowManagerVersion"));
        QCOMPARE(notices->options().displayTimeMs, 10000);
        QCOMPARE(notices->options().buttons.size(), 2);
        m_dm->ShowVersionNotice(QStringLiteral("Quorvel 2027.1"), QStringLiteral("Ya está disponible"));
        const QList<qv::ui::AlertWindow *> shown = notices->visibleAlerts();
        // An absolute count, unlike in the message test: nothing before this has used the version
        // manager.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->caption(), QStringLiteral("Quorvel 2027.1"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Both sides are QRect::right(), which is left + width - 1, so they can be compared
        // directly. The frame is measured, not just the contents.
        QCOMPARE(shown.first()->frameGeometry().right(), screen.right());
        QCOMPARE(shown.first()->y(), screen.top());
        shown.first()->close();
    }

    void busyCursor()
    {
        m_dm->qShowAnimate(true);
        // Override cursors stack in Qt, one restore for each set. Two requests to show must still
        // end with a single request to hide, so the module may set the cursor just once.
        m_dm->qShowAnimate(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        m_dm->qShowAnimate(false);
        QVERIFY(!QApplication::overrideCursor());
        // Hiding when nothing is shown has no effect.
        m_dm->qShowAnimate(false);
        QVERIFY(!QApplication::overrideCursor());

        // Nobody switches it off: the event loop's next idle moment does.
        m_dm->qShowAnimate(true);
        QVERIFY(QApplication::overrideCursor());
        // QTRY_VERIFY runs the event loop while it waits, which gives the module its idle moment.
        QTRY_VERIFY(!QApplication::overrideCursor());
    }

    void exportGridWritesTheChosenFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("start");
        // The text export starts with the UTF-8 byte order mark, followed by the quoted column
        // header.
        QTest::newRow("text") << QStringLiteral("datos.txt") << QStringLiteral("datos.txt") << QByteArray("\xEF\xBB\xBF\"Nombre\"");
        QTest::newRow("html") << QStringLiteral("datos.html") << QStringLiteral("datos.html") << QByteArray("<");
        // An .xlsx file is a ZIP archive, hence the "PK" at its start. The old .xls extension is
        // changed to match what is really written.
        QTest::newRow("no extension: spreadsheet") << QStringLiteral("datos") << QStringLiteral("datos.xlsx") << QByteArray("PK");
        QTest::newRow("old spreadsheet name") << QStringLiteral("datos.xls") << QStringLiteral("datos.xlsx") << QByteArray("PK");
    }

    void exportGridWritesTheChosenFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, start);
        // A new folder for each row, so the file found below can only come from this export.
        QTemporaryDir out;
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("Nombre")});
        model.setItem(0, 0, new QStandardItem(QStringLiteral("Peña \"La Ñ\"")));
        QTableView view;
        view.setModel(&model);
        qv::test::ScriptedDialogs dialogs;
        // The answer has to be queued before ExportGrid, which asks for the file name while it
        // runs.
        dialogs.answerFile(out.filePath(typed));
        m_dm->ExportGrid(&view);
        QFile file(out.filePath(written));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY(file.readAll().startsWith(start));
        QCOMPARE(dialogs.pending(), 0);
    }

    void exportGridCancelledAsksNothingMore()
    {
        QStandardItemModel model(1, 1);
        QTableView view;
        view.setModel(&model);
        qv::test::ScriptedDialogs dialogs;
        // An empty file name stands for a cancelled dialog. One question asked means that the
        // export stopped there.
        dialogs.answerFile(QString());
        m_dm->ExportGrid(&view);
        QCOMPARE(dialogs.asked().size(), 1);
    }

    void versionNoticeEnquiryIsWrittenInTheComposer()
    {
        qputenv("QUORVEL_MAKER_SUPPORTEMAIL", "soporte@ejemplo.es");
        qv::test::ScriptedDialogs dialogs;
        QString to, subject;
        // Runs in place of the dialog's own loop. The fields are read here, while the composer is
        // open, and Rejected closes it without sending.
        dialogs.answerExec([&](QDialog *dialog) {
            auto *composer = qobject_cast<TFormHTMLMain *>(dialog);
            to = composer->EditPara->text();
            subject = composer->EditAsunto->text();
            return int(QDialog::Rejected);
        });
        // Calls the button handler directly, with no alert window, so it must accept a null one.
        m_dm->dxAlertWindowManagerVersionButtonClick(nullptr, 1);
        qunsetenv("QUORVEL_MAKER_SUPPORTEMAIL");
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(to, QStringLiteral("soporte@ejemplo.es"));
        QCOMPARE(subject, QStringLiteral("Solicitud de información sobre la actualización"));
    }
};

QTEST_MAIN(tst_DataModuleMain)
#include "tst_datamodulemain.moc"
