/*
 * Drives the mail composer window and the sending function around it, from typed recipients to the
 * message received by a test SMTP server. Scripted dialogs answer the modal windows, so their
 * answers are queued before the action that opens them. Single mails go through a sender callback,
 * either a counting lambda or a real SMTP transport. Mass mailings read their recipients from a
 * database and are checked on each backend by counting, previewing and merging records. The HTML
 * editor starts asynchronously, so tests that read its page first wait until it is ready.
 */
#include "core/services/configurationrow.h"
#include "core/services/tqemail.h"
#include "mail/addresslookup.h"
#include "mail/mailmerge.h"
#include "mail/sendemail.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "databackend.h"
#include "platform/data/databaseerror.h"
#include "receivedmail.h"
#include "support/scripteddialogs.h"
#include "support/services.h"
#include "webenginetest.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QToolButton>
#include <QUrl>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include "platform/ui/ribbon.h"

namespace {

// Holds the settings in a map in place of a stored row. A column that was not set reads as an
// invalid QVariant, writes succeed without conversion, and refresh leaves the values as they are.
class MemoryRow : public ConfigurationRow
{
public:
    QVariantMap values;
    QVariant value(const QString &column) const override { return values.value(column); }
    bool setValue(const QString &column, const QVariant &value) override
    {
        values.insert(column, value);
        return true;
    }
    void refresh() override {}
};

// Three customers, two of them in Madrid; one name that would be markup in an HTML body.
void createCustomers(qv::data::Connection &db)
{
    // The tests rely on these rows: C1 and C3 are in province M and C2 is in B, so a filter on M
    // gives 2 records and one on B gives 1.
    db.execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES VARCHAR(10) PRIMARY KEY, Nombre VARCHAR(80), "
                              "Email VARCHAR(80), Provincia VARCHAR(2))"));
    const QString insert = QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email, Provincia) VALUES (:i, :n, :e, :p)");
    db.execSQL(insert, {{QStringLiteral("i"), QStringLiteral("C1")}, {QStringLiteral("n"), QStringLiteral("<b>Ana & Co</b>")},
                        {QStringLiteral("e"), QStringLiteral("ana@ejemplo.es")}, {QStringLiteral("p"), QStringLiteral("M")}});
    db.execSQL(insert, {{QStringLiteral("i"), QStringLiteral("C2")}, {QStringLiteral("n"), QStringLiteral("Begoña")},
                        {QStringLiteral("e"), QStringLiteral("bego@ejemplo.es")}, {QStringLiteral("p"), QStringLiteral("B")}});
    db.execSQL(insert, {{QStringLiteral("i"), QStringLiteral("C3")}, {QStringLiteral("n"), QStringLiteral("Íñigo")},
                        {QStringLiteral("e"), QStringLiteral("inigo@ejemplo.es")}, {QStringLiteral("p"), QStringLiteral("M")}});
    // SQL servers may fold the case of unquoted names, while the tests look for Nombre and Email
    // in exactly this spelling.
    db.addCanonicalNames({QStringLiteral("CLIENTES"), QStringLiteral("ID_CLIENTES"), QStringLiteral("Nombre"),
                          QStringLiteral("Email"), QStringLiteral("Provincia")});
}

// Used after refused statements to show that the 3 customers are still there.
int customerCount(qv::data::Connection &db)
{
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt();
}

// The subject is the key by which a test finds its own message on the mail server, so a random
// part keeps it apart from the messages of other tests and runs.
QString uniqueSubject(const QString &prefix)
{
    return prefix + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Takes the files the program hands to the system's program for their type.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by the name of its slot, so renaming open would break it without a
    // compile error. The destructor removes the registration, which would otherwise point to a
    // destroyed object.
    FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class tst_TFormHTMLMain : public QObject
{
    Q_OBJECT

    // The editor's page may take a while to start on a busy machine; reads wait only 5 s.
    static bool editorReady(TFormHTMLMain *composer)
    {
        // The signal is awaited only when the page is not ready yet. If it had already been
        // emitted, the spy would wait the full minute for a second one.
        if (composer->E->Ready())
            return true;
        QSignalSpy ready(composer->E, &TQWebHtmlEditor::OnReady);
        return ready.wait(60000);
    }

    // Holds the attachments and is also the folder given to the SMTP transport. QTemporaryDir
    // deletes it with the test object.
    QTemporaryDir m_dir;

    // The SMTP transport over the test peer's plain port, as the data module wires it.
    qv::mail::SmtpSender smtp(std::unique_ptr<TQEmail> &holder, MemoryRow &row)
    {
        row.values = {{QStringLiteral("SMTPServidor"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("SMTPPuerto"), qv::test::mailPort("QV_SMTP_PLAIN_PORT")},
                      {QStringLiteral("SMTPTLS"), QString()},
                      {QStringLiteral("SMTPEmail"), QStringLiteral("facturas@ejemplo.es")},
                      {QStringLiteral("SMTPNombre"), QStringLiteral("Ferretería Peña")}};
        // The caller's holder owns the transport and the returned function captures only a plain
        // pointer, while the transport is built on the address of row. Both must therefore outlive
        // the sender, and calling this again with the same holder invalidates the earlier sender.
        holder = std::make_unique<TQEmail>(&row, m_dir.path());
        TQEmail *mail = holder.get();
        return [mail](const QString &to, const QString &subject, const QString &body, const QString &files,
                      const QString &cc, const QString &bcc, QString *error) {
            // The transport's error text is copied only after a failed send, and only when the
            // caller passed somewhere to put it.
            const bool ok = mail->SendCKEmail(to, subject, body, files, cc, bcc);
            if (!ok && error)
                *error = mail->lastError();
            return ok;
        };
    }

    // The name is fixed, so each call rewrites the same file and returns the same path. Its space
    // and its .pdf ending matter to the tests that check the attachment's name and MIME type.
    QString pdfFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("Factura 24A0001.pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keeps Qt's application data and settings locations away from those of the user who runs
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
    }

    void attachmentsAreTokensThatOpenAndGoAlone()
    {
        const QString tarifa = m_dir.filePath(QStringLiteral("Tarifa 2025.txt"));
        QFile file(tarifa);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString factura = pdfFile();
        TFormHTMLMain composer(nullptr, nullptr);
        composer.show();
        composer.EditAdjunto->setText(tarifa);
        qv::test::ScriptedDialogs dialogs;
        // The file dialog opens inside trigger(), so its answer has to be waiting by then.
        dialogs.answerFile(factura);
        composer.findChild<QAction *>(QStringLiteral("ActionAdjuntar"))->trigger();
        // The field's text remains one string with the paths joined by semicolons; the picked file
        // is appended to the one already there.
        QCOMPARE(composer.EditAdjunto->text(), tarifa + u';' + factura);
        // The search by object name also finds hidden children, so only buttons shown within the
        // field count as tokens. It runs again on each call because the set of buttons changes
        // with the text.
        const auto tokens = [&composer](const char *button) {
            QList<QToolButton *> shown;
            for (QToolButton *b : composer.EditAdjunto->findChildren<QToolButton *>(QLatin1String(button)))
                if (b->isVisibleTo(composer.EditAdjunto))
                    shown << b;
            return shown;
        };
        // Each path gives one token, in the order of the text, labelled with the file name without
        // its folder.
        QCOMPARE(tokens("ButtonOpen").size(), 2);
        QCOMPARE(tokens("ButtonOpen").at(0)->text(), QStringLiteral("Tarifa 2025.txt"));
        QCOMPARE(tokens("ButtonOpen").at(1)->text(), QStringLiteral("Factura 24A0001.pdf"));

        // The system's program for the file's type runs only once the user agrees.
        FileOpener opener;
        dialogs.answerMessage(QMessageBox::No);
        tokens("ButtonOpen").at(1)->click();
        QVERIFY(opener.opened.isEmpty());
        // The question must name the full path, although the token shows only the file name.
        QVERIFY2(dialogs.asked().join(u'\n').contains(QStringLiteral("¿Desea abrir el archivo %1?").arg(factura)),
                 qPrintable(dialogs.asked().join(u'\n')));
        dialogs.answerMessage(QMessageBox::Yes);
        tokens("ButtonOpen").at(1)->click();
        // One entry after two clicks proves that the click answered with No handed nothing over.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(factura)});
        // An answer left in the queue would mean that an expected question was not asked.
        QCOMPARE(dialogs.pending(), 0);

        // Removing the first of two paths must take its semicolon with it, leaving just the second
        // path.
        tokens("ButtonRemove").at(0)->click();
        QCOMPARE(composer.EditAdjunto->text(), factura);
        QCOMPARE(tokens("ButtonOpen").size(), 1);
        QCOMPARE(tokens("ButtonOpen").at(0)->text(), QStringLiteral("Factura 24A0001.pdf"));

        // A file that has gone is told, not handed on.
        composer.EditAdjunto->setText(m_dir.filePath(QStringLiteral("ya no está.pdf")));
        dialogs.answerMessage(QMessageBox::Ok);
        tokens("ButtonOpen").at(0)->click();
        // The count is still 1 from the earlier opening, so the missing file added nothing.
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(dialogs.asked().join(u'\n').contains(QStringLiteral("No se encuentra el archivo")));
    }

    // A bare table name becomes a full select, a condition in parentheses gains its WHERE, and
    // text that already starts with select passes through unchanged in either case.
    void recipientsSql_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");
        QTest::newRow("table") << "CLIENTES" << "SELECT * FROM CLIENTES";
        QTest::newRow("table and condition") << "CLIENTES (Provincia='M')" << "SELECT * FROM CLIENTES WHERE (Provincia='M')";
        QTest::newRow("table with its own where") << "CLIENTES WHERE (Provincia='M')" << "SELECT * FROM CLIENTES WHERE (Provincia='M')";
        // COUNT (*) has the same shape as a table followed by a condition, a word, a space and a
        // parenthesis, so this row guards against a WHERE being put into a finished select.
        QTest::newRow("typed select unchanged") << "SELECT Nombre, COUNT (*) FROM CLIENTES GROUP BY Nombre"
                                                << "SELECT Nombre, COUNT (*) FROM CLIENTES GROUP BY Nombre";
        QTest::newRow("lower-case select") << "select Email from PROVEEDORES" << "select Email from PROVEEDORES";
    }

    void recipientsSql()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sql);
        QCOMPARE(qv::mail::RecipientsSql(typed), sql);
    }

    void stripDisplayNames()
    {
        // Addresses are typed as address (name). The name and the space before it go, while the
        // semicolon between recipients stays.
        QCOMPARE(qv::mail::StripDisplayNames(QStringLiteral("ana@ejemplo.es (Ana Pérez);luis@ejemplo.es (Luis)")),
                 QStringLiteral("ana@ejemplo.es;luis@ejemplo.es"));
    }

    void colourThemes()
    {
        const QList<qv::mail::ColorTheme> &themes = qv::mail::ColorThemes();
        QCOMPARE(themes.size(), 6);
        QCOMPARE(themes.first().name, QStringLiteral("Default"));
        // Checking the last colour of the last theme pins the order of both lists, which the sizes
        // alone would not.
        QCOMPARE(themes.last().colors.last(), QStringLiteral("#7D3C4A"));
        for (const qv::mail::ColorTheme &theme : themes)
            QCOMPARE(theme.colors.size(), 8);
    }

    void plainBodyOpensInTheMemo()
    {
        qv::test::ScriptedDialogs dialogs;
        bool checked = false;
        // The function runs in place of the modal loop, and its return value is the dialog's
        // result. The checks are gathered into a flag because the bare return inside QVERIFY does
        // not fit a lambda that returns int.
        dialogs.answerExec([&](QDialog *dialog) {
            auto *composer = qobject_cast<TFormHTMLMain *>(dialog);
            // The body must appear literally, with <b> as text. In this mode the editor tab is
            // hidden and the source tab takes its place under the title Inicio.
            checked = composer->bPlainText && composer->cxMemoHTML->toPlainText() == QStringLiteral("Hola <b>Ana")
                && !composer->dxRibbon1->tabs()->isTabVisible(composer->dxRibbonEditor)
                && composer->dxRibbon1->tabs()->tabText(composer->dxRibbon1TabHTML) == QStringLiteral("Inicio")
                && composer->cxMemoHTML->font().family().contains(QStringLiteral("Consolas"))
                && composer->EditCC->text() == QStringLiteral("copia@ejemplo.es")
                && composer->dxBarButtonImportanciaAlta->isChecked() && !composer->dxBarButtonConfirmar->isChecked();
            // Saving the text suggests the subject as the file's name.
            composer->findChild<QAction *>(QStringLiteral("ActionGuardar"))->trigger();
            return int(QDialog::Rejected);
        });
        // Queued before SendEmail, because the save dialog opens from within the composer, while
        // SendEmail is still running.
        dialogs.answerFile(QString());
        qv::mail::MailSettings settings;
        settings.cc = QStringLiteral("copia@ejemplo.es");
        settings.highPriority = true;
        int sends = 0;
        const qv::mail::SendOutcome outcome = qv::mail::SendEmail(
            nullptr, QStringLiteral("ana@ejemplo.es"), QStringLiteral("Asunto"), QStringLiteral("Hola <b>Ana"), QString(), true,
            settings, [&](auto &&...) { ++sends; return true; }, QStringLiteral("Enviar"));
        // The flag also stays false if the composer was never shown, so this catches a skipped
        // dialog as well.
        QVERIFY(checked);
        QVERIFY(outcome.cancelled && !outcome.sent);
        // A rejected composer counts as cancelled, and the sender must not have been called at
        // all.
        QCOMPARE(sends, 0);
        // The subject Asunto gives the suggested name Asunto.txt in the documents folder.
        QCOMPARE(dialogs.startedAt(),
                 QStringList{QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Asunto.txt"))});
    }

    void composedMailArrivesWithHtmlTextAndAttachment()
    {
        QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
        // The row and the transport are declared before the sender that uses them, so they are
        // destroyed after it.
        MemoryRow row;
        std::unique_ptr<TQEmail> transport;
        const qv::mail::SmtpSender sender = smtp(transport, row);
        const QString subject = uniqueSubject(QStringLiteral("Factura — ñandú"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([&](QDialog *dialog) {
            auto *composer = qobject_cast<TFormHTMLMain *>(dialog);
            composer->show();   // the editor starts with the window
            // Rejecting the dialog turns an editor that never started into a failed check on the
            // outcome, instead of a test that hangs.
            if (!editorReady(composer))
                return int(QDialog::Rejected);
            // The text is inserted as plain text: the line break has to become <br> and the & has
            // to become &amp; in the received HTML.
            composer->E->InsertText(QStringLiteral("\nUn saludo & gracias"));
            // Adds a display name, as an address suggestion would, to show below that the SMTP
            // recipient is the address alone.
            composer->EditPara->setText(composer->EditPara->text() + QStringLiteral(" (Ana Pérez)"));
            return int(QDialog::Accepted);
        });
        const qv::mail::SendOutcome outcome = qv::mail::SendEmail(
            nullptr, QStringLiteral("ana@ejemplo.es"), subject, QStringLiteral("<p>Adjuntamos su <b>factura</b>.</p>"),
            pdfFile(), true, {}, sender, QStringLiteral("Enviar"));
        QVERIFY2(outcome.sent, qPrintable(outcome.error));

        const QJsonObject mail = qv::test::receivedMail(subject);
        QVERIFY(!mail.isEmpty());
        QCOMPARE(mail.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("ana@ejemplo.es"));
        QCOMPARE(mail.value(QStringLiteral("body_type")).toString(), QStringLiteral("text/html"));
        QCOMPARE(mail.value(QStringLiteral("body")).toString().trimmed(),
                 QStringLiteral("<p>Adjuntamos su <b>factura</b>.</p><br>Un saludo &amp; gracias"));
        // The plain alternative is derived from the HTML: the bold tags vanish, the end of the
        // paragraph and the <br> give the two line breaks, and &amp; turns back into &.
        QCOMPARE(mail.value(QStringLiteral("text_body")).toString().trimmed(),
                 QStringLiteral("Adjuntamos su factura.\n\nUn saludo & gracias"));
        const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Factura 24A0001.pdf"));
        // The type application/pdf has to be worked out from the attachment, since SendEmail
        // receives only its path.
        QVERIFY(mail.value(QStringLiteral("part_types")).toArray().contains(QStringLiteral("application/pdf")));
    }

    void withoutDialogTheGivenBodyGoes()
    {
        QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
        MemoryRow row;
        std::unique_ptr<TQEmail> transport;
        const QString subject = uniqueSubject(QStringLiteral("Sin diálogo"));
        qv::test::ScriptedDialogs dialogs;
        // With the dialog argument false there is no composer, and a body without markup must
        // arrive as text/plain with its line break kept.
        const qv::mail::SendOutcome outcome = qv::mail::SendEmail(
            nullptr, QStringLiteral("luis@ejemplo.es"), subject, QStringLiteral("Texto llano\nsegunda línea"), QString(),
            false, {}, smtp(transport, row), QStringLiteral("Enviar"));
        QVERIFY2(outcome.sent, qPrintable(outcome.error));
        const QJsonObject mail = qv::test::receivedMail(subject);
        QCOMPARE(mail.value(QStringLiteral("body_type")).toString(), QStringLiteral("text/plain"));
        QCOMPARE(mail.value(QStringLiteral("body")).toString().trimmed(), QStringLiteral("Texto llano\nsegunda línea"));
        // The scripted dialogs also record questions, so zero shows that sending was silent.
        QCOMPARE(dialogs.asked().size(), 0);
    }

    void missingMailProgramLibraryIsReportedAndSmtpUsed()
    {
        QTemporaryDir empty;
        qv::mail::MailSettings settings;
        settings.native = true;
        // Points the native mail route to an empty folder, so loading the library fails and the
        // sender callback has to take over.
        settings.programFolder = empty.path();
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Ok);
        QString sentTo;
        const qv::mail::SendOutcome outcome = qv::mail::SendEmail(
            nullptr, QStringLiteral("ana@ejemplo.es (Ana)"), QStringLiteral("Asunto"), QStringLiteral("Hola"), QString(),
            false, settings,
            [&](const QString &to, auto &&...) {
                // The callback records the address it was given, which shows that the display name
                // is removed on this fallback route too.
                sentTo = to;
                return true;
            },
            QStringLiteral("Enviar"));
        QVERIFY(outcome.sent);
        QVERIFY(outcome.notice.contains(QStringLiteral("libqMapi.so")));
        // The failure is told once on screen and also returned in the notice, while the mail still
        // counts as sent.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(sentTo, QStringLiteral("ana@ejemplo.es"));
    }

    void fieldGoesToTheSubjectWhenItHasTheFocus()
    {
        TFormHTMLMain composer;
        composer.show();
        // A widget has keyboard focus only while its window is active, so showing the window is
        // not enough.
        composer.activateWindow();
        composer.EditAsunto->setText(QStringLiteral("Hola "));
        composer.EditAsunto->setFocus();
        // Activation comes from the window system through later events, hence the polling instead
        // of a single check.
        QTRY_VERIFY(composer.EditAsunto->hasFocus());
        composer.InsertField(QStringLiteral("Nombre"));
        QCOMPARE(composer.EditAsunto->text(), QStringLiteral("Hola [Nombre]"));
        composer.EditPara->setFocus();
        QTRY_VERIFY(!composer.EditAsunto->hasFocus());
        // The subject no longer has the focus, so the field goes to the body. The editor may not
        // be ready at this point, and the text must still be there once it is.
        composer.InsertField(QStringLiteral("Email"));
        QVERIFY(editorReady(&composer));
        QCOMPARE(composer.GetHTML(), QStringLiteral("[Email]"));
    }

    void previewRefusedWhileToIsEmpty()
    {
        TFormHTMLMain composer;
        composer.SetMassiveMode();
        QTabWidget *tabs = composer.dxRibbon1->tabs();
        QVERIFY(!tabs->isTabVisible(composer.dxRibbon1TabPreview));
        // The tab is hidden while there are no recipients, so it is forced visible here to reach
        // the second guard, which sends the selection back to the editor tab.
        tabs->setTabVisible(composer.dxRibbon1TabPreview, true);
        tabs->setCurrentIndex(composer.dxRibbon1TabPreview);
        QCOMPARE(tabs->currentIndex(), composer.dxRibbonEditor);
        composer.EditPara->setText(QStringLiteral("CLIENTES"));
        // Filling in the recipients is enough to bring the tab back.
        QVERIFY(tabs->isTabVisible(composer.dxRibbon1TabPreview));
        QCOMPARE(composer.RecipientsSQL(), QStringLiteral("SELECT * FROM CLIENTES"));
    }

    void recipients_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");   // -1: refused
        for (const QString &b : qv::test::backends()) {
            QTest::addRow("%s table", qPrintable(b)) << b << "CLIENTES" << 3;
            QTest::addRow("%s table and condition", qPrintable(b)) << b << "CLIENTES (Provincia='M')" << 2;
            QTest::addRow("%s typed select", qPrintable(b)) << b << "SELECT Nombre, Email FROM CLIENTES WHERE Provincia = 'B'" << 1;
            QTest::addRow("%s second statement", qPrintable(b)) << b << "CLIENTES; DELETE FROM CLIENTES" << -1;
            // The word SELECT stands inside a string literal here, so a check that merely looks
            // for that word somewhere in the text would let the delete through.
            QTest::addRow("%s typed delete", qPrintable(b)) << b << "DELETE FROM CLIENTES WHERE 'SELECT ' <> ''" << -1;
        }
    }

    void recipients()
    {
        QFETCH(QString, backend);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        QV_REQUIRE_BACKEND(backend);
        qv::test::DataBackend db(backend);
        auto connection = db.connect();
        createCustomers(*connection);
        qv::test::ScriptedDialogs dialogs;
        // The composer receives a plain pointer to the connection. Declared last, it is destroyed
        // before the connection and the database.
        TFormHTMLMain composer(nullptr, connection.get());
        // From here on the To field holds a table name or a query instead of addresses.
        composer.SetMassiveMode();
        composer.EditPara->setText(typed);
        // Both ways of running the typed text must refuse it with a database error, and the count
        // of 3 afterwards shows that no delete reached the table.
        if (rows < 0) {
            QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, composer.FieldNames());
            QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, composer.OpenPreview());
            QCOMPARE(customerCount(*connection), 3);
            return;
        }
        const QStringList fields = composer.FieldNames();
        QVERIFY(fields.contains(QStringLiteral("Nombre")) && fields.contains(QStringLiteral("Email")));
        composer.OpenPreview();
        QCOMPARE(composer.pDSPreview->recordCount(), rows);
    }

    void addressLookup_data()
    {
        qv::test::addBackendColumn();
        for (const QString &b : qv::test::backends())
            QTest::newRow(qPrintable(b)) << b;
    }

    void addressLookup()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        qv::test::DataBackend db(backend);
        auto connection = db.connect();
        createCustomers(*connection);
        // A second table of contacts, without a province column, shows that the lookup gathers its
        // suggestions from both tables.
        connection->execSQL(QStringLiteral("CREATE TABLE PROVEEDORES (ID_PROVEEDORES VARCHAR(10) PRIMARY KEY, "
                                           "Nombre VARCHAR(80), Email VARCHAR(80))"));
        connection->execSQL(QStringLiteral("INSERT INTO PROVEEDORES VALUES ('P1', 'Ferretería Iñigo', 'pedidos@ferreteria.es')"));
        TFormHTMLMain composer(nullptr, connection.get());
        auto *lookup = composer.EditCC->findChild<AddressLookup *>();
        QVERIFY(lookup);
        // The search ignores case and the accent on the first letter: iñigo finds Íñigo, and it
        // also finds Iñigo at the end of a longer name. Customers come before suppliers.
        QCOMPARE(lookup->Lookup(QStringLiteral("iñigo")),
                 QStringList({QStringLiteral("inigo@ejemplo.es (Íñigo)"),
                              QStringLiteral("pedidos@ferreteria.es (Ferretería Iñigo)")}));
        // Here the typed text matches the address instead of the name.
        QCOMPARE(lookup->Lookup(QStringLiteral("bego@")), QStringList({QStringLiteral("bego@ejemplo.es (Begoña)")}));
        QVERIFY(lookup->Lookup(QStringLiteral("nadie")).isEmpty());
        // The To field of a mass mailing holds a query, for which address suggestions make no
        // sense.
        composer.SetMassiveMode();
        QVERIFY(!composer.EditPara->findChild<AddressLookup *>());
    }

    void mergePreview_data()
    {
        qv::test::addBackendColumn();
        for (const QString &b : qv::test::backends())
            QTest::newRow(qPrintable(b)) << b;
    }

    void mergePreview()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        qv::test::DataBackend db(backend);
        auto connection = db.connect();
        createCustomers(*connection);
        TFormHTMLMain composer(nullptr, connection.get());
        composer.SetMassiveMode();
        composer.show();
        // The order is fixed because the test steps through the records: C1 comes first and C3
        // second, while C2 is filtered out.
        composer.EditPara->setText(QStringLiteral("SELECT * FROM CLIENTES WHERE Provincia = 'M' ORDER BY ID_CLIENTES"));
        // Field names match by exact case, so [Nombre] is replaced and [nombre] stays as typed.
        composer.EditAsunto->setText(QStringLiteral("Hola [Nombre] [nombre]"));
        composer.EditAdjunto->setText(QStringLiteral("/tmp/a/Tarifa 2025.pdf;/tmp/b/Catalogo.pdf"));
        // The body is set before the page is known to be ready and has to be kept until then.
        composer.SetHTML(QStringLiteral("<p>Estimado [Nombre], [nombre]: <i>[Email]</i></p>"));
        QVERIFY(editorReady(&composer));
        QTabWidget *tabs = composer.dxRibbon1->tabs();
        // Selecting the tab is what opens the recipients and fills in the first record.
        tabs->setCurrentIndex(composer.dxRibbon1TabPreview);
        QCOMPARE(tabs->currentIndex(), composer.dxRibbon1TabPreview);
        QCOMPARE(composer.LabelPara->text(), QStringLiteral("ana@ejemplo.es"));
        // The name goes into this label unescaped, as a subject is plain text. In the body below,
        // the same name must appear as &lt;b&gt;Ana &amp; Co&lt;/b&gt;, so that its characters are
        // not taken for markup.
        QCOMPARE(composer.LabelAsunto->text(), QStringLiteral("Hola <b>Ana & Co</b> [nombre]"));
        // Neither file exists in this test; the label is made from the paths alone, keeping the
        // names and joining them with a comma.
        QCOMPARE(composer.LabelAdjunto->text(), QStringLiteral("Tarifa 2025.pdf, Catalogo.pdf"));
        QCOMPARE(composer.dxBarStaticPosicion->text(), QStringLiteral(" de 2"));
        const QString view = composer.GetHTMLView();
        QVERIFY2(view.contains(QStringLiteral("<p>Estimado &lt;b&gt;Ana &amp; Co&lt;/b&gt;, [nombre]: <i>ana@ejemplo.es</i></p>")),
                 qPrintable(view));
        // Moving on must refresh the recipient, the subject and the body together.
        composer.findChild<QAction *>(QStringLiteral("ActionSiguiente"))->trigger();
        QCOMPARE(composer.LabelPara->text(), QStringLiteral("inigo@ejemplo.es"));
        QCOMPARE(composer.LabelAsunto->text(), QStringLiteral("Hola Íñigo [nombre]"));
        QVERIFY(composer.GetHTMLView().contains(QStringLiteral("Estimado Íñigo, [nombre]")));
    }

    void embeddedInAnotherWindow()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Created on the heap because embedding makes it a child of the host, which then deletes
        // it.
        auto *composer = new TFormHTMLMain;
        // The body is set before embedding and must survive both the change of parent and the
        // later start of the editor.
        composer->SetHTML(QStringLiteral("<p>Cuerpo configurado</p>"));
        composer->EmbedIn(&host);
        host.show();
        QVERIFY(!composer->isWindow());
        QCOMPARE(layout->indexOf(composer), 0);
        QVERIFY(editorReady(composer));
        QCOMPARE(composer->GetHTML(), QStringLiteral("<p>Cuerpo configurado</p>"));
    }

    void sourceViewSnapshotAndBack()
    {
        TFormHTMLMain composer;
        composer.show();
        composer.SetHTML(QStringLiteral("<p>uno</p>"));
        QVERIFY(editorReady(&composer));
        QTabWidget *tabs = composer.dxRibbon1->tabs();
        // Entering the source tab copies the editor's current HTML into the memo.
        tabs->setCurrentIndex(composer.dxRibbon1TabHTML);
        QCOMPARE(composer.cxMemoHTML->toPlainText(), QStringLiteral("<p>uno</p>"));
        QVERIFY(composer.cxMemoHTML->isVisible());
        composer.cxMemoHTML->setPlainText(QStringLiteral("<p>dos</p>"));
        // Leaving it for the editor writes the memo back, so dos replaces uno.
        tabs->setCurrentIndex(composer.dxRibbonEditor);
        QCOMPARE(composer.GetHTML(), QStringLiteral("<p>dos</p>"));
    }
};

// The moc include that follows is needed because the Q_OBJECT classes are declared in this .cpp.
QV_WEBENGINE_TEST_MAIN(tst_TFormHTMLMain)
#include "tst_tformhtmlmain.moc"
