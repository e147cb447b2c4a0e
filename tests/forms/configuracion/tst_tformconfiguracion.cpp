#include "../base/formstestkit.h"
#include "../../mail/webenginetest.h"
#include "receivedmail.h"
#include "support/scripteddialogs.h"
#include "support/services.h"
#include "support/testfiles.h"

#include "core/mainwindowhost.h"
#include "core/services/protectedsecret.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/configuracion/mailpresets.h"
#include "forms/configuracion/secretedit.h"
#include "forms/configuracion/tformconfiguracion.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/query.h"
#include "taxregister/tqverifactu.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolButton>
#include <QUuid>

using qv::test::FormsFixture;

namespace {

const QString Password = QStringLiteral("secreto-de-prueba");

// The main window as the dialog sees it: the looks it was asked to apply, in order.
class FakeMainWindow : public QWidget, public qv::core::MainWindowHost
{
public:
    // The last entry is the look now in force; the cancel test relies on that to see the old one
    // come back.
    QStringList styles;
    QWidget *hostWidget() override { return this; }
    void ChangeStyle(const QString &sEstilo) override { styles << sEstilo; }
    bool SetBackgroundPicture(const QByteArray &) override { return true; }
    bool IsWindowOpened(const QString &) const override { return false; }
    bool ActivateWindowByCaption(const QString &) override { return false; }
    void ShowChildOrModal(QWidget *) override {}
};

// setText() does not emit textEdited, and without focus nothing emits editingFinished, so both are
// sent by hand in the order a user causes them. Without them the dialog would show the text but
// not react to it.
void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
    emit edit->editingFinished();
}

// Selecting from code does not emit activated, so it is sent by hand. A missing text leaves the
// combo untouched and returns false, which some tests use to prove that an entry is offered.
bool choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return true;
}

// Reads the palette, so it recognises the error mark only as long as the dialog sets it there and
// not in a style sheet.
bool isRed(const QWidget *w)
{
    return w->palette().color(QPalette::Text) == QColor(Qt::red);
}

// A fresh UUID keeps a message from an earlier run from being taken for this one.
QString uniqueSubject(const QString &prefix)
{
    return prefix + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The dialog shown over a stand-in main window, as the ribbon opens it.
struct OpenDialog
{
    // Declared before the dialog pointer and destroyed after the destructor body has deleted the
    // dialog. The dialog has then left its parent's list of children and is not deleted twice.
    FakeMainWindow host;
    TFormConfiguracion *dialog = nullptr;
    OpenDialog()
    {
        dialog = new TFormConfiguracion(&host);
        // The tests read isVisible() and result() after the dialog has closed, and the destructor
        // deletes it, so closing must not.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        QCoreApplication::processEvents();
    }
    ~OpenDialog() { delete dialog; }
};

// The address goes first, because typing one of a known provider fills in server, port and
// encryption; the explicit values then have the last word.
void fillSmtp(TFormConfiguracion &d, int port, const QString &mode)
{
    type(d.cxEditSMTPEmail, QStringLiteral("facturas@ejemplo.es"));
    type(d.cxEditSMTPServidor, QStringLiteral("127.0.0.1"));
    type(d.cxEditSMTPPuerto, QString::number(port));
    type(d.cxEditSMTPUsuario, QStringLiteral("quorvel"));
    choose(d.cxEditSMTPTLS, mode);
    type(d.cxEditSMTPPassword, Password);
}

// Polls every 50 ms with qWait, which keeps the event loop running so that the awaited work can
// proceed. The condition is asked once more at the end, so something that came true during the
// last wait still counts.
bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(50);
    return condition();
}

} // namespace

class tst_TFormConfiguracion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void senderPresets_data();
    void senderPresets();
    void okNeedsSmtpUnlessNative_data();
    void okNeedsSmtpUnlessNative();
    void savedSettingsSendThroughTheRightPath_data();
    void savedSettingsSendThroughTheRightPath();
    void secretsNeverStoredInClear_data();
    void secretsNeverStoredInClear();
    void tokenStoredProtected();
    void everyAccountGetsItsBicLine_data();
    void everyAccountGetsItsBicLine();
    void htmlBodyLandsInItsOwnColumn();
    void cancelRestoresLookAndLanguage_data();
    void cancelRestoresLookAndLanguage();
    void knownCompanyKeepsItsIdentity();
    void certificateAndPicturesComeFromFiles();
    void provincesAreThoseOfTheCompanysCountry();
    void captionsAreSpelledRight();
    void taxRegisterSettingsShowTheirState_data();
    void taxRegisterSettingsShowTheirState();
    void nifFormCheckedWithoutCertificate_data();
    void nifFormCheckedWithoutCertificate();
    void headerColoursComeFromAColourPicker();

private:
    // Shared by the whole run and removed with the test object. It holds the capture script's
    // files and the certificate and pictures written by one of the tests.
    QTemporaryDir m_dir;
    QString m_capture;
};

void tst_TFormConfiguracion::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program reads its own variable names, so the test server's values are copied over to
    // them here, before any test builds a fixture.
    qputenv("QUORVEL_MAIL_CAFILE", qgetenv("QV_SMTP_CAFILE"));
    qputenv("QUORVEL_MAIL_RELAYURL", qgetenv("QV_SMTP_TOKEN_URL") + "/");
    qputenv("QUORVEL_MAIL_TIMEOUTMS", "10000");
    // The desktop's mail program is a script that keeps the address it was handed.
    m_capture = m_dir.filePath(QStringLiteral("captured.txt"));
    QVERIFY(!qv::test::installCaptureMailer(m_dir.path(), m_capture).isEmpty());
}

void tst_TFormConfiguracion::init()
{
    // Runs before each test and each data row. The mail tests decide by the file's mere existence,
    // so one left from an earlier row would look like a new message.
    QFile::remove(m_capture);
}

void tst_TFormConfiguracion::senderPresets_data()
{
    // An empty server and a port of 0 mean that no preset is expected and the stored server and
    // port 25 must stay. The address notgmail.com ends in gmail.com, so it catches a comparison of
    // endings that ignores where the domain starts.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("tls");
    QTest::addColumn<int>("port");
    QTest::newRow("gmail") << "Ana.Perez@GMAIL.com" << "smtp.gmail.com" << "TLS" << 587;
    QTest::newRow("hotmail") << "ana@hotmail.com" << "smtp.office365.com" << "TLS" << 587;
    QTest::newRow("live") << "ana@live.com" << "smtp.office365.com" << "TLS" << 587;
    // 465 is implicit TLS: STARTTLS there never connects.
    QTest::newRow("yahoo.es") << "ana@yahoo.es" << "smtp.mail.yahoo.com" << "SSL" << 465;
    QTest::newRow("own domain") << "ana@ferreteria.es" << "" << "" << 0;
    QTest::newRow("look-alike domain") << "ana@notgmail.com" << "" << "" << 0;
}

void tst_TFormConfiguracion::senderPresets()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    QFETCH(QString, tls);
    QFETCH(int, port);
    FormsFixture f(QStringLiteral("sqlite"));
    // A server and port that differ from every preset, so it can be seen whether they were
    // replaced or kept.
    f.setConfig({{QStringLiteral("SMTPServidor"), QStringLiteral("correo.propio.es")},
                 {QStringLiteral("SMTPTLS"), QString()}, {QStringLiteral("SMTPPuerto"), 25}});
    OpenDialog open;
    type(open.dialog->cxEditSMTPEmail, address);
    const qv::data::Query &row = *f.dm().QueryConfiguracion;
    QCOMPARE(row.value(QStringLiteral("SMTPEmail")).toString(), address.toLower());
    QCOMPARE(row.value(QStringLiteral("SMTPServidor")).toString(), server.isEmpty() ? QStringLiteral("correo.propio.es") : server);
    QCOMPARE(row.value(QStringLiteral("SMTPTLS")).toString(), tls);
    QCOMPARE(row.value(QStringLiteral("SMTPPuerto")).toInt(), port ? port : 25);
    // The preset must show up in the field too, not just in the row behind it.
    QCOMPARE(open.dialog->cxEditSMTPServidor->text(), row.value(QStringLiteral("SMTPServidor")).toString());
}

void tst_TFormConfiguracion::okNeedsSmtpUnlessNative_data()
{
    QTest::addColumn<bool>("native");
    QTest::addColumn<bool>("closes");
    QTest::newRow("SMTP, no server") << false << false;
    QTest::newRow("mail program, no server") << true << true;
}

void tst_TFormConfiguracion::okNeedsSmtpUnlessNative()
{
    QFETCH(bool, native);
    QFETCH(bool, closes);
    FormsFixture f(QStringLiteral("sqlite"));
    // The server is set to NULL while the address is present, so the missing server is what stops
    // accept.
    f.setConfig({{QStringLiteral("SMTPServidor"), QVariant()}, {QStringLiteral("SMTPEmail"), QStringLiteral("a@ejemplo.es")}});
    OpenDialog open;
    if (native)
        open.dialog->cxEditSMTPNativo->click();
    // Sending through the desktop's program makes the server field pointless, so it is disabled at
    // once, before anything is saved.
    QCOMPARE(open.dialog->cxEditSMTPServidor->isEnabled(), !native);
    open.dialog->ButtonAceptar->click();
    QCOMPARE(open.dialog->isVisible(), !closes);
    if (!closes) {
        QCOMPARE(f.lastAlert(), QStringLiteral("Debe especificar email, servidor y puerto en la configuración email. "
                                               "Para enviar mediante su programa de correo, marque «Deseo enviar "
                                               "mediante mi programa de correo» en la página «Sistema»."));
        // The mail settings in front, the cursor in the missing server.
        QCOMPARE(open.dialog->PageControl->tabText(open.dialog->PageControl->currentIndex()), QStringLiteral("Sistema"));
        // The user is led to the exact field to fill in, even if another page was in front when
        // accept was pressed.
        QCOMPARE(open.dialog->focusWidget(), open.dialog->cxEditSMTPServidor);
        return;
    }
    // Checked beside the visibility, because a cancelled dialog is hidden as well.
    QCOMPARE(open.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(f.value(QStringLiteral("SELECT SMTPNativo FROM CONFIGURACION")).toBool(), true);
}

void tst_TFormConfiguracion::savedSettingsSendThroughTheRightPath_data()
{
    QTest::addColumn<bool>("native");
    QTest::newRow("SMTP with STARTTLS and sign-in") << false;
    QTest::newRow("desktop mail program") << true;
}

void tst_TFormConfiguracion::savedSettingsSendThroughTheRightPath()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(bool, native);
    FormsFixture f(QStringLiteral("sqlite"));
    {
        // The dialog lives in this block only. The mail is sent after it is gone, so it has to
        // work from the saved settings and not from the widgets.
        OpenDialog open;
        fillSmtp(*open.dialog, qv::test::mailPort("QV_SMTP_STARTTLS_PORT"), QStringLiteral("TLS"));
        // The SMTP fields are complete in both rows, so the switch alone decides which path the
        // mail takes.
        if (native)
            open.dialog->cxEditSMTPNativo->click();
        open.dialog->ButtonAceptar->click();
        QVERIFY(!open.dialog->isVisible());
    }
    const QString subject = uniqueSubject(QStringLiteral("Configuración"));
    qv::test::ScriptedDialogs dialogs;
    // The qualified name calls TDataModuleMain's own SendEmail even if the fixture's object
    // overrides it, so the real sending code runs.
    QVERIFY(f.dm().TDataModuleMain::SendEmail(QStringLiteral("cliente@ejemplo.es"), subject, QStringLiteral("Hola"),
                                              QString(), false));
    // The native row expects nothing at the server and gives up sooner; the SMTP row leaves more
    // time for the delivery.
    const QJsonObject mail = qv::test::receivedMail(subject, native ? 1500 : 5000);
    if (native) {
        QVERIFY(mail.isEmpty());
        // The mail program is a separate process, so its file can appear after SendEmail has
        // returned.
        QVERIFY(waitFor([&] { return QFile::exists(m_capture); }, 5000));
        QFile captured(m_capture);
        QVERIFY(captured.open(QIODevice::ReadOnly));
        const QByteArray address = captured.readAll();
        QVERIFY2(address.startsWith("mailto:cliente@ejemplo.es?"), address.constData());
        // A mailto address is percent-encoded. The subject has a space and an accented letter, so
        // it can be found only after decoding.
        QVERIFY(QUrl::fromPercentEncoding(address).contains(subject));
    } else {
        QVERIFY2(!mail.isEmpty(), "the SMTP server received nothing");
        // The server reports how the message came in, which proves that the chosen encryption and
        // sign-in were used and not merely stored.
        QCOMPARE(mail.value(QStringLiteral("flavour")).toString(), QStringLiteral("starttls"));
        QCOMPARE(mail.value(QStringLiteral("auth_user")).toString(), QStringLiteral("quorvel"));
        // The other path must stay quiet: a mail sent by SMTP may not also open the desktop's
        // program.
        QVERIFY(!QFile::exists(m_capture));
    }
    QCOMPARE(dialogs.asked().size(), 0);
}

void tst_TFormConfiguracion::secretsNeverStoredInClear_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_TFormConfiguracion::secretsNeverStoredInClear()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // A value of an older version, in clear, still opens and is protected once edited.
    f.setConfig({{QStringLiteral("SMTPServidor"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("SMTPEmail"), QStringLiteral("a@ejemplo.es")}});
    // Written with plain SQL so that the value is in clear in the column, whatever the dialog
    // would have done with it.
    f.exec(QStringLiteral("UPDATE CONFIGURACION SET FirmaCertificadoPassword = 'viejo'"));
    // Reopened because the row already loaded does not know about the update made behind it.
    f.dm().OpenConfiguration();
    {
        OpenDialog open;
        QCOMPARE(open.dialog->cxEditFirmaPassword->text(), QStringLiteral("viejo"));
        QCOMPARE(open.dialog->cxEditSMTPPassword->echoMode(), QLineEdit::Password);
        type(open.dialog->cxEditSMTPPassword, Password);
        type(open.dialog->cxEditFirmaPassword, QStringLiteral("clave-del-certificado"));
        open.dialog->ButtonAceptar->click();
        QVERIFY(!open.dialog->isVisible());
    }
    const QString smtp = f.value(QStringLiteral("SELECT SMTPPassword FROM CONFIGURACION")).toString();
    const QString firma = f.value(QStringLiteral("SELECT FirmaCertificadoPassword FROM CONFIGURACION")).toString();
    for (const QString &stored : {smtp, firma}) {
        // Checked in the stored column on each backend, since a protected value has to fit there
        // and come back unchanged.
        QVERIFY2(IsProtectedSecret(stored), qPrintable(stored));
        QVERIFY(!stored.contains(Password) && !stored.contains(QStringLiteral("clave")));
    }
    // Unprotecting gives an optional, so the comparison fails both for a value that cannot be
    // opened and for a wrong one.
    QCOMPARE(UnprotectSecret(smtp), std::optional<QString>(Password));
    QCOMPARE(UnprotectSecret(firma), std::optional<QString>(QStringLiteral("clave-del-certificado")));
    // Shown again decrypted.
    OpenDialog again;
    QCOMPARE(again.dialog->cxEditSMTPPassword->text(), Password);
    again.dialog->ButtonCancelar->click();
}

void tst_TFormConfiguracion::tokenStoredProtected()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    FormsFixture f(QStringLiteral("sqlite"));
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    type(d.cxEditSMTPEmail, QStringLiteral("usuario@ejemplo.es"));
    QVERIFY(choose(d.cxEditSMTPTLS, QStringLiteral("OA2")));
    // isHidden() tells whether the button itself was hidden, whichever page is in front;
    // isVisible() would also be false on a page that is not showing.
    QVERIFY(!d.cxButtonGetToken->isHidden());
    d.cxButtonGetToken->click();
    // Read straight after the click, so the token request has to be finished when click() returns.
    const QString stored = f.dm().QueryConfiguracion->value(QStringLiteral("SMTPPassword")).toString();
    QVERIFY2(IsProtectedSecret(stored), qPrintable(stored));
    // The column keeps the whole answer of the sign-in service, not just the access token, and the
    // refresh token has to survive in it. The comparison includes the space after the colon, so it
    // depends on how the JSON was written.
    QVERIFY(UnprotectSecret(stored).value_or(QString()).contains(QStringLiteral("\"refresh_token\": \"refresh-relay\"")));
    QVERIFY(d.cxEditSMTPPassword->text().contains(QStringLiteral("access-relay")));
    // An address the sign-in service does not know leaves the password as it was.
    type(d.cxEditSMTPEmail, QStringLiteral("otro@ejemplo.es"));
    d.cxButtonGetToken->click();
    // The comparison with the earlier text shows that a failed request overwrites nothing, and the
    // alert names the address that was refused.
    QCOMPARE(f.dm().QueryConfiguracion->value(QStringLiteral("SMTPPassword")).toString(), stored);
    QVERIFY(f.lastAlert().contains(QStringLiteral("otro@ejemplo.es")));
    choose(d.cxEditSMTPTLS, QStringLiteral("TLS"));
    QVERIFY(d.cxButtonGetToken->isHidden());
}

void tst_TFormConfiguracion::everyAccountGetsItsBicLine_data()
{
    // In a Spanish IBAN the four characters after the check digits are the bank: ES91 2100 gives
    // 2100 and so CAIXESBBXXX. Lines keep their places, so an account without a known bank adds an
    // empty line: one known account followed by two others gives "CAIXESBBXXX\n\n". If a line is
    // wrong, or no bank is known at all, the BIC already stored stays.
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("bic");
    QTest::newRow("two known banks") << "ES91 2100 0418 4502 0005 1332\nES6000491500051234567892" << false
                                     << "CAIXESBBXXX\nBSCHESMMXXX";
    QTest::newRow("known, unknown, foreign") << "ES9121000418450200051332\nES6401820000000000000001\nDE89370400440532013000"
                                             << false << "CAIXESBBXXX\n\n";
    // The last digit is 3 instead of 2, which breaks the IBAN's check digits. One bad line marks
    // the whole field and stops the BIC from being filled, although the first line is good.
    QTest::newRow("second line wrong") << "ES9121000418450200051332\nES6000491500051234567893" << true << "VIEJO";
    QTest::newRow("no known bank") << "ES6401820000000000000001" << false << "VIEJO";
}

void tst_TFormConfiguracion::everyAccountGetsItsBicLine()
{
    QFETCH(QString, accounts);
    QFETCH(bool, red);
    QFETCH(QString, bic);
    FormsFixture f(QStringLiteral("sqlite"));
    // Leaves just the banks inserted next, so that 0182 is certain to be unknown.
    f.exec(QStringLiteral("DELETE FROM BANCOS"));
    // The entry 3704 is a trap: the German account has 3704 at the same place, and a lookup that
    // ignored the country would give it this Spanish bank.
    f.exec(QStringLiteral("INSERT INTO BANCOS (ID_BANCOS, Nombre, BIC) VALUES ('2100', 'CaixaBank', 'CAIXESBBXXX'), "
                          "('0049', 'Banco Santander', 'BSCHESMMXXX'), ('3704', 'Caja rural', 'NOESESTEXXX')"));
    f.setConfig({{QStringLiteral("BIC"), QStringLiteral("VIEJO")}});
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    d.DBEditNumeroCuenta->setPlainText(accounts);
    // Setting the text from code does not count as leaving the field, so the signal that starts
    // the check is sent by hand.
    emit d.DBEditNumeroCuenta->editingFinished();
    QCOMPARE(isRed(d.DBEditNumeroCuenta), red);
    QCOMPARE(f.dm().QueryConfiguracion->value(QStringLiteral("BIC")).toString(), bic);
    // The memo is compared with its empty lines, so accounts and codes also stand side by side on
    // the screen.
    QCOMPARE(d.DBMemoBIC->toPlainText(), bic);
}

void tst_TFormConfiguracion::htmlBodyLandsInItsOwnColumn()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Two plain bodies around an HTML one, so that moving between the sub-pages has to change the
    // editor both ways, and text stored in the wrong column would be noticed.
    f.setConfig({{QStringLiteral("EmailCuerpo"), QStringLiteral("Texto llano")},
                 {QStringLiteral("EmailCuerpoFactura"), QStringLiteral("<p>Su factura</p>")},
                 {QStringLiteral("EmailCuerpoPresupuesto"), QStringLiteral("Presupuesto llano")},
                 {QStringLiteral("SMTPNativo"), true}});
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    d.PageControl->setCurrentIndex(1);
    // The format is not stored anywhere in this setup; it has to be recognised from the text.
    // "Texto llano" opens as plain text and "<p>Su factura</p>" as HTML.
    QVERIFY(d.cxRadioButtonText->isChecked());
    QVERIFY(d.cxDBMemoCuerpo->isVisible());
    QCOMPARE(d.cxDBMemoCuerpo->toPlainText(), QStringLiteral("Texto llano"));

    d.PageControlEmail->setCurrentIndex(1);
    QVERIFY(d.cxRadioButtonHTML->isChecked());
    // The pointer is tested first so that a missing editor fails the check and does not crash it.
    QVERIFY(d.FormHTML && d.FormHTML->isVisible());
    QVERIFY(!d.cxDBMemoCuerpo->isVisible());
    QVERIFY(d.FormHTML->EditPara->parentWidget()->isHidden());
    // The web view loads and reports its content asynchronously, so the text is awaited here and
    // after each SetHTML. Moving on sooner could store what was there before.
    QVERIFY(waitFor([&] { return d.FormHTML->GetHTML().contains(QStringLiteral("Su factura")); }));
    d.FormHTML->SetHTML(QStringLiteral("<p>Su factura <b>nueva</b></p>"));
    QVERIFY(waitFor([&] { return d.FormHTML->GetHTML().contains(QStringLiteral("nueva")); }));

    // Leaving the sub-page stores the editor into the invoice body, and nowhere else.
    d.PageControlEmail->setCurrentIndex(2);
    // The live row of the open dialog: nothing has been accepted yet, and still the change of
    // sub-page must have written the invoice body into it.
    const qv::data::Query &row = *f.dm().QueryConfiguracion;
    QVERIFY(row.value(QStringLiteral("EmailCuerpoFactura")).toString().contains(QStringLiteral("<b>nueva</b>")));
    QCOMPARE(row.value(QStringLiteral("EmailCuerpoPresupuesto")).toString(), QStringLiteral("Presupuesto llano"));
    QCOMPARE(row.value(QStringLiteral("EmailCuerpo")).toString(), QStringLiteral("Texto llano"));
    QVERIFY(d.cxRadioButtonText->isChecked());
    // The plain memo is reused for the third sub-page, so it has to show that body and not what it
    // held on the first.
    QCOMPARE(d.cxDBMemoCuerpo->toPlainText(), QStringLiteral("Presupuesto llano"));

    // A plain body turned to HTML is stored at OK into the sub-page's own column.
    d.cxRadioButtonHTML->click();
    QVERIFY(d.FormHTML->isVisible());
    d.FormHTML->SetHTML(QStringLiteral("<p>Presupuesto <i>adjunto</i></p>"));
    QVERIFY(waitFor([&] { return d.FormHTML->GetHTML().contains(QStringLiteral("adjunto")); }));
    d.ButtonAceptar->click();
    QVERIFY(!d.isVisible());
    // All three columns are read back from the database, to show that the last store touched its
    // own column and kept the earlier edit.
    QVERIFY(f.value(QStringLiteral("SELECT EmailCuerpoPresupuesto FROM CONFIGURACION")).toString().contains(QStringLiteral("<i>adjunto</i>")));
    QVERIFY(f.value(QStringLiteral("SELECT EmailCuerpoFactura FROM CONFIGURACION")).toString().contains(QStringLiteral("<b>nueva</b>")));
    QCOMPARE(f.value(QStringLiteral("SELECT EmailCuerpo FROM CONFIGURACION")).toString(), QStringLiteral("Texto llano"));
}

void tst_TFormConfiguracion::cancelRestoresLookAndLanguage_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_TFormConfiguracion::cancelRestoresLookAndLanguage()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.setConfig({{QStringLiteral("Idioma"), QStringLiteral("Español")},
                 {QStringLiteral("Apariencia"), QStringLiteral("Office2019Verde")},
                 {QStringLiteral("SMTPNativo"), true}});
    // Brings the running language in line with the stored one, so that cancelling has a known
    // state to return to.
    f.dm().SetLocalize(QStringLiteral("Español"));
    // Cancel has to come first: it leaves the stored row as it was, so the accept round starts
    // from the same values. The other way round, the cancel round would find English and
    // Office2019Azul stored.
    for (const bool accept : {false, true}) {
        OpenDialog open;
        TFormConfiguracion &d = *open.dialog;
        QVERIFY(d.cxDBComboBoxEstilo->findData(QStringLiteral("Office2019Azul")) >= 0);
        QVERIFY(choose(d.cxDBComboBoxIdioma, QStringLiteral("English")));
        // The language changes as soon as it is chosen, before accept. That is why cancel has
        // something to undo.
        QCOMPARE(f.dm().sLang, QStringLiteral("English"));
        QCOMPARE(f.dm().sID_IDIOMAS, QStringLiteral("EN"));
        // The styles are those of the new language.
        const int azul = d.cxDBComboBoxEstilo->findData(QStringLiteral("Office2019Azul"));
        // Looked up again by its key, because changing the language refills the list and may move
        // the entries.
        QVERIFY(azul >= 0);
        // The entry shows a readable name and keeps the key as its data; the key is what the main
        // window and the database receive.
        QCOMPARE(d.cxDBComboBoxEstilo->itemText(azul), QStringLiteral("Office 2019 Azul"));
        d.cxDBComboBoxEstilo->setCurrentIndex(azul);
        emit d.cxDBComboBoxEstilo->activated(azul);
        // The whole list is compared, so the look was applied exactly once, and the change of
        // language did not apply one.
        QCOMPARE(open.host.styles, QStringList{QStringLiteral("Office2019Azul")});
        (accept ? d.ButtonAceptar : d.ButtonCancelar)->click();
        QVERIFY(!d.isVisible());
        if (!accept) {
            // Cancel must ask the main window for the old look again, since the new one is already
            // on the screen.
            QCOMPARE(open.host.styles.last(), QStringLiteral("Office2019Verde"));
            QCOMPARE(f.dm().sLang, QStringLiteral("Español"));
            QCOMPARE(f.dm().sID_IDIOMAS, QStringLiteral("ES"));
            // The row is checked as well as the running program, because the two could disagree
            // after a cancel.
            QCOMPARE(f.value(QStringLiteral("SELECT Idioma FROM CONFIGURACION")).toString(), QStringLiteral("Español"));
            QCOMPARE(f.value(QStringLiteral("SELECT Apariencia FROM CONFIGURACION")).toString(), QStringLiteral("Office2019Verde"));
        } else {
            QCOMPARE(open.host.styles.last(), QStringLiteral("Office2019Azul"));
            QCOMPARE(f.dm().sLang, QStringLiteral("English"));
            QCOMPARE(f.value(QStringLiteral("SELECT Idioma FROM CONFIGURACION")).toString(), QStringLiteral("English"));
            QCOMPARE(f.value(QStringLiteral("SELECT Apariencia FROM CONFIGURACION")).toString(), QStringLiteral("Office2019Azul"));
        }
    }
}

void tst_TFormConfiguracion::knownCompanyKeepsItsIdentity()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Name and NIF are both filled, which makes this a known company. The two labels differ from
    // the usual Spanish ones to show that they come from the row.
    f.setConfig({{QStringLiteral("Nombre"), QStringLiteral("Ferretería Peña SL")}, {QStringLiteral("NIF"), QStringLiteral("B12345674")},
                 {QStringLiteral("EtiquetaIVA"), QStringLiteral("IGIC")}, {QStringLiteral("EtiquetaNIF"), QStringLiteral("RUT")}});
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    // The list type is spelled out because the widgets are of different classes and no common type
    // could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{d.DBEditNombre, d.DBEditNIF, d.ComboPais, d.ComboProvincia, d.cxDBComboBoxIVA})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(d.LabelIVA->text(), QStringLiteral("IGIC"));
    // The dialog adds the colon to the NIF label; the stored text has none.
    QCOMPARE(d.LabelNIF->text(), QStringLiteral("RUT:"));
    QVERIFY(d.DBEditNombre->isVisible());
    d.ButtonCancelar->click();
}

void tst_TFormConfiguracion::certificateAndPicturesComeFromFiles()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("SMTPNativo"), true}});
    const QString certificate = m_dir.filePath(QStringLiteral("empresa.p12"));
    const QByteArray bytes("\x30\x82\x01\x00 not a real archive", 28);
    QFile file(certificate);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Has the name of a picture but holds text, so it must be refused for its content and not
    // accepted for its extension.
    const QString notPicture = m_dir.filePath(QStringLiteral("logo.png"));
    QFile text(notPicture);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no soy una imagen");
    text.close();
    const QString picture = m_dir.filePath(QStringLiteral("fondo.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(picture));

    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    qv::test::ScriptedDialogs dialogs;
    // The answers are used up in the order they were queued, so the three clicks below must keep
    // the order certificate, false picture, real picture.
    dialogs.answerFile(certificate);
    dialogs.answerFile(notPicture);
    dialogs.answerFile(picture);
    d.ButtonAbrirCertificado->click();
    d.findChild<QPushButton *>(QStringLiteral("ButtonCambiarImagenCabecera"))->click();
    // The alert has to name the file, so the user knows which choice was refused.
    QVERIFY(f.lastAlert().contains(QStringLiteral("logo.png")));
    d.findChild<QPushButton *>(QStringLiteral("ButtonCambiarImagenFondo"))->click();
    QVERIFY(!d.ImageFondo->pixmap().isNull());
    d.ButtonAceptar->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT FirmaCertificado FROM CONFIGURACION")).toString(), certificate);
    // The certificate is kept both as a path and as its contents, so the row does not depend on
    // the file staying where it was.
    QCOMPARE(f.value(QStringLiteral("SELECT FirmaCertificadoBlob FROM CONFIGURACION")).toByteArray(), bytes);
    // The refused picture must leave NULL, not the text of the file.
    QVERIFY(f.value(QStringLiteral("SELECT ImagenCabecera FROM CONFIGURACION")).isNull());
    // Decoded again instead of compared byte by byte, so the check holds even if the picture is
    // encoded anew on the way.
    QVERIFY(!QImage::fromData(f.value(QStringLiteral("SELECT ImagenFondo FROM CONFIGURACION")).toByteArray()).isNull());
}

// The province list is that of the company's country, not of whatever country the shared countries
// list stands on (its first row, with no provinces).
void tst_TFormConfiguracion::provincesAreThoseOfTheCompanysCountry()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("SMTPNativo"), true}, {QStringLiteral("Pais"), QStringLiteral("España")},
                 {QStringLiteral("Provincia"), QString()}});
    // Closing and reopening puts the shared list back on its first row, which is the situation
    // this test needs.
    f.dm().QueryPaises->close();
    f.dm().QueryPaises->open();
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    QVERIFY2(d.ComboProvincia->findText(QStringLiteral("Madrid")) >= 0, qPrintable(QString::number(d.ComboProvincia->count())));
    // The exact number catches provinces of another country mixed in, a list filled twice or an
    // extra blank entry.
    QCOMPARE(d.ComboProvincia->count(), 52);
    QVERIFY(choose(d.ComboProvincia, QStringLiteral("Madrid")));
    // Another country offers its own provinces (none are kept for Portugal).
    QVERIFY(choose(d.ComboPais, QStringLiteral("Portugal")));
    QCOMPARE(d.ComboProvincia->findText(QStringLiteral("Madrid")), -1);
    // Going back must fill the list again, and the province has to be chosen anew before it can be
    // saved.
    QVERIFY(choose(d.ComboPais, QStringLiteral("España")));
    QVERIFY(choose(d.ComboProvincia, QStringLiteral("Madrid")));
    d.ButtonAceptar->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT Provincia FROM CONFIGURACION")).toString(), QStringLiteral("Madrid"));
}

namespace {

// Stands for an installation with no certificate, so that a request needing one has nothing to
// present.
class NoCertificate : public verifactu::CertificadoSource
{
public:
    std::optional<verifactu::CertificadoCliente> certificado() override { return std::nullopt; }
};

// Answers for the NIF alone; other columns come back as a null QVariant, like empty fields.
class CompanyRow : public verifactu::ConfiguracionSource
{
public:
    QVariant value(const QString &column) const override
    {
        return column == QLatin1String("NIF") ? QVariant(QStringLiteral("B12345674")) : QVariant();
    }
};

} // namespace

void tst_TFormConfiguracion::taxRegisterSettingsShowTheirState_data()
{
    // The dates are fixed far on either side of the present: 2020 has passed, so the register is
    // active, and 2099 is still to come. The state thus depends on both the system and the date,
    // and the system is judged first.
    QTest::addColumn<QString>("sistema");
    QTest::addColumn<QVariant>("activo");
    QTest::addColumn<QString>("estado");
    QTest::newRow("off") << QString() << QVariant() << QStringLiteral("Desactivado: el sistema no es VERI*FACTU.");
    QTest::newRow("no date") << QStringLiteral("VERI*FACTU") << QVariant() << QStringLiteral("Desactivado: falta la fecha de activación.");
    QTest::newRow("active") << QStringLiteral("VERI*FACTU") << QVariant(QDateTime(QDate(2020, 1, 1), QTime(0, 0)))
                            << QStringLiteral("Activo desde el 01/01/2020 00:00.");
    QTest::newRow("later") << QStringLiteral("VERI*FACTU") << QVariant(QDateTime(QDate(2099, 1, 1), QTime(8, 30)))
                           << QStringLiteral("Se activará el 01/01/2099 08:30.");
}

// The register's switch, its start and the installation are on "Factura electrónica", with the
// state they give; switching it on there is stored with the row.
void tst_TFormConfiguracion::taxRegisterSettingsShowTheirState()
{
    QFETCH(QString, sistema);
    QFETCH(QVariant, activo);
    QFETCH(QString, estado);
    FormsFixture f(QStringLiteral("sqlite"));
    // Set before the dialog opens, since the dialog shows it in a field of its own.
    f.dm().sIDInstalacion = QStringLiteral("B12345674QVE1736935805");
    // An empty name is stored as NULL, the state of a company that never chose a system.
    f.setConfig({{QStringLiteral("SMTPNativo"), true}, {QStringLiteral("RRSIF"), sistema.isEmpty() ? QVariant() : QVariant(sistema)},
                 {QStringLiteral("VeriFactuActivo"), activo}});
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    QVERIFY(d.ComboRRSIF && d.EditVeriFactuActivo && d.LabelEstadoVeriFactu);
    bool onItsPage = false;
    // The page is found by its caption and not by its number, so adding or moving pages does not
    // break the test.
    for (int i = 0; i < d.PageControl->count(); ++i)
        if (d.PageControl->tabText(i) == QStringLiteral("Factura electrónica"))
            onItsPage = d.PageControl->widget(i)->isAncestorOf(d.ComboRRSIF);
    QVERIFY(onItsPage);
    QCOMPARE(d.ComboRRSIF->currentText(), sistema);
    // An active register adds how many records wait to be sent.
    QVERIFY2(d.LabelEstadoVeriFactu->text().startsWith(estado), qPrintable(d.LabelEstadoVeriFactu->text()));
    QCOMPARE(d.EditInstalacion->text(), QStringLiteral("B12345674QVE1736935805"));

    // From here on each of the four cases is brought to the active state, whatever it started
    // from.
    QVERIFY(choose(d.ComboRRSIF, QStringLiteral("VERI*FACTU")));
    type(d.EditVeriFactuActivo, QStringLiteral("01/01/2020 00:00:00"));
    // The label follows the edit before anything is saved. The count is 0 because no invoice has
    // been registered in this database.
    QCOMPARE(d.LabelEstadoVeriFactu->text(), QStringLiteral("Activo desde el 01/01/2020 00:00. Registros pendientes de envío: 0."));
    d.ButtonAceptar->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.value(QStringLiteral("SELECT RRSIF FROM CONFIGURACION")).toString(), QStringLiteral("VERI*FACTU"));
    QCOMPARE(f.value(QStringLiteral("SELECT VeriFactuActivo FROM CONFIGURACION")).toDateTime().date(), QDate(2020, 1, 1));
}

void tst_TFormConfiguracion::captionsAreSpelledRight()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("SMTPNativo"), true}});
    OpenDialog open;
    QStringList captions;
    // The base class covers push buttons, check boxes and radio buttons in one search.
    for (const QAbstractButton *button : open.dialog->findChildren<QAbstractButton *>())
        captions << button->text();
    for (const QLabel *label : open.dialog->findChildren<QLabel *>())
        captions << label->text();
    // Proves that the captions were really collected; with an empty list the loop below would pass
    // without checking anything.
    QVERIFY(captions.contains(QStringLiteral("Deseo enviar mediante mi programa de correo,...")));
    for (const QString &caption : captions)
        QVERIFY2(!caption.contains(QStringLiteral("Outook")), qPrintable(caption));
    open.dialog->ButtonCancelar->click();
}

void tst_TFormConfiguracion::nifFormCheckedWithoutCertificate_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("red");
    // The letter of a DNI comes from its number modulo 23: 12345678 leaves 14, which stands for Z,
    // so the same number with A is wrong.
    QTest::newRow("DNI") << QStringLiteral("12345678Z") << false;
    // For 1234567 the even places add up to 12 and the doubled odd ones, digit by digit, to
    // 2+6+1+5 = 14. The sum 26 needs 4 to reach the next ten, and 4 is the last digit.
    QTest::newRow("CIF") << QStringLiteral("B12345674") << false;
    QTest::newRow("wrong letter") << QStringLiteral("12345678A") << true;
}

// Without the representative's certificate the agency cannot be asked: the NIF's form is checked
// here, the agency's address hears nothing and the button says why in Spanish.
void tst_TFormConfiguracion::nifFormCheckedWithoutCertificate()
{
    QFETCH(QString, nif);
    QFETCH(bool, red);
    // A local listener in place of the agency. It never answers; it is there to notice whether
    // anybody tries to connect.
    QTcpServer agency;
    QVERIFY(agency.listen(QHostAddress::LocalHost));
    // The system picks a free port, so the address can be built only after listen(). It has to be
    // set before the object that makes the requests is created.
    qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", QStringLiteral("https://127.0.0.1:%1").arg(agency.serverPort()).toUtf8());
    qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "2000");
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("SMTPNativo"), true}, {QStringLiteral("Pais"), QStringLiteral("España")},
                 {QStringLiteral("Nombre"), QString()}, {QStringLiteral("NIF"), QString()}});
    NoCertificate certificate;
    CompanyRow row;
    f.dm().qVeriFactu = std::make_unique<TQVeriFactu>(QStringLiteral("QV"), f.dm().sSoftware, f.dm().sVersion, &certificate,
                                                      &row, f.dataFolder(), f.db());
    {
        OpenDialog open;
        TFormConfiguracion &d = *open.dialog;
        type(d.DBEditNIF, nif);
        QCOMPARE(isRed(d.DBEditNIF), red);
        // Typing a wrong number colours the field but does not interrupt with a message; only the
        // button speaks.
        QCOMPARE(f.alertCount(), 0);
        d.DBEditNIFButton->click();
        // Pressing the button without a certificate must not change the verdict on the number's
        // form.
        QCOMPARE(isRed(d.DBEditNIF), red);
        QCOMPARE(f.alertCount(), 1);
        if (red)
            QCOMPARE(f.lastAlert(), QStringLiteral("NIF erróneo"));
        else
            QVERIFY2(f.lastAlert().contains(QStringLiteral("certificado")), qPrintable(f.lastAlert()));
        // Waits briefly for a connection that must not come; false means that nobody called.
        QVERIFY(!agency.waitForNewConnection(200));
        d.ButtonCancelar->click();
    }
    // The register object was given pointers to certificate and row, which are destroyed before
    // the fixture that owns it, so it has to go first.
    f.dm().qVeriFactu.reset();
    // The environment belongs to the whole process, and the tests that follow must not inherit the
    // closed port or the short timeout.
    qunsetenv("QUORVEL_TAXREGISTER_NIFCHECKHOST");
    qunsetenv("QUORVEL_TAXREGISTER_TIMEOUTMS");
}

void tst_TFormConfiguracion::headerColoursComeFromAColourPicker()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Stored as before: red in the low byte, blue in the high one.
    f.setConfig({{QStringLiteral("SMTPNativo"), true}, {QStringLiteral("ColorCabeceraA"), 0x0000FF},
                 {QStringLiteral("ColorCabeceraB"), 0xFF0000}});
    OpenDialog open;
    TFormConfiguracion &d = *open.dialog;
    QVERIFY(!d.findChild<QLineEdit *>(QStringLiteral("DBEditColorCabeceraA")));
    // 0x0000FF has its low byte full, which is red in this layout, while the button writes it as
    // #ff0000 with red in front. Reading the number as ordinary RGB would swap the two buttons.
    QCOMPARE(d.ButtonColorCabeceraA->text(), QStringLiteral("#ff0000"));
    QCOMPARE(d.ButtonColorCabeceraB->text(), QStringLiteral("#0000ff"));
    qv::test::ScriptedDialogs dialogs;
    QColor offered;
    // Runs in place of the picker's own loop: it notes the colour the picker opened with, chooses
    // another and accepts. Any other kind of dialog is rejected, and the checks below then fail.
    dialogs.answerExec([&offered](QDialog *dialog) {
        auto *picker = qobject_cast<QColorDialog *>(dialog);
        if (!picker)
            return int(QDialog::Rejected);
        offered = picker->currentColor();
        picker->setCurrentColor(QColor(0x33, 0x66, 0x99));
        picker->accept();
        return int(QDialog::Accepted);
    });
    d.ButtonColorCabeceraA->click();
    // The picker must open on the stored colour, so that accepting it unchanged changes nothing.
    QCOMPARE(offered, QColor(Qt::red));
    QCOMPARE(d.ButtonColorCabeceraA->text(), QStringLiteral("#336699"));
    // A cancelled picker changes nothing.
    dialogs.answerExec([](QDialog *) { return int(QDialog::Rejected); });
    d.ButtonColorCabeceraB->click();
    // Shows that the second picker was really opened and cancelled; a button that did nothing
    // would leave its answer waiting.
    QCOMPARE(dialogs.pending(), 0);
    d.ButtonAceptar->click();
    QVERIFY(!d.isVisible());
    // The chosen #336699 goes back in the stored byte order, red 33 lowest and blue 99 highest,
    // which gives 0x996633.
    QCOMPARE(f.value(QStringLiteral("SELECT ColorCabeceraA FROM CONFIGURACION")).toInt(), 0x996633);
    QCOMPARE(f.value(QStringLiteral("SELECT ColorCabeceraB FROM CONFIGURACION")).toInt(), 0xFF0000);
}

QV_WEBENGINE_TEST_MAIN(tst_TFormConfiguracion)
#include "tst_tformconfiguracion.moc"
