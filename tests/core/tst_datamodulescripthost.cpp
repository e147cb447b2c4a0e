/*
 * Runs small scripts against a live data module to check what it offers them: routines, its
 * queries, window classes, mail, XML signing and alerts. The module registers these in the one
 * global script unit, and each script is compiled and run by its own TQScript. The tests share one
 * module with an open configuration and go in the order of their declaration. The last one
 * destroys the module to see the registrations disappear, so new tests belong before it.
 */
#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/script/tqscript.h"
#include "core/startupconnection.h"
#include "platform/data/connectionparams.h"
#include "platform/data/clientdataset.h"
#include "platform/script/globalunit.h"
#include "platform/ui/alertwindow.h"

#include "support/scripteddialogs.h"
#include "signingtestkit.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// A list window of the program, as the registry knows them.
class TQDBFormListPrueba : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class tst_DataModuleScriptHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void libraryAndObjectsRegistered();
    void scriptsReachTheDataModule();
    void mailOpensTheComposerAndSigningNeedsACertificate();
    void scriptSignsXmlThatXmlsecVerifies();
    void scriptAlertsUseTheGeneralManager();
    void taxRecordWithoutRegisterIsFalse();
    void registrationsEndWithTheDataModule();

private:
    // Runs the body as a function and gives back what it returns; without a return statement there
    // is no value. An extra object is visible to the script as "Extra".
    QVariant run(const QString &body, QObject *extra = nullptr);

    qv::test::ScriptedDialogs m_dialogs; // an unexpected dialog fails the test instead of waiting
    QTemporaryDir m_dir;
    std::unique_ptr<TDataModuleMain> m_dm;
};

void tst_DataModuleScriptHost::initTestCase()
{
    // Makes the sample window known by name before the module is built;
    // libraryAndObjectsRegistered expects scripts to find it as well.
    ClassRegistry::registerClass<TQDBFormListPrueba>();
    // Set before the configuration is opened and left in place, because the certificate password
    // is stored protected.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    m_dm = std::make_unique<TDataModuleMain>();
    m_dm->sPath = m_dir.path();
    // The installation number lives in the data folder's cfg.ini.
    QFile cfg(m_dir.filePath(QStringLiteral("cfg.ini")));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.close();
    qv::data::ConnectionParams p;
    p.databaseFile = m_dir.filePath(QStringLiteral("t.db"));
    QString error;
    QVERIFY2(m_dm->OpenConnection(p, &error), qPrintable(error));
    m_dm->OpenConfiguration();
}

void tst_DataModuleScriptHost::cleanupTestCase()
{
    // After a full run the last test has already done this, and resetting an empty pointer does
    // nothing. It matters when only chosen tests are run.
    m_dm.reset();
}

QVariant tst_DataModuleScriptHost::run(const QString &body, QObject *extra)
{
    // A new script object for each call, so variables do not carry over. The module's queries do:
    // a script that opens QR1 should also close it.
    TQScript s;
    if (extra)
        s.AddObject(QStringLiteral("Extra"), extra);
    // A body that does not compile throws, so it cannot be mistaken for a script that ran and
    // returned nothing.
    if (!s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function T() {\n") + body + QStringLiteral("\n}")))
        throw qv::script::ScriptError(QStringLiteral("no compila"));
    return s.ExecScript(QStringLiteral("T"), QString());
}

void tst_DataModuleScriptHost::libraryAndObjectsRegistered()
{
    const auto &unit = qv::script::GlobalUnit::instance();
    // A fixed number: adding or removing a script routine has to be reflected here.
    QCOMPARE(unit.catalogue().size(), 41);
    QStringList objects;
    for (const auto &o : unit.objects())
        objects << o.first;
    QCOMPARE(objects.first(), QStringLiteral("QueryConfiguracion"));
    for (const char *name : {"QueryCalendario", "QueryBancos", "Query", "QueryFormasPago", "QueryPaises", "QueryProvincias",
                             "QueryUsuario", "QR1", "QR8", "QueryCombo"})
        QVERIFY2(objects.contains(QString::fromLatin1(name)), name);
    QVERIFY(unit.findClass(QStringLiteral("TQDBFormListPrueba")));
    QVERIFY(unit.findClass(QStringLiteral("TClientDataSet")));
    TQDBFormListPrueba list;
    // Naming a class as a function converts the object to it. The result must be the very same
    // object, or scripts could not compare windows with ===.
    QCOMPARE(run(QStringLiteral("return TQDBFormListPrueba(Extra) === Extra;"), &list).toBool(), true);
}

void tst_DataModuleScriptHost::scriptsReachTheDataModule()
{
    // The configuration row through its query, the next identifier and rounding with its decimals.
    QCOMPARE(run(QStringLiteral("return QueryConfiguracion.Active + '|' + QueryConfiguracion.FieldByName('IVAGeneral').AsFloat;")).toString(),
             QStringLiteral("true|21"));
    // Asked once by the script and once directly, with equal results: asking for the next
    // identifier does not use it up.
    QCOMPARE(run(QStringLiteral("return qGetNextDataBaseId('FORMAS_PAGO', 'ID_FORMAS_PAGO', '');")).toString(),
             m_dm->qGetNextDataBaseId(QStringLiteral("FORMAS_PAGO"), QStringLiteral("ID_FORMAS_PAGO")));
    // The nearest double to 1.005 lies slightly below it, so multiplying by 100 and rounding would
    // give 1.00. The routine must round the decimal value as written.
    QCOMPARE(run(QStringLiteral("return qRound(1.005);")).toDouble(), 1.01);
    QCOMPARE(run(QStringLiteral("return qLocalize('Aceptar');")).toString(), m_dm->qLocalize(QStringLiteral("Aceptar")));
    QCOMPARE(run(QStringLiteral("QR1.SQL = 'SELECT COUNT(*) AS N FROM PAISES'; QR1.Open(); var n = QR1.FieldByName('N').AsInteger;"
                                " QR1.Close(); return n;")).toInt(), 245);
}

void tst_DataModuleScriptHost::mailOpensTheComposerAndSigningNeedsACertificate()
{
    {
        // The mail is written in the composer; closed without sending, nothing goes.
        qv::test::ScriptedDialogs dialogs;
        QString to;
        dialogs.answerExec([&](QDialog *dialog) {
            to = dialog->findChild<QLineEdit *>(QStringLiteral("EditPara"))->text();
            return int(QDialog::Rejected);
        });
        // The result 0 means that nothing was sent; the address shows that the script's arguments
        // reached the composer.
        QCOMPARE(run(QStringLiteral("return qSendMail('a@b.es', 'Asunto', 'Cuerpo', '', true);")).toInt(), 0);
        QCOMPARE(to, QStringLiteral("a@b.es"));
    }
    // No certificate configured: nothing happens and no value.
    QCOMPARE(run(QStringLiteral("return typeof qSignXMLFile('a.xml', 'b.xml');")).toString(), QStringLiteral("undefined"));
}

void tst_DataModuleScriptHost::scriptSignsXmlThatXmlsecVerifies()
{
    qv::test::TestCertificates certificates;
    QVERIFY(certificates.create());
    // The program folder comes from the build, as does the path of the checking tool below.
    m_dm->sProgramFolder = QStringLiteral(PROGRAMDIR);
    // Stored through SetConfigValues, the way the program keeps its certificate, so signing has to
    // read the password back in clear.
    m_dm->SetConfigValues({{QStringLiteral("FirmaCertificadoBlob"), qv::test::readAll(certificates.pkcs12())},
                           {QStringLiteral("FirmaCertificadoPassword"), QString::fromUtf8(qv::test::TestCertificates::password)}});
    const QString in = m_dir.filePath(QStringLiteral("factura.xml"));
    const QString out = m_dir.filePath(QStringLiteral("factura-firmada.xml"));
    QVERIFY(qv::test::writeAll(in, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Factura><Total>1234.56</Total></Factura>"));
    // Success is an empty string and failure is undefined. Both are false in a condition, so a
    // script has to look at the type, as is done here.
    QCOMPARE(run(QStringLiteral("var r = qSignXMLFile('%1', '%2'); return typeof r + ':' + r;").arg(in, out)).toString(),
             QStringLiteral("string:"));
    // An independent tool checks the signature. Without a DTD it does not know which attributes
    // are identifiers, so the two Id attributes that the signature refers to are declared by hand.
    // The test's own certificate is given as the trusted one.
    const qv::test::ToolRun verified = qv::test::runTool(
        QStringLiteral(XMLSEC1_TOOL),
        {"--verify", "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:KeyInfo", "--id-attr:Id",
         "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", "--trusted-pem", certificates.pem(), out});
    QVERIFY2(verified.exitCode == 0, verified.output.constData());

    // A file that cannot be signed gives no value and writes nothing.
    QVERIFY(qv::test::writeAll(in, "esto no es XML"));
    QCOMPARE(run(QStringLiteral("return typeof qSignXMLFile('%1', '%2');").arg(in, out + QStringLiteral(".2"))).toString(),
             QStringLiteral("undefined"));
    QVERIFY(!QFile::exists(out + QStringLiteral(".2")));
    // Takes the certificate out again, so the tests that follow run without one.
    m_dm->SetConfigValues({{QStringLiteral("FirmaCertificadoBlob"), QVariant()}, {QStringLiteral("FirmaCertificadoPassword"), QString()}});
}

void tst_DataModuleScriptHost::scriptAlertsUseTheGeneralManager()
{
    qv::ui::AlertManager *general = m_dm->dxAlertWindowManager;
    QCOMPARE(general->objectName(), QStringLiteral("dxAlertWindowManager"));
    QCOMPARE(general->options().displayTimeMs, 10000);
    QCOMPARE(general->options().width, 250);
    QCOMPARE(general->options().imageSize, 48);
    QCOMPARE(general->options().buttonImageSize, 16);
    auto *product = m_dm->findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"));
    // Kept to show at the end that script alerts leave the program's own message manager alone.
    const qsizetype productBefore = product->visibleAlerts().size();

    run(QStringLiteral("qAlert('Aviso', 'Copia terminada', 1);"));
    run(QStringLiteral("qMsg('Listo', -1, -1);"));
    const QList<qv::ui::AlertWindow *> shown = general->visibleAlerts();
    // Counts from zero, as no earlier script in this run raises an alert.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0)->caption(), QStringLiteral("Aviso"));
    QCOMPARE(shown.at(0)->text(), QStringLiteral("Copia terminada"));
    QCOMPARE(shown.at(0)->width(), 250);
    QCOMPARE(shown.at(1)->text(), QStringLiteral("Listo"));
    QVERIFY(shown.at(1)->findChild<QWidget *>(QStringLiteral("Pin")));
    QVERIFY(shown.at(1)->findChild<QWidget *>(QStringLiteral("Close")));
    QCOMPARE(product->visibleAlerts().size(), productBefore);
    // Goes through a copy of the list, so closing a window cannot disturb the loop.
    for (qv::ui::AlertWindow *alert : shown)
        alert->close();
}

void tst_DataModuleScriptHost::taxRecordWithoutRegisterIsFalse()
{
    // A dataset with the identifier field and no rows. The routine must answer false; an exception
    // would fail the test.
    qv::data::ClientDataSet ds;
    ds.addFieldDef({QStringLiteral("ID_INGRESOS"), qv::data::FieldType::String, 50});
    ds.createDataSet();
    QCOMPARE(run(QStringLiteral("return qGenerarRF(Extra);"), &ds).toBool(), false);
}

void tst_DataModuleScriptHost::registrationsEndWithTheDataModule()
{
    // The script unit outlives the module, so the module's destructor has to withdraw what it
    // registered; otherwise scripts would reach deleted objects. From here on m_dm is null.
    m_dm.reset();
    QVERIFY(qv::script::GlobalUnit::instance().catalogue().isEmpty());
    QVERIFY(qv::script::GlobalUnit::instance().objects().isEmpty());
}

QTEST_MAIN(tst_DataModuleScriptHost)
#include "tst_datamodulescripthost.moc"
