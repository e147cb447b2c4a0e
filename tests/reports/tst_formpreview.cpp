/*
 * Drives TFormPreview, with the report store, the signing libraries and the register block around
 * it, over a SQLite database filled once in initTestCase. The usual path is to open an invoice
 * through the shared header and line queries, hand them to qFRPreview, and examine the result: a
 * file read back by outside tools, the dialogs that were asked for, or the window's own state.
 * Modal windows are answered by ScriptedDialogs, so the answers must be queued before the call
 * that opens them. The tests share the connection, the queries and the mail counter, and a test
 * that adds invoices or templates deletes them at its end.
 */
#include "core/schema/schemaupgrader.h"
#include "databackend.h"
#include "platform/data/query.h"
#include "reports/registerblock.h"
#include "reports/reportstore.h"
#include "reports/templateeditor.h"
#include "reports/tformpreview.h"
#include "signingtestkit.h"
#include "support/scripteddialogs.h"
#include "taxregister/tqverifactu.h"
#include "taxregister/verifactuentorno.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace qv::reports;
using qv::test::runTool;

namespace {

// The issued invoice that most tests print. Its counterpart is "Borrador0007", a draft with the
// same data under another key.
const QString kKey = QStringLiteral("F26-000042");

// Configuration source backed by a plain map; a column that is not in the map gives an invalid
// QVariant.
class ConfigurationMap : public verifactu::ConfiguracionSource
{
public:
    QVariant value(const QString &column) const override { return values.value(column); }
    QVariantMap values;
};

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

class tst_FormPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<qv::test::DataBackend> m_backend;
    // Members are destroyed in reverse order: first the queries, which were built on this
    // connection's raw pointer, then the connection, then the backend. Keep that order when adding
    // members.
    std::unique_ptr<qv::data::Connection> m_db;
    std::unique_ptr<TQVeriFactu> m_register;
    ConfigurationMap m_registerConfig;
    qv::test::TestCertificates m_certificates;
    QTemporaryDir m_dir;
    // What the preview gets through configValue. It is separate from m_configRow, the database row
    // used as a data set, and from m_registerConfig, which the register reads; a setting needed by
    // more than one of them has to be set in each.
    QVariantMap m_config;
    // The header and line queries filter by :id and are reopened by openInvoice; the configuration
    // and purchase queries have no parameter and are opened once in initTestCase.
    std::unique_ptr<qv::data::Query> m_configRow, m_header, m_lines, m_purchase, m_purchaseLines;
    // Counts the calls to the sendEmail service; a test that checks it sets it to zero first.
    int m_mails = 0;

    // Builds what the window needs from the fixture. registerActive is a copy taken now, while the
    // callbacks read the fixture through this when they are called, so the fixture must outlive
    // the window and m_register must already exist.
    PreviewServices services(const QString &programFolder = QStringLiteral(PROGRAMDIR))
    {
        PreviewServices s;
        s.connection = m_db.get();
        s.programFolder = programFolder;
        s.configValue = [this](const QString &field) { return m_config.value(field); };
        s.registerActive = m_register->VeriFactuActivado();
        // The address comes from the same register that the tests ask for the expected one, so a
        // difference would come from the key, date or amount the preview passes, or from the
        // printing.
        s.qrAddress = [this](const QString &key, const QDateTime &date, double amount) {
            return m_register->ObtenerQR(key, date, amount, false);
        };
        // Sends nothing: it counts the call and reports success.
        s.sendEmail = [this](const QString &, const QString &, const QString &, const QString &, bool) {
            ++m_mails;
            return true;
        };
        return s;
    }

    // Gives a window ready for qFRPreview, initialized first and then given its services. The
    // caller owns it; in window()->qFRPreview(...) it lives until the end of that statement, so a
    // test that looks at the window afterwards keeps it in a variable. Another program folder
    // makes the signing libraries impossible to find.
    std::unique_ptr<TFormPreview> window(const QString &programFolder = QStringLiteral(PROGRAMDIR))
    {
        auto w = std::make_unique<TFormPreview>();
        w->Initialize(m_configRow.get(), m_dir.path(), QString());
        w->setServices(services(programFolder));
        return w;
    }

    // Both queries are closed before their parameter changes, so that open() runs them again for
    // the new key. They stay on that invoice until the next call, which is why tests that print a
    // sales document begin here.
    void openInvoice(const QString &key)
    {
        m_header->close();
        m_header->setParam(QStringLiteral("id"), key);
        m_header->open();
        m_lines->close();
        m_lines->setParam(QStringLiteral("id"), key);
        m_lines->open();
    }

    // Opens the models panel of a shown preview, loads `model` and opens it in the editor.
    static void designModel(QDialog *d, const QString &model)
    {
        // The cast is unchecked: d must be the preview window, so this belongs in the answer to
        // the preview's exec and not in the editor's.
        auto *w = static_cast<TFormPreview *>(d);
        w->findChild<QAction *>(QStringLiteral("ActionInformes"))->trigger();
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeInformes"));
        // value(0) is null when no model has that name, and then nothing is selected in the tree.
        tree->setCurrentItem(tree->findItems(model, Qt::MatchExactly | Qt::MatchRecursive).value(0));
        w->loadSelectedModel();
        // The editor is a second modal window and takes the next answerExec in the queue, so
        // callers queue two: one that calls designModel and one for the editor.
        w->findChild<QAction *>(QStringLiteral("ActionEditar"))->trigger();
    }

    // The sets a sales document is printed from: configuration, header and lines. The pointers are
    // borrowed from the fixture, and openInvoice must have opened the last two.
    QList<qv::data::DataSet *> dataSets() const { return {m_configRow.get(), m_header.get(), m_lines.get()}; }

    QString pdfText(const QString &pdf)
    {
        // The final "-" sends the text to standard output, where runTool collects it; -layout
        // keeps columns side by side as on the page.
        return text(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).output);
    }

    // The QR codes zbarimg reads on the first page; empty when there is none.
    QString qrOnFirstPage(const QString &pdf)
    {
        // With -singlefile, pdftoppm adds only ".png" to this root and no page number:
        // "factura.pdf" gives "factura.pdf.page.png", the name zbarimg is given below.
        const QString png = pdf + QStringLiteral(".page");
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), pdf, png});
        QProcess zbar;
        // --raw leaves out the symbol type before the data and -q the statistics, so the trimmed
        // output is the bare content of the code and can be compared with the address directly.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")});
        zbar.waitForFinished(60000);
        return text(zbar.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        // The certificates come first because their path and bytes are copied into m_config
        // further down.
        QVERIFY(m_certificates.create());
        m_backend = std::make_unique<qv::test::DataBackend>(QStringLiteral("sqlite"));
        m_db = m_backend->connect();
        // The schema must be in place before the first statement below writes to its tables.
        qv::schema::SchemaUpgrader(*m_db).prepareDatabase();
        qv::schema::addCanonicalNames(*m_db);
        m_db->execSQL(QStringLiteral("UPDATE CONFIGURACION SET Nombre = 'Ferretería Núñez, S.L.', NIF = 'B12345674', "
                                     "EtiquetaNIF = 'NIF', EtiquetaIRPF = 'IRPF', Ciudad = 'Teruel'"));
        QFile cfg(m_dir.filePath(QStringLiteral("cfg.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.close();
        // Name and NIF repeat what the UPDATE wrote to CONFIGURACION; change them together. The
        // register counts as active from 1 January 2026, before the date of the test invoices.
        m_registerConfig.values = {{QStringLiteral("Nombre"), QStringLiteral("Ferretería Núñez, S.L.")},
                                   {QStringLiteral("NIF"), QStringLiteral("B12345674")},
                                   {QStringLiteral("EtiquetaIVA"), QStringLiteral("IVA")},
                                   {QStringLiteral("RRSIF"), QStringLiteral("VERI*FACTU")},
                                   {QStringLiteral("VeriFactuActivo"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))}};
        m_register = std::make_unique<TQVeriFactu>(QStringLiteral("QV"), QStringLiteral("Quorvel Cloud"), QStringLiteral("2026.1"),
                                                   nullptr, &m_registerConfig, m_dir.path(), *m_db);
        // Checked here because services() copies this value; with an inactive register the tests
        // of the printed QR would fail later and less clearly.
        QVERIFY(m_register->VeriFactuActivado());
        // The certificate is given both as a path and as bytes, with the password that opens it.
        m_config = {{QStringLiteral("VeriFactuActivo"), QDate(2026, 1, 1)},
                    {QStringLiteral("FirmaCertificado"), m_certificates.pkcs12()},
                    {QStringLiteral("FirmaCertificadoBlob"), qv::test::readAll(m_certificates.pkcs12())},
                    {QStringLiteral("FirmaCertificadoPassword"), QString::fromUtf8(qv::test::TestCertificates::password)},
                    {QStringLiteral("FirmaRazon"), QStringLiteral("Factura")},
                    {QStringLiteral("EmailAsunto"), QStringLiteral("Su factura")}};
        // Two invoices that differ only in their key, so any difference between the printed draft
        // and the issued one comes from the key. The amounts agree: 3 x 340.10 = 1020.30, 21% of
        // that is 214.26, and together they make 1234.56.
        for (const QString &key : {kKey, QStringLiteral("Borrador0007")}) {
            m_db->execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Fecha, Nombre, NIF, BaseImponible1, IVA1, TotalIVA1, "
                                         "TOTAL) VALUES (:id, :f, 'Cliente Ejemplo, S.A.', 'A11111111', 1020.30, 21, 214.26, 1234.56)"),
                          {{QStringLiteral("id"), key}, {QStringLiteral("f"), QDateTime(QDate(2026, 3, 14), QTime(0, 0))}});
            m_db->execSQL(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, ID_PRODUCTOS, Descripcion, Cantidad, Precio, IVA, "
                                         "Importe) VALUES (:id, 'TORN-8', 'Tornillo de 8 mm', 3, 340.10, 21, 1020.30)"),
                          {{QStringLiteral("id"), key}});
        }
        // A purchase with a header and no lines of its own; it feeds the template that must come
        // out unsigned.
        m_db->execSQL(QStringLiteral("INSERT INTO GASTOS (ID_GASTOS, Fecha, Nombre, TOTAL) VALUES ('G26-0001', :f, "
                                     "'Almacenes Proveedor, S.L.', 99.5)"),
                      {{QStringLiteral("f"), QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
        m_purchase = std::make_unique<qv::data::Query>(m_db.get());
        m_purchase->setSQL(QStringLiteral("SELECT * FROM GASTOS"));
        m_purchase->open();
        m_purchaseLines = std::make_unique<qv::data::Query>(m_db.get());
        m_purchaseLines->setSQL(QStringLiteral("SELECT * FROM GASTOS_DATOS"));
        m_purchaseLines->open();
        // Opened after the UPDATE above, so the row it reads already carries the company's name
        // and NIF.
        m_configRow = std::make_unique<qv::data::Query>(m_db.get());
        m_configRow->setSQL(QStringLiteral("SELECT * FROM CONFIGURACION"));
        m_configRow->open();
        // The header and line queries are only prepared here; they stay closed until openInvoice
        // gives them a key.
        m_header = std::make_unique<qv::data::Query>(m_db.get());
        m_header->setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :id"));
        m_lines = std::make_unique<qv::data::Query>(m_db.get());
        m_lines->setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS WHERE ID_INGRESOS = :id"));
    }

    void shippedTemplatesAreSeeded()
    {
        ReportStore store(m_db.get());
        for (const char *name : {"1.fr3", "2.fr3", "3.fr3", "5.fr3", "5.txt", "6.fr3", "7.fr3", "8.fr3", "9.fr3", "10.fr3",
                                 "11.fr3", "16.fr3"}) {
            // The row is tested before its content is read, as a template may be absent. The name
            // is the failure message, so the report says which one is missing or empty.
            const auto row = store.read(QString::fromLatin1(name));
            QVERIFY2(row && !row->content.isEmpty(), name);
        }
    }

    void salesInvoiceExportsWithTheRegisterQr()
    {
        openInvoice(kKey);
        const QString pdf = m_dir.filePath(QStringLiteral("factura.pdf"));
        const auto w = window();
        // With true as the second argument the report goes straight to the given path and no
        // dialog is scripted; the tests that pass false open the window instead. The folder in
        // front of the template name is accepted: other tests pass just "2.fr3".
        QCOMPARE(w->qFRPreview(QStringLiteral("INFORMES/2.fr3"), true, pdf, QStringLiteral("PDF"), true, dataSets(), false),
                 TFormPreview::Outcome::Done);
        const QString out = pdfText(pdf);
        // Amounts are looked for as printed, in Spanish format: the 1020.30 stored in the database
        // must appear as "1.020,30".
        for (const char *expected : {"FACTURA", "F26-000042", "Cliente Ejemplo, S.A.", "Ferretería Núñez, S.L.",
                                     "Tornillo de 8 mm", "1.020,30", "214,26", "1.234,56", "QR tributario:", "VERI*FACTU"})
            QVERIFY2(out.contains(QString::fromUtf8(expected)), expected);
        // The spaces are the padding of pdfinfo's own columns, so this text matches a document of
        // exactly one page.
        QVERIFY(text(runTool(QStringLiteral("pdfinfo"), {pdf}).output).contains(QStringLiteral("Pages:           1")));
        QCOMPARE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
        // Uses the date and total that initTestCase inserted, so the code read from the rendered
        // page is compared with the register's own answer for the same invoice.
        const QString expectedQr = m_register->ObtenerQR(kKey, QDateTime(QDate(2026, 3, 14), QTime(0, 0)), 1234.56, false);
        // Makes sure the expected address is not empty, as an empty one would equal the result for
        // a page without any code.
        QVERIFY(expectedQr.contains(QStringLiteral("numserie=F26-000042")));
        QCOMPARE(qrOnFirstPage(pdf), expectedQr);
    }

    void draftCarriesTheWatermarkAndNoQr()
    {
        openInvoice(QStringLiteral("Borrador0007"));
        const QString pdf = m_dir.filePath(QStringLiteral("borrador.pdf"));
        QCOMPARE(window()->qFRPreview(QStringLiteral("2.fr3"), true, pdf, QStringLiteral("PDF"), false, dataSets(), false),
                 TFormPreview::Outcome::Done);
        // The watermark's letters may be split by spaces or line breaks in the extracted text, so
        // all white space is removed before looking for the word.
        QVERIFY(text(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).output)
                    .remove(QRegularExpression(QStringLiteral("\\s")))
                    .contains(QStringLiteral("BORRADOR")));
        // The register is active and the data are those of the issued invoice; the draft's key
        // alone must keep the register's mention and the QR away.
        QVERIFY(!pdfText(pdf).contains(QStringLiteral("VERI*FACTU")));
        QCOMPARE(qrOnFirstPage(pdf), QString());
    }

    void missingTemplateWritesNothing()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("nada.pdf"));
        // Kept in a variable because lastError() is read after the preview has returned.
        const auto w = window();
        QCOMPARE(w->qFRPreview(QStringLiteral("99.fr3"), true, pdf, QStringLiteral("PDF"), false, dataSets(), false),
                 TFormPreview::Outcome::NoTemplate);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(w->lastError().contains(QStringLiteral("99.fr3")));
    }

    // Sales and corrective invoices must come out with a valid signature and a purchase invoice
    // with none, although the same certificate is configured for all three.
    void exportSignsSalesInvoicesOnly_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("signedPdf");
        QTest::newRow("sales invoice") << "2.fr3" << true;
        QTest::newRow("corrective invoice") << "3.fr3" << true;
        QTest::newRow("purchase invoice") << "1.fr3" << false;
    }
    void exportSignsSalesInvoicesOnly()
    {
        QFETCH(QString, report);
        QFETCH(bool, signedPdf);
        openInvoice(kKey);
        const QString pdf = m_dir.filePath(QStringLiteral("export-") + report + QStringLiteral(".pdf"));
        qv::test::ScriptedDialogs dialogs;
        // The callback stands in for the user at the open window. Triggering the export there
        // brings up the file dialog, which takes the answer queued below; returning 0 then closes
        // the preview.
        dialogs.answerExec([](QDialog *d) {
            static_cast<TFormPreview *>(d)->findChild<QAction *>(QStringLiteral("ActionExportar"))->trigger();
            return 0;
        });
        dialogs.answerFile(pdf);
        // The purchase template gets its sets in the same order, configuration, header and lines,
        // but from the GASTOS tables.
        const QList<qv::data::DataSet *> sets = signedPdf ? dataSets()
                                                          : QList<qv::data::DataSet *>{m_configRow.get(), m_purchase.get(),
                                                                                       m_purchaseLines.get()};
        QCOMPARE(window()->qFRPreview(report, false, QString(), QString(), true, sets, false), TFormPreview::Outcome::Done);
        // No answer left over means that the file dialog really opened. When something else came
        // up instead, the joined texts of asked() show it in the next check's message.
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY2(QFile::exists(pdf), qPrintable(dialogs.asked().join(u'\n')));
        // Each entry names its pattern once: "PDF (*.pdf)".
        const QStringList entries = dialogs.filters().value(0).split(QStringLiteral(";;"));
        // value(0) gives an empty string when no dialog recorded a filter, so this comparison
        // fails instead of reading past the list.
        QCOMPARE(entries.value(0), QStringLiteral("PDF (*.pdf)"));
        for (const QString &entry : entries)
            QCOMPARE(entry.count(u'('), 1);
        const auto sig = runTool(QStringLiteral("pdfsig"), {pdf});
        if (signedPdf) {
            QVERIFY2(sig.output.contains("Signature Validation: Signature is Valid."), sig.output.constData());
        } else {
            // A missing signature proves little on its own, so the next line also checks that the
            // right document was written.
            QVERIFY(!sig.output.contains("Signature #1"));
            QVERIFY(pdfText(pdf).contains(QStringLiteral("FACTURA DE COMPRA")));
        }
    }

    // format counts from one in the order of exportFilter(). The rows fix how the typed name
    // changes: a foreign extension is kept and the chosen one added ("informe.docx" gives
    // "informe.docx.pdf"), ".xls" becomes ".xlsx", Word writes ".rtf", and an extension that
    // already fits stays as typed, capitals included.
    void exportWritesTheChosenType_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("docx typed, PDF chosen") << "informe.docx" << 1 << "informe.docx.pdf" << QByteArray("%PDF");
        QTest::newRow("png typed, PDF chosen") << "informe.png" << 1 << "informe.png.pdf" << QByteArray("%PDF");
        // An .xlsx file is a ZIP archive and starts with that format's signature.
        QTest::newRow("no extension, XLS chosen") << "informe" << 6 << "informe.xlsx" << QByteArray("PK\x03\x04");
        QTest::newRow("xls typed, XLS chosen") << "hoja.xls" << 6 << "hoja.xlsx" << QByteArray("PK\x03\x04");
        QTest::newRow("pdf typed, Word chosen") << "carta.pdf" << 11 << "carta.pdf.rtf" << QByteArray("{\\rtf");
        QTest::newRow("PDF typed, PDF chosen") << "FACTURA.PDF" << 1 << "FACTURA.PDF" << QByteArray("%PDF");
        QTest::newRow("no extension, SVG chosen") << "dibujo" << 10 << "dibujo.svg" << QByteArray("<?xml");
    }
    // The file type chosen in the save dialog decides what is written; the name follows it.
    void exportWritesTheChosenType()
    {
        QFETCH(QString, typed);
        QFETCH(int, format);
        QFETCH(QString, written);
        QFETCH(QByteArray, start);
        openInvoice(kKey);
        QTemporaryDir folder;
        // The filter is a flat list of caption and pattern pairs, so format n has its caption at
        // 2(n-1) and its pattern right after it: format 6 uses entries 10 and 11.
        const QStringList parts = TFormPreview::exportFilter().split(u'|');
        // The dialog's entry names its pattern once, as the window writes it.
        const QString caption = QString(parts.at(2 * (format - 1))).remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        // The caption has lost any pattern in brackets at its end, so adding the pattern here
        // leaves it exactly once. The text must equal the dialog's entry for the scripted choice
        // to find it.
        const QString entry = caption + QStringLiteral(" (") + parts.at(2 * (format - 1) + 1) + u')';
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *d) {
            static_cast<TFormPreview *>(d)->findChild<QAction *>(QStringLiteral("ActionExportar"))->trigger();
            return 0;
        });
        dialogs.answerSave(folder.filePath(typed), entry);
        QCOMPARE(window()->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false),
                 TFormPreview::Outcome::Done);
        QVERIFY2(dialogs.pending() == 0, qPrintable(dialogs.asked().join(u'\n')));
        // Compares the whole folder, so a second file left under the typed name would fail as
        // well.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        // The dialog starts from the bare invoice number; the extension comes later from the
        // chosen type.
        QCOMPARE(QFileInfo(dialogs.startedAt().value(0)).fileName(), kKey);
        // The first bytes show that the content, and not just the name, is of the chosen type.
        QVERIFY(qv::test::readAll(folder.filePath(written)).startsWith(start));
    }

    // caption is the text in the drop-down and preset the type the save dialog must open with.
    // Word and RTF both write informe.rtf, so only the preset tells these two rows apart.
    void exportDropDownGoesStraightToItsType_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("reader"); // reads the file back as text; empty: its first bytes are checked
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("PDF") << "PDF..." << "PDF (*.pdf)" << "informe.pdf" << "pdftotext" << QByteArray("F26-000042");
        QTest::newRow("JPEG") << "JPG..." << "JPEG (*.jpg)" << "informe.jpg" << "" << QByteArray("\xff\xd8\xff");
        QTest::newRow("spreadsheet") << "Excel..." << "XLS (*.xls)" << "informe.xlsx" << "" << QByteArray("PK\x03\x04");
        QTest::newRow("HTML 5") << "HTML 5" << "HTML 5 (*.html)" << "informe.html" << "" << QByteArray("<!DOCTYPE html>");
        QTest::newRow("word processor") << "Word" << "Word (*.doc)" << "informe.rtf" << "unrtf" << QByteArray("F26-000042");
        QTest::newRow("RTF") << "RTF..." << "RTF (*.rtf)" << "informe.rtf" << "unrtf" << QByteArray("F26-000042");
    }
    // Each entry of the "Exportar" drop-down opens the save dialog with its own type chosen.
    void exportDropDownGoesStraightToItsType()
    {
        QFETCH(QString, caption);
        QFETCH(QString, preset);
        QFETCH(QString, written);
        QFETCH(QString, reader);
        QFETCH(QByteArray, expected);
        openInvoice(kKey);
        QTemporaryDir folder;
        qv::test::ScriptedDialogs dialogs;
        QStringList captions;
        dialogs.answerExec([&captions, &caption](QDialog *d) {
            // The drop-down hangs from the same action that other tests trigger directly to
            // export.
            auto *menu = d->findChild<QAction *>(QStringLiteral("ActionExportar"))->menu();
            QAction *chosen = nullptr;
            // The loop collects the captions of the whole menu and only remembers the match; it is
            // triggered afterwards, so the list is complete before the export begins. If nothing
            // matches, the queued file answer stays pending and the check on pending() fails.
            for (QAction *entry : menu->actions()) {
                captions << entry->text();
                if (entry->text() == caption)
                    chosen = entry;
            }
            if (chosen)
                chosen->trigger();
            return 0;
        });
        dialogs.answerFile(folder.filePath(QStringLiteral("informe")));
        QCOMPARE(window()->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false),
                 TFormPreview::Outcome::Done);
        // The empty string stands for the one action without text, just before the advanced
        // export; the order of the menu is part of what is checked.
        QCOMPARE(captions, QStringList({QStringLiteral("PDF..."), QStringLiteral("JPG..."), QStringLiteral("BMP..."),
                                        QStringLiteral("HTML..."), QStringLiteral("CSV..."), QStringLiteral("Excel..."),
                                        QStringLiteral("TXT..."), QStringLiteral("XML..."), QStringLiteral("HTML 5"),
                                        QStringLiteral("SVG"), QStringLiteral("Word"), QStringLiteral("RTF..."), QString(),
                                        QStringLiteral("Exportar avanzado...")}));
        QVERIFY2(dialogs.pending() == 0, qPrintable(dialogs.asked().join(u'\n')));
        // A single element also shows that exactly one file dialog was opened.
        QCOMPARE(dialogs.presetFilters(), QStringList{preset});
        // RTF is offered only by its own entry.
        QCOMPARE(dialogs.filters().value(0).contains(QStringLiteral("RTF (*.rtf)")), caption == QStringLiteral("RTF..."));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        const QString file = folder.filePath(written);
        // Formats without a text reader are checked by their first bytes. The two readers need
        // different arguments to write to standard output: unrtf takes --text before the file,
        // pdftotext a "-" after it.
        if (reader.isEmpty())
            QVERIFY(qv::test::readAll(file).startsWith(expected));
        else
            QVERIFY(runTool(reader, reader == QStringLiteral("unrtf") ? QStringList{QStringLiteral("--text"), file}
                                                                      : QStringList{file, QStringLiteral("-")})
                        .output.contains(expected));
    }

    void advancedExportOffersEveryFormatAndPresetsNone()
    {
        openInvoice(kKey);
        QTemporaryDir folder;
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *d) {
            d->findChild<QAction *>(QStringLiteral("ActionExportarAvanzado"))->trigger();
            return 0;
        });
        // The RTF entry is picked on purpose: the plain export entries leave it out of their
        // filter, so this choice is possible only if the advanced export offers it.
        dialogs.answerSave(folder.filePath(QStringLiteral("avanzado")), QStringLiteral("RTF (*.rtf)"));
        QCOMPARE(window()->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false),
                 TFormPreview::Outcome::Done);
        QVERIFY2(dialogs.pending() == 0, qPrintable(dialogs.asked().join(u'\n')));
        QCOMPARE(dialogs.filters().value(0).split(QStringLiteral(";;")).size(), 12);
        // One dialog, opened with no type chosen beforehand.
        QCOMPARE(dialogs.presetFilters(), QStringList{QString()});
        QVERIFY(runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), folder.filePath(QStringLiteral("avanzado.rtf"))})
                    .output.contains("F26-000042"));
    }

    void failedSignatureIsReportedAndNothingIsMailed()
    {
        openInvoice(kKey);
        // A program folder without libqPDF.so: the report can still be exported, and the failure
        // comes at the signing step.
        QTemporaryDir emptyProgramFolder;
        const QString pdf = m_dir.filePath(QStringLiteral("enviar"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *d) {
            static_cast<TFormPreview *>(d)->ActionSendExecute();
            return 0;
        });
        dialogs.answerFile(pdf);
        // Answers the message that reports the failure; the check on pending() proves that it was
        // shown.
        dialogs.answerMessage(QMessageBox::Ok);
        m_mails = 0;
        QCOMPARE(window(emptyProgramFolder.path())->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true,
                                                               dataSets(), false),
                 TFormPreview::Outcome::Done);
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(m_mails, 0);
        // The unsigned PDF stays on disk after the failure, under the typed name plus ".pdf". What
        // must not happen is the mail.
        QVERIFY(QFile::exists(pdf + QStringLiteral(".pdf")));
        QVERIFY(dialogs.asked().join(u'\n').contains(QStringLiteral("libqPDF.so")));
    }

    void sendMailsTheSignedPdf()
    {
        openInvoice(kKey);
        // A name already ending in the right extension, in capitals, must be kept: pdfsig opens
        // this exact path below.
        const QString pdf = m_dir.filePath(QStringLiteral("ENVIO.PDF"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *d) {
            static_cast<TFormPreview *>(d)->ActionSendExecute();
            return 0;
        });
        dialogs.answerFile(pdf);
        m_mails = 0;
        window()->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false);
        // The sendEmail service was called once; the signature is then checked on the file saved
        // at the typed path.
        QCOMPARE(m_mails, 1);
        // Sending offers PDF alone, unlike the export dialog.
        QCOMPARE(dialogs.filters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        // The dialog suggests the invoice's number.
        QCOMPARE(QFileInfo(dialogs.startedAt().value(0)).fileName(), kKey + QStringLiteral(".pdf"));
        QVERIFY(runTool(QStringLiteral("pdfsig"), {pdf}).output.contains("Signature is Valid."));
    }

    void pagesMoveAndTextIsFound()
    {
        const QString key = QStringLiteral("F26-000100");
        m_db->execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Fecha, Nombre, TOTAL) VALUES (:id, :f, 'Cliente Largo', 1)"),
                      {{QStringLiteral("id"), key}, {QStringLiteral("f"), QDateTime(QDate(2026, 3, 14), QTime(0, 0))}});
        // 150 lines make the report at least three pages long. The 140th is the only one with
        // "Bisagra dorada", which puts the text to search for near the end.
        for (int i = 1; i <= 150; ++i)
            m_db->execSQL(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Descripcion, Cantidad, Precio, Importe) "
                                         "VALUES (:id, :d, 1, 1, 1)"),
                          {{QStringLiteral("id"), key},
                           {QStringLiteral("d"), i == 140 ? QStringLiteral("Bisagra dorada") : QStringLiteral("Artículo %1").arg(i)}});
        openInvoice(key);
        qv::test::ScriptedDialogs dialogs;
        // Returns at once without touching the window; the test works on it afterwards, through
        // show().
        dialogs.answerExec([](QDialog *) { return 0; });
        const auto w = window();
        QCOMPARE(w->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false),
                 TFormPreview::Outcome::Done);
        w->show();
        const int count = int(w->preparedReport().pages.size());
        QVERIFY(count >= 3);
        auto *status = w->findChild<QLabel *>(QStringLiteral("LabelPagina"));
        // Pages count from zero in the window and from one on the label: at(1) wants currentPage()
        // to be 1 and the text "Página 2 de" with the total. Testing both catches a label that
        // lags behind.
        const auto at = [&](int page) {
            return w->currentPage() == page && status->text() == QStringLiteral("Página %1 de %2").arg(page + 1).arg(count);
        };
        QVERIFY(at(0));
        const auto press = [&](const char *name) { w->findChild<QAction *>(QLatin1String(name))->trigger(); };
        press("ActionSiguiente");
        QVERIFY(at(1));
        press("ActionUltima");
        QVERIFY(at(count - 1));
        // Moving past the last page must change nothing, and the same goes for going back from the
        // first one below.
        press("ActionSiguiente");
        QVERIFY(at(count - 1));
        press("ActionAnterior");
        QVERIFY(at(count - 2));
        press("ActionPrimera");
        QVERIFY(at(0));
        press("ActionAnterior");
        QVERIFY(at(0));
        // The first show maximises the window; a wheel notch moves four notches' worth.
        QVERIFY(w->isMaximized());
        auto *pagesView = w->findChild<QScrollArea *>(QStringLiteral("frxPreview1"));
        const int before = pagesView->verticalScrollBar()->value();
        // One notch down: an angle delta of -120 and no pixel delta, so only the angle can decide
        // the distance. 480 is 4 x 120.
        QWheelEvent notch(QPointF(10, 10), pagesView->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pagesView->viewport(), &notch);
        QCOMPARE(pagesView->verticalScrollBar()->value(), before + 480);
        // Puts the view back, so that the following steps start from the top of the first page.
        pagesView->verticalScrollBar()->setValue(before);
        press("ActionPrimera");
        // Scrolling by hand moves the counter with it.
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("frxPreview1"));
        // The page labels are named from one, "page1", "page2" and so on. Five pixels below the
        // top of page2 is enough for it to become the current page.
        scroll->verticalScrollBar()->setValue(w->findChild<QLabel *>(QStringLiteral("page2"))->y() + 5);
        QVERIFY(at(1));

        // The page is looked up in the prepared report and not written as a constant, since it
        // depends on how many lines fit on a page. The loop stops after the first page that holds
        // the text.
        int expected = -1;
        for (int p = 0; p < count && expected < 0; ++p)
            for (const auto &item : w->preparedReport().pages.at(p).items)
                if (item.text == u"Bisagra dorada")
                    expected = p;
        // The text has to lie beyond the second page, where the view now stands, or finding it
        // would not prove that the search moved.
        QVERIFY(expected > 1);
        // Written in capitals while the report has "Bisagra": the search ignores case.
        dialogs.answerInput(QStringLiteral("BISAGRA"));
        press("ActionBuscar");
        QVERIFY(at(expected));
        // The page found is also scrolled to the top of the view, not merely counted as current.
        QCOMPARE(scroll->verticalScrollBar()->value(),
                 w->findChild<QLabel *>(QStringLiteral("page%1").arg(expected + 1))->y());
        // Found again from the next page on: the only page that holds it, after going round.
        dialogs.answerInput(QStringLiteral("bisagra"));
        press("ActionBuscar");
        QVERIFY(at(expected));
        // The search goes on after the page in view. The lines behind the hinge run from 141 to
        // 150 and none contains "Artículo 3", so it has to go round to the first page.
        dialogs.answerInput(QStringLiteral("Artículo 3"));
        press("ActionBuscar");
        QVERIFY(at(0));
        // A text found nowhere brings up a message that names it and leaves the view on its page.
        dialogs.answerInput(QStringLiteral("tuerca"));
        dialogs.answerMessage(QMessageBox::Ok);
        press("ActionBuscar");
        QVERIFY(at(0));
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY(dialogs.asked().last().contains(QStringLiteral("tuerca")));

        w->resize(700, 600);
        // Lets the resize reach the layout before the viewport is measured.
        QTest::qWait(50);
        // Read anew at each call, because a change of zoom changes the picture's size.
        const auto page1 = [&] { return w->findChild<QLabel *>(QStringLiteral("page1"))->pixmap().size(); };
        const QSize view = scroll->viewport()->size();
        press("ActionZoomWidth");
        // The page must fit the width and fill it to within 60 pixels: in a viewport 680 wide it
        // may measure from 621 to 680.
        QVERIFY(page1().width() <= view.width() && page1().width() > view.width() - 60);
        QVERIFY(page1().height() > view.height());
        press("ActionZoomFit");
        // The same tolerance for the height, as fitting the whole page is limited here by its
        // height.
        QVERIFY(page1().height() <= view.height() && page1().height() > view.height() - 60);
        press("ActionZoom100");
        QCOMPARE(w->zoom(), 1.0);
        // An issued invoice goes only while the configuration unlocks issued invoices.
        m_db->execSQL(QStringLiteral("UPDATE CONFIGURACION SET PagadoBloquea = :no"), {{QStringLiteral("no"), false}});
        // The lines go before the invoice they belong to, and later tests find only the fixture's
        // own invoices.
        m_db->execSQL(QStringLiteral("DELETE FROM INGRESOS_DATOS WHERE ID_INGRESOS = :id"), {{QStringLiteral("id"), key}});
        m_db->execSQL(QStringLiteral("DELETE FROM INGRESOS WHERE ID_INGRESOS = :id"), {{QStringLiteral("id"), key}});
        m_db->execSQL(QStringLiteral("UPDATE CONFIGURACION SET PagadoBloquea = NULL"));
    }

    void editingOneWindowLeavesTheOtherRowAlone()
    {
        openInvoice(kKey);
        ReportStore store(m_db.get());
        // Both templates are read before any window opens, to be compared byte by byte at the end.
        const QByteArray invoice = store.read(QStringLiteral("2.fr3"))->content;
        const QByteArray corrective = store.read(QStringLiteral("3.fr3"))->content;
        // A model is a row of its own named after its template: "2.Moderno.fr3" belongs to 2.fr3
        // and appears in the tree as "Moderno".
        store.insert(QStringLiteral("2.Moderno.fr3"), QStringLiteral("Español"), invoice);
        QByteArray edited = invoice;
        edited.replace(">FACTURA<", ">PROFORMA<");
        // replace() does nothing when the text is absent, and the test would then save an
        // unchanged model and prove nothing.
        QVERIFY(edited != invoice);
        qv::test::ScriptedDialogs dialogs;
        // Declared outside the callback so that the second window outlives it and its report can
        // be read at the end.
        std::unique_ptr<TFormPreview> second;
        // The first window is open on the corrective invoice while a second one edits an invoice model and saves it.
        dialogs.answerExec([&](QDialog *) {
            // The answers are used from the outside in: the first window's exec runs this
            // callback, the second window's exec takes the next answer, and the editor it opens
            // takes the third. Changing their order would hand a dialog to the wrong cast.
            second = window();
            second->qFRPreview(QStringLiteral("2.fr3"), false, QString(), QString(), true, dataSets(), false);
            return 0;
        });
        dialogs.answerExec([](QDialog *d) {
            designModel(d, QStringLiteral("Moderno"));
            return 0;
        });
        dialogs.answerExec([&](QDialog *d) {
            // Replaces the editor's text; returning Accepted is what makes the window save it.
            static_cast<TemplateEditor *>(d)->setSource(QString::fromUtf8(edited));
            return int(QDialog::Accepted);
        });
        const auto first = window();
        first->qFRPreview(QStringLiteral("3.fr3"), false, QString(), QString(), true, dataSets(), false);
        QCOMPARE(dialogs.pending(), 0);
        // Only the edited model may change. The template it came from, the corrective one and the
        // data held by the first window must be as before, while the second window already shows
        // the new text.
        QCOMPARE(store.read(QStringLiteral("2.Moderno.fr3"))->content, edited);
        QCOMPARE(store.read(QStringLiteral("2.fr3"))->content, invoice);
        QCOMPARE(store.read(QStringLiteral("3.fr3"))->content, corrective);
        QCOMPARE(first->templateData(), corrective);
        QVERIFY(second->preparedReport().plainText().contains(QStringLiteral("PROFORMA")));
        store.remove(QStringLiteral("2.Moderno.fr3"));
    }

    void editorWithoutChangesWritesNothing()
    {
        ReportStore store(m_db.get());
        const auto before = store.read(QStringLiteral("16.fr3"));
        store.insert(QStringLiteral("16.Simple.fr3"), QStringLiteral("Español"), before->content);
        // A tripwire: any UPDATE on INFORMES leaves a row named "escrito". Comparing contents
        // alone would miss a save that writes the same bytes again.
        m_db->execSQL(QStringLiteral("CREATE TRIGGER informes_escrito AFTER UPDATE ON INFORMES BEGIN "
                                     "INSERT INTO INFORMES (Nombre) VALUES ('escrito'); END"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *d) {
            designModel(d, QStringLiteral("Simple"));
            return 0;
        });
        // Accepts the editor without touching its text, the case in which no write may follow.
        dialogs.answerExec([](QDialog *) { return int(QDialog::Accepted); });
        // Without data sets the receipts template lays out its empty frame.
        window()->qFRPreview(QStringLiteral("16.fr3"), false, QString(), QString(), true, {}, false);
        // Dropped before the checks, so a failing one cannot leave the trigger behind for other
        // tests.
        m_db->execSQL(QStringLiteral("DROP TRIGGER informes_escrito"));
        QVERIFY2(dialogs.pending() == 0, qPrintable(dialogs.asked().join(u'\n')));
        QVERIFY(!store.read(QStringLiteral("escrito")));
        QCOMPARE(store.read(QStringLiteral("16.Simple.fr3"))->content, before->content);
        store.remove(QStringLiteral("16.Simple.fr3"));
    }

    void xmlSignedInPlaceOrLeftAlone()
    {
        const QString xml = m_dir.filePath(QStringLiteral("factura.xml"));
        const QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Factura><Total>1234.56</Total></Factura>";
        QVERIFY(qv::test::writeAll(xml, original));
        const QByteArray certificate = qv::test::readAll(m_certificates.pkcs12());
        const QString password = QString::fromUtf8(qv::test::TestCertificates::password);
        QTemporaryDir noLibraries;
        // Source and target are the same path, so the original is at stake whenever signing fails.
        // The empty folder has no library to load; the error must name it.
        const SignResult missing = SigningLibraries(noLibraries.path()).signXml(xml, xml, certificate, password);
        QVERIFY(!missing);
        QVERIFY(missing.error.contains(QStringLiteral("libqXades.so")));
        QCOMPARE(qv::test::readAll(xml), original);
        // Here the library is found but the password does not open the certificate; the file must
        // again be untouched.
        const SignResult wrong = SigningLibraries(QStringLiteral(PROGRAMDIR)).signXml(xml, xml, certificate, QStringLiteral("otra"));
        QVERIFY(!wrong);
        QCOMPARE(qv::test::readAll(xml), original);
        const SignResult ok = SigningLibraries(QStringLiteral(PROGRAMDIR)).signXml(xml, xml, certificate, password);
        QVERIFY2(ok, qPrintable(ok.error));
        const QByteArray signedXml = qv::test::readAll(xml);
        // The signature is added to the document and its former content is still there.
        QVERIFY(signedXml.contains("SignatureValue"));
        QVERIFY(signedXml.contains("<Total>1234.56</Total>"));
        // After two failures and one success no working file may remain. QDir::Hidden is needed
        // because names beginning with a dot are not listed without it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".firma-*")}, QDir::Hidden | QDir::Files), QStringList());
    }

    // expected is "qr@" plus the left edge of the code, "BORRADOR" for the watermark, or empty for
    // nothing stamped. A qrLeft of 0 or below keeps the computed place, 150, where the 30 wide
    // code ends at 180.
    void registerBlockRules_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QDate>("activeSince");
        QTest::addColumn<double>("qrLeft");
        QTest::addColumn<QString>("expected");
        const QDate date(2026, 3, 14);
        QTest::newRow("issued, register active") << "2.fr3" << kKey << "" << QDate(2026, 1, 1) << 0.0 << "qr@150";
        // The register starts on 15 March, a day after the invoice, so nothing is stamped; the
        // next row differs only in its state, and that brings the code back.
        QTest::newRow("dated before the register, no state") << "2.fr3" << kKey << "" << date.addDays(1) << 0.0 << "";
        QTest::newRow("dated before, state from the agency") << "2.fr3" << kKey << "Correcto" << date.addDays(1) << 0.0 << "qr@150";
        QTest::newRow("configured left") << "3.Moderno.fr3" << kKey << "" << QDate(2026, 1, 1) << 12.5 << "qr@12.5";
        QTest::newRow("negative left keeps the computed place") << "2.fr3" << kKey << "" << QDate(2026, 1, 1) << -3.0 << "qr@150";
        // A state and an active register would both call for the code, yet the draft gets only its
        // watermark.
        QTest::newRow("draft") << "2.fr3" << "Borrador0007" << "Correcto" << QDate(2026, 1, 1) << 0.0 << "BORRADOR";
        QTest::newRow("purchase invoice") << "1.fr3" << kKey << "Correcto" << QDate(2026, 1, 1) << 0.0 << "";
    }
    void registerBlockRules()
    {
        QFETCH(QString, report);
        QFETCH(QString, key);
        QFETCH(QString, state);
        QFETCH(QDate, activeSince);
        QFETCH(double, qrLeft);
        QFETCH(QString, expected);
        // An empty state is stored as NULL and not as an empty string. The update touches all the
        // invoices, so it works for whichever key the row uses.
        m_db->execSQL(QStringLiteral("UPDATE INGRESOS SET Estado = :estado"),
                      {{QStringLiteral("estado"), state.isEmpty() ? QVariant() : QVariant(state)}});
        openInvoice(key);
        // Reset as soon as the header has read its row: the open query keeps the state for this
        // test, and an early return from a failed check cannot leave it in the table.
        m_db->execSQL(QStringLiteral("UPDATE INGRESOS SET Estado = NULL"));
        // The template holds one page with margins and no objects, so whatever is found on it
        // later was put there by stampDocument.
        qv::report::ReportTemplate t;
        t.pages << qv::report::ReportPage{};
        t.pages[0].leftMargin = 15;
        t.pages[0].rightMargin = 15;
        // The address callback returns the key and amount it was given, which lets the check below
        // see that the right values were passed: "F26-000042|1234.56".
        RegisterBlockContext context{report, m_header.get(), true, activeSince, qrLeft,
                                     [](const QString &k, const QDateTime &, double amount) -> QString {
                                         return k + QStringLiteral("|") + QString::number(amount, 'f', 2);
                                     }};
        stampDocument(t, context);
        // Stays empty when nothing was stamped, which is what the rows with an empty expectation
        // want.
        QString found;
        for (const auto &o : t.pages[0].objects) {
            if (o.kind == qv::report::ObjectKind::Qr) {
                // Compared with kKey and not with key, because the rows that expect a code all use
                // the issued invoice.
                QCOMPARE(o.text, kKey + QStringLiteral("|1234.56"));
                QCOMPARE(o.rect.size(), QSizeF(30, 30));
                found = QStringLiteral("qr@") + QString::number(o.rect.left());
            } else if (o.text == u"BORRADOR") {
                found = o.text;
            }
        }
        QCOMPARE(found, expected);
    }
};

QTEST_MAIN(tst_FormPreview)
#include "tst_formpreview.moc"
