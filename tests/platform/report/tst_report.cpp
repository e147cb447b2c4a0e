/*
 * Drives the report code from template XML to finished output and checks each stage. A template is
 * loaded into a Report, data sets are bound under the names the template uses, and prepare() lays
 * the pages out as a PreparedReport. The checks then read that result as plain text, look at its
 * laid items, or pass it to exportReport and let an outside program read the file back through
 * runTool. Smaller checks call the template parser, the expression evaluator and the font mapping
 * directly. Exported files go to one temporary folder, so tests that share it must not depend on a
 * file name another test also writes.
 */
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportexpression.h"
#include "platform/report/reportstyle.h"
#include "reporttestdata.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace qv::report;
using namespace Qt::StringLiterals;
using qv::test::runTool;

// Qt Test runs the private slots in the order they are declared, on one object. A slot with a
// partner of the same name ending in _data runs once per row of that partner, and QFETCH reads the
// row's columns by name and type.
class tst_Report : public QObject
{
    Q_OBJECT

private:
    // Takes the data by non-const reference because the tables are bound by address and must stay
    // alive while prepare() reads them. A ReportError from loading or laying out passes straight
    // through to the caller; expressionsAndTheirErrors relies on that.
    PreparedReport prepareInvoice(qv::test::InvoiceData &data, const QByteArray &xml = qv::test::invoiceTemplate())
    {
        Report report;
        report.loadFromData(xml);
        report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.header);
        report.bindDataSet(QStringLiteral("frxDBDataset2"), &data.detail);
        return report.prepare();
    }

    // The shipped sales-invoice template over `data`, as the program binds it.
    PreparedReport prepareSalesInvoice(qv::test::SalesInvoiceData &data)
    {
        // SHIPPED_REPORTS_DIR has to be a string literal set by the build, since it is joined to
        // the file name at compile time.
        QFile file(QStringLiteral(SHIPPED_REPORTS_DIR "/2.fr3"));
        // A template that cannot be opened gives a default-constructed result instead of an
        // exception, so the caller notices it through its own checks, such as the page count in
        // exportsKeepEachCellInItsColumn.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        Report report;
        report.loadFromData(file.readAll());
        // The binding names mean other tables here than in prepareInvoice: the configuration takes
        // number 1, which moves the header to 2 and the lines to 3. Swapping them would make
        // fields resolve against the wrong table.
        report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.config);
        report.bindDataSet(QStringLiteral("frxDBDataset2"), &data.header);
        report.bindDataSet(QStringLiteral("frxDBDataset3"), &data.lines);
        return report.prepare();
    }

    // Created with the test object and removed with its contents when that object is destroyed.
    // Since it is shared between slots and data rows, file names are kept apart by prefix, number
    // or subfolder where it matters.
    QTemporaryDir m_dir;

private slots:
    // Checks that writing and reading a template are inverse, by comparing XML text. The blank
    // template comes from toXml() itself, so its first output can be compared directly; the
    // hand-written invoice is compared only after one pass through the writer, as its own spacing
    // or attribute order may differ.
    void templateSurvivesSaveAndLoad()
    {
        const QByteArray first = ReportTemplate::blank().toXml();
        QString error;
        const auto loaded = ReportTemplate::fromXml(first, &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->toXml(), first);
        const auto invoice = ReportTemplate::fromXml(qv::test::invoiceTemplate(), &error);
        QVERIFY2(invoice, qPrintable(error));
        const auto again = ReportTemplate::fromXml(invoice->toXml(), &error);
        QVERIFY(again);
        QCOMPARE(again->toXml(), invoice->toXml());
        // Equal XML alone would also result if the first load dropped a band, because both later
        // outputs would lack it. The band count and the data set of the fourth band tie the result
        // to the original template.
        QCOMPARE(again->pages.first().bands.size(), 6);
        QCOMPARE(again->pages.first().bands.at(3).dataSet, QStringLiteral("frxDBDataset2"));
    }

    // Each row fails at a different depth: no XML at all, a wrong root element, a report without
    // pages, XML that ends inside open elements, a band kind the reader does not know, and a page
    // without printable width.
    void malformedTemplateIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("not xml") << QByteArray("PK\x03\x04garbage");
        QTest::newRow("other root") << QByteArray("<html><body/></html>");
        QTest::newRow("no pages") << QByteArray("<report version=\"1\"/>");
        QTest::newRow("cut off") << QByteArray("<report><page><band kind=\"title\" height=\"5\"><memo>");
        QTest::newRow("unknown band") << QByteArray("<report><page><band kind=\"side\"/></page></report>");
        // The margins use up the page: 20 - 10 - 10 leaves a width of 0.
        QTest::newRow("no room") << QByteArray("<report><page width=\"20\" left=\"10\" right=\"10\"/></report>");
    }
    // Runs the same input through both entry points, which report failure differently: fromXml
    // returns an empty result and fills the error text, while loadFromData throws ReportError.
    void malformedTemplateIsRefused()
    {
        QFETCH(QByteArray, xml);
        QString error;
        QVERIFY(!ReportTemplate::fromXml(xml, &error));
        QVERIFY(!error.isEmpty());
        Report report;
        QVERIFY_THROWS_EXCEPTION(ReportError, report.loadFromData(xml));
    }

    // Lays out enough lines to fill several pages, then checks order, repeated headings, page
    // numbers, the total and the bottom margin on the one result.
    void invoiceFlowsOverPagesWithHeadingsAndTotal()
    {
        qv::test::InvoiceData data(120);
        const PreparedReport prepared = prepareInvoice(data);
        QVERIFY(prepared.pages.size() >= 3);
        const QString text = prepared.plainText();
        // every line once, in order, and the heading repeated on every page
        int pos = 0;
        for (int i = 1; i <= 120; ++i) {
            // The search starts at the previous hit, so a line printed out of order is not found
            // and gives -1. The tab after the number keeps "número 1" from matching "número 12".
            // Only the first line may sit at position 0, where the search itself begins.
            const int at = text.indexOf(QStringLiteral("Artículo número %1\t").arg(i), pos);
            QVERIFY2(at > pos || (i == 1 && at >= 0), qPrintable(QString::number(i)));
            pos = at;
        }
        // plainText() covers a whole PreparedReport, so each page is put alone into a copy to get
        // its own text.
        for (int p = 0; p < prepared.pages.size(); ++p) {
            PreparedReport one = prepared;
            one.pages = {prepared.pages.at(p)};
            const QString page = one.plainText();
            // Compares two booleans: the heading must appear exactly on the pages that hold lines.
            // A last page with nothing but the total may therefore go without it.
            QCOMPARE(page.contains(QStringLiteral("Descripción\tCantidad\tPrecio\tImporte")),
                     page.contains(QStringLiteral("Artículo número")));
        }
        QCOMPARE(text.count(QStringLiteral("FACTURA F2026-000123")), 1);
        // The page count is known only after the whole layout, yet it has to appear on page 1 too,
        // so both the first and the last page number are looked up with it.
        const QString pages = QString::number(prepared.pages.size());
        QVERIFY(text.contains(QStringLiteral("Página 1 de ") + pages));
        QVERIFY(text.contains(QStringLiteral("Página ") + pages + QStringLiteral(" de ") + pages));
        // 2 × (10 + i/4) summed over 120 lines
        QCOMPARE(data.total, 2 * (10 * 120 + 0.25 * 120 * 121 / 2));
        QVERIFY(text.contains(QStringLiteral("TOTAL\t6.030,00")));
        QVERIFY(text.contains(QStringLiteral("Fecha: 14/03/2026")));
        // nothing printed below the page footer's top
        for (const LaidPage &page : prepared.pages)
            for (const LaidItem &item : page.items)
                QVERIFY(item.rect.bottom() <= 297 - 10 + 1e-6);
    }

    // A text too long for its box must make the band taller and push the next line down, not run
    // over it.
    void stretchedMemoGrowsItsBand()
    {
        qv::test::InvoiceData data(2);
        data.detail.first();
        data.detail.edit();
        // 80 repetitions of 8 characters make 640 characters, far more than one printed line
        // holds.
        data.detail.setValue(QStringLiteral("Descripcion"), QString(QStringLiteral("palabra ")).repeated(80));
        data.detail.post();
        const PreparedReport prepared = prepareInvoice(data);
        // Holds pointers into the items of `prepared`, which stay valid because that object is
        // const and outlives the list.
        QList<const LaidItem *> lines;
        for (const LaidItem &item : prepared.pages.first().items)
            if (item.text.startsWith(QStringLiteral("palabra")) || item.text == QStringLiteral("Artículo número 2"))
                lines << &item;
        // Exactly two items means that the long text stayed in one piece and the following line is
        // on the same page.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0)->rect.height() > 12);
        // The small tolerance allows for rounding in the added-up positions; bands that touch are
        // fine, bands that overlap are not.
        QVERIFY(lines.at(1)->rect.top() >= lines.at(0)->rect.bottom() - 1e-6);
    }

    // Covers a working expression, a field that does not exist and a syntax error. The templates
    // are altered as XML bytes, so quotes inside an expression are written as &quot;.
    void expressionsAndTheirErrors()
    {
        qv::test::InvoiceData data(3);
        QByteArray xml = qv::test::invoiceTemplate();
        // The second expression has a closing bracket inside a string literal, which must not end
        // the expression. Three lines total 2 * (10.25 + 10.5 + 10.75) = 63, so the output is
        // "Doble: 126 a]".
        xml.replace("Cliente: [frxDBDataset1.Nombre]",
                    "Doble: [frxDBDataset1.FieldByName(&quot;Total&quot;).Value * 2] [&quot;a&quot; + &quot;]&quot;]");
        const QString text = prepareInvoice(data, xml).plainText();
        QVERIFY2(text.contains(QStringLiteral("Doble: 126 a]")), qPrintable(text));

        QByteArray wrong = qv::test::invoiceTemplate();
        wrong.replace("[frxDBDataset1.Nombre]", "[frxDBDataset1.NoExiste]");
        // Written as try and catch because the message is checked as well: it has to name the
        // unknown field so that a template's writer can find it. QFAIL leaves the function, so it
        // is reached only when no exception was thrown.
        try {
            prepareInvoice(data, wrong);
            QFAIL("an unknown field laid out");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(QStringLiteral("NoExiste")));
        }
        QByteArray broken = qv::test::invoiceTemplate();
        // The helper both loads and prepares, so this passes whichever of the two steps rejects
        // the syntax.
        broken.replace("[frxDBDataset1.Nombre]", "[frxDBDataset1.Nombre +* ]");
        QVERIFY_THROWS_EXCEPTION(ReportError, prepareInvoice(data, broken));
    }

    // The expected texts use a dot between thousands and a comma before the decimals. The rows
    // move through the sizes where grouping changes, then through rounding, then through values
    // that are not plain doubles.
    void amountsInSpanishForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hundreds") << QVariant(999.5) << "n2" << "999,50";
        QTest::newRow("thousands") << QVariant(1234.5) << "n2" << "1.234,50";
        QTest::newRow("millions") << QVariant(1234567.5) << "n2" << "1.234.567,50";
        QTest::newRow("tens of millions") << QVariant(12345678.5) << "n2" << "12.345.678,50";
        QTest::newRow("negative millions") << QVariant(-1234567.5) << "n2" << "-1.234.567,50";
        QTest::newRow("thousands of millions") << QVariant(1234567890.5) << "n2" << "1.234.567.890,50";
        QTest::newRow("VAT base of a large invoice") << QVariant(3006573.17) << "n2" << "3.006.573,17";
        // The double nearest to 2.675 lies slightly below it, so rounding the binary value would
        // give 2,67. The expected 2,68 requires rounding the decimal number as written.
        QTest::newRow("half a cent up") << QVariant(2.675) << "n2" << "2,68";
        // Halves go away from zero on the negative side too: -1.005 becomes -1,01, not -1,00.
        QTest::newRow("half a cent away from zero") << QVariant(-1.005) << "n2" << "-1,01";
        // -0.004 rounds to zero, and the minus sign must go with the digits that were dropped.
        QTest::newRow("rounds to zero without sign") << QVariant(-0.004) << "n2" << "0,00";
        QTest::newRow("integer") << QVariant(qlonglong(1000000)) << "n2" << "1.000.000,00";
        QTest::newRow("decimal text") << QVariant(QStringLiteral("1234567.125")) << "n2" << "1.234.567,13";
        // Rounding halves to the even digit would give 1.234 here; the expected 1.235 shows that
        // halves go up.
        QTest::newRow("no decimals") << QVariant(1234.5) << "n0" << "1.235";
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "n2" << "abc";
        // Nineteen digits before the decimal point are more than a double can hold, so a number
        // given as text must be formatted without passing through one. The half cent still rounds
        // up to ,01.
        QTest::newRow("nineteen digits") << QVariant(QStringLiteral("1234567890123456789.005")) << "n2"
                                         << "1.234.567.890.123.456.789,01";
        // Twenty digits, a value above the signed 64-bit range. The text comes back as it was,
        // without grouping or decimals, rather than as a wrong number.
        QTest::newRow("beyond any amount") << QVariant(QStringLiteral("12345678901234567890")) << "n2"
                                           << "12345678901234567890";
    }
    void amountsInSpanishForm()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(ExpressionEvaluator::display(value, format), expected);
    }

    void sumsAreExact()
    {
        // 2.675 + 0.34 in binary is 3.0149999...: the printed total must still be 3,02.
        qv::test::InvoiceData data(2);
        data.detail.first();
        // Puts one amount on each of the two lines; post() ends the edit before next() moves on.
        // The cursor finishes beyond the first line, and SUM must still count both.
        for (const double amount : {2.675, 0.34}) {
            data.detail.edit();
            data.detail.setValue(QStringLiteral("Importe"), amount);
            data.detail.post();
            data.detail.next();
        }
        data.header.first();
        // Uses the evaluator alone, with no template or layout. The exact sum 3.015 rounds to
        // 3,02, whereas 3.0149999 would print 3,01.
        ExpressionEvaluator eval({{QStringLiteral("frxDBDataset2"), &data.detail}});
        QCOMPARE(eval.expand(QStringLiteral("[SUM(frxDBDataset2.Importe)]"), QStringLiteral("n2")), QStringLiteral("3,02"));
    }

    // An expression can reach a table by its binding name or by the table's own name, and a name
    // with nothing behind it gives an empty value instead of an error.
    void scriptsSeeDataSetsByTheirBinding()
    {
        // The program's data sets have names of their own ("QueryConfiguracion"); templates use the binding.
        qv::test::SalesInvoiceData data(1);
        // Only the configuration is bound, so frxDBDataset2 in the last check has no table. Its
        // AsFloat reads as 0, which makes the condition false and prints "no".
        ExpressionEvaluator eval({{QStringLiteral("frxDBDataset1"), &data.config}});
        QCOMPARE(eval.expand(QStringLiteral("[frxDBDataset1.FieldByName(\"EtiquetaIRPF\").AsString]"), QString()),
                 QStringLiteral("IRPF"));
        QCOMPARE(eval.expand(QStringLiteral("[QueryConfiguracion.FieldByName(\"EtiquetaNIF\").AsString]"), QString()),
                 QStringLiteral("NIF"));
        // A binding left unbound reads empty, in scripts as in plain fields.
        QCOMPARE(eval.expand(QStringLiteral("[frxDBDataset2.FieldByName(\"TotalIRPF\").AsFloat != 0 ? \"sí\" : \"no\"]"), QString()),
                 QStringLiteral("no"));
    }

    // Each reader is the first half of a Python program. It must leave a list called `rows`,
    // holding one list of cells per printed row, for the check that the test appends.
    void exportsKeepEachCellInItsColumn_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reader");
        // Each reader prints, per invoice line, its code, discount, VAT rate and amount as read from
        // the columns the heading names; then the sum of the amount column.
        QTest::newRow("spreadsheet") << int(ExportFormat::Spreadsheet) << "f.xlsx"
                                     << "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                        "rows=[['' if c.value is None else c.value for c in r] for r in ws.iter_rows()]";
        // The utf-8-sig codec drops the byte-order mark at the start, which would otherwise stick
        // to the first cell.
        QTest::newRow("csv") << int(ExportFormat::Csv) << "f.csv"
                             << "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig'),delimiter=';'))";
        QTest::newRow("rtf") << int(ExportFormat::Rtf) << "f.rtf"
                             // unrtf's page: a "<br>" ends each paragraph, a line break each tab-separated cell
                             << "import subprocess,sys,re,html\n"
                                "out=subprocess.run(['unrtf','--html',sys.argv[1]],capture_output=True,check=True).stdout.decode('latin-1')\n"
                                "body=out[out.index('<body'):]\n"
                                "rows=[[html.unescape(re.sub('<[^>]*>','',c)).replace('\\xa0',' ').strip() for c in r.strip('\\n').split('\\n')]"
                                " for r in body.split('<br>')]";
    }
    // Checks that empty cells keep their place. Hidden zero discounts and absent descriptions
    // leave gaps in the lines, and an exporter that skipped them would move the later values under
    // the wrong heading.
    void exportsKeepEachCellInItsColumn()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(QString, reader);
        qv::test::SalesInvoiceData data(60);
        const PreparedReport prepared = prepareSalesInvoice(data);
        // With at least two pages, the columns must also agree between pages, not just within one.
        QVERIFY(prepared.pages.size() >= 2);
        const QString path = exportReport(prepared, ExportFormat(format), m_dir.filePath(name));
        // num() turns "1.234,50" into 1234.5, passes real numbers through and reads a blank as 0.
        // Column positions come from the heading row; if no such row exists, the script ends with
        // an error and the exit code check shows its message. The second number printed is how
        // many different row lengths occur.
        const QString check = reader + QStringLiteral(
            "\nnum=lambda v: float(v) if isinstance(v,(int,float)) else (float(v.replace('.','').replace(',','.')) if v.strip() else 0.0)\n"
            "head=[r for r in rows if 'Dto. %' in [str(c).strip() for c in r]][0]\n"
            "h=[str(c).strip() for c in head]\n"
            "d,i,a=h.index('Dto. %'),h.index('IVA %'),h.index('Importe')\n"
            "lines=[r for r in rows if str(r[0]).startswith('L') and len(r)>a]\n"
            "print(len(lines), len(set(len(r) for r in lines)))\n"
            "print(sorted(set((num(r[d]), num(r[i])) for r in lines)))\n"
            "print('%.2f' % sum(num(r[a]) for r in lines))");
        const auto r = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), check, path});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        double lines = 0;
        // Walks the table only after the export is done, so moving its cursor cannot affect the
        // layout.
        for (data.lines.first(); !data.lines.eof(); data.lines.next())
            lines += data.lines.value(QStringLiteral("Importe")).toDouble();
        // 60 lines of one common length, and just two pairs of discount and VAT: 0 and 21 for even
        // lines, 5 and 21 for odd ones. One shifted cell would add a pair or break the sum.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("60 1\n[(0.0, 21.0), (5.0, 21.0)]\n%1\n").arg(QString::number(lines, 'f', 2)));
    }

    // Each row lists texts that must appear and texts that must not. "0003" is the bare payment
    // code, which should not reach the customer whether or not the method has a name.
    void invoiceTemplatePrintsWhatTheCustomerNeeds_data()
    {
        QTest::addColumn<double>("withholding");
        QTest::addColumn<QString>("paymentName");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no withholding") << 0.0 << "Transferencia bancaria"
                                        << QStringList{u"Forma de pago: Transferencia bancaria"_s}
                                        << QStringList{u"Retención"_s, u"0003"_s};
        QTest::newRow("withholding") << 15.0 << "Transferencia bancaria"
                                     << QStringList{u"Retención IRPF (15 %)\t-45,00"_s} << QStringList{};
        // A method the invoice names but its table lacks prints nothing rather than its bare code.
        QTest::newRow("unknown payment method") << 0.0 << ""
                                                << QStringList{} << QStringList{u"Forma de pago"_s, u"0003"_s};
    }
    void invoiceTemplatePrintsWhatTheCustomerNeeds()
    {
        QFETCH(double, withholding);
        QFETCH(QString, paymentName);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        qv::test::SalesInvoiceData data(2);
        // The header is changed before prepareSalesInvoice, since the layout reads the values at
        // that point.
        data.header.edit();
        data.header.setValue(QStringLiteral("IRPF"), withholding);
        data.header.setValue(QStringLiteral("TotalIRPF"), withholding ? -45.0 : 0.0);
        // An empty name is stored as a null value, not as empty text, to stand for a payment
        // method that was not found.
        data.header.setValue(QStringLiteral("FormaPago"), paymentName.isEmpty() ? QVariant() : QVariant(paymentName));
        data.header.post();
        const QString text = prepareSalesInvoice(data).plainText();
        for (const QString &expected : shown)
            QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
        for (const QString &unexpected : absent)
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));
    }

    // Gives one PDF to three separate tools: pdfinfo for page count and size, pdftotext for the
    // text, and qpdf for the file structure.
    void pdfReadsBackInReferenceTools()
    {
        qv::test::InvoiceData data(120);
        const PreparedReport prepared = prepareInvoice(data);
        const QString pdf = m_dir.filePath(QStringLiteral("factura.pdf"));
        QCOMPARE(exportReport(prepared, ExportFormat::Pdf, pdf), pdf);
        const auto info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QCOMPARE(info.exitCode, 0);
        QVERIFY2(info.out.contains(QByteArray(QByteArray("Pages:           ") + QByteArray::number(prepared.pages.size()))),
                 info.out.constData());
        QVERIFY(info.out.contains("A4"));
        // The final "-" sends the text to standard output, where runTool collects it. Finding
        // "Ferretería Núñez" shows that the embedded fonts map back to the right accented letters.
        const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QCOMPARE(text.exitCode, 0);
        const QString out = QString::fromUtf8(text.out);
        QVERIFY(out.contains(QStringLiteral("Ferretería Núñez, S.L.")));
        QVERIFY(out.contains(QStringLiteral("FACTURA F2026-000123")));
        QVERIFY(out.contains(QStringLiteral("Artículo número 120")));
        QVERIFY(out.contains(QStringLiteral("6.030,00")));
        // qpdf returns a non-zero code for warnings as well as for errors, so this demands a file
        // without either.
        QCOMPARE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
    }

    // Prints a one-line invoice, turns the page into an image and decodes the symbol from its
    // pixels, which tests size and sharpness along with the content.
    void qrCodeDecodesToItsTextExactly()
    {
        qv::test::InvoiceData data(1);
        const QString pdf = m_dir.filePath(QStringLiteral("qr.pdf"));
        exportReport(prepareInvoice(data), ExportFormat::Pdf, pdf);
        // No extension here: pdftoppm adds ".png" itself, and -singlefile keeps it from adding a
        // page number, so the decoder's input is qr.png.
        const QString png = m_dir.filePath(QStringLiteral("qr"));
        QCOMPARE(runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), pdf, png})
                     .exitCode,
                 0);
        const auto decoded = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")});
        QCOMPARE(decoded.exitCode, 0);
        // --raw leaves out the symbol type before the text, and trimmed() removes the line end
        // that the tool prints after it.
        QCOMPARE(QString::fromUtf8(decoded.out).trimmed(), data.header.value(QStringLiteral("Url")).toString());
    }

    // `asked` is the name given to exportReport and `written` the name it must return: .xls
    // becomes .xlsx and .doc becomes .rtf. `script` is Python source for the Python rows; for
    // other programs it is an argument list separated by "|".
    void exportsOpenInTheirReaders_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        const QString py = QStringLiteral("/usr/bin/python3");
        QTest::newRow("csv") << int(ExportFormat::Csv) << "f.csv" << "f.csv" << py
                             << "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig'),delimiter=';'))\n"
                                "print([r for r in rows if r and r[0]=='TOTAL'][0][1]); print(len([r for r in rows if r and r[0].startswith('Art')]))"
                             << "6.030,00\n120\n";
        // The expected 6030 has no grouping or decimals because the cell must hold a number; a
        // text cell would print 6.030,00. The last line requires page breaks to be kept in the
        // sheet.
        QTest::newRow("xls as xlsx") << int(ExportFormat::Spreadsheet) << "f.xls" << "f.xlsx" << py
                                     << "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                        "rows=[[c.value for c in r] for r in ws.iter_rows()]\n"
                                        "print([r for r in rows if r[0]=='TOTAL'][0][1]); print(sum(1 for r in rows if str(r[0]).startswith('Art')))\n"
                                        "print(len(ws.row_breaks.brk)>0)"
                                     << "6030\n120\nTrue\n";
        QTest::newRow("word as rtf") << int(ExportFormat::Word) << "f.doc" << "f.rtf" << QStringLiteral("unrtf")
                                     << "--text" << "Ferretería Núñez, S.L.";
        QTest::newRow("rtf") << int(ExportFormat::Rtf) << "f.rtf" << "f.rtf" << QStringLiteral("unrtf") << "--text"
                             << "6.030,00";
        // Split at "|", this gives xmllint the option and its query, which takes the second cell
        // of the row that has a TOTAL cell.
        QTest::newRow("xml") << int(ExportFormat::Xml) << "f.xml" << "f.xml" << QStringLiteral("xmllint")
                             << "--xpath|string(//row[cell='TOTAL']/cell[2])" << "6.030,00";
        // The four pages stand one below another in a single picture: A4 is 210 mm or 794 pixels
        // wide at 96 dpi, and 4 * 297 / 210 is 5.66.
        QTest::newRow("svg") << int(ExportFormat::Svg) << "f.svg" << "f.svg" << py
                             << "import subprocess,sys\nsubprocess.run(['rsvg-convert','-o',sys.argv[1]+'.png',sys.argv[1]],check=True)\n"
                                "from PIL import Image\nw,h=Image.open(sys.argv[1]+'.png').size\nprint(w,round(h/w,2))"
                             << "794 5.66\n";
        // An image holds one page, so further pages go to files of their own. The first keeps the
        // given name, and the fourth must exist as f_4.jpg.
        QTest::newRow("jpeg") << int(ExportFormat::Jpeg) << "f.jpg" << "f.jpg" << py
                              << "import sys,os\nfrom PIL import Image\nim=Image.open(sys.argv[1]); print(im.format, im.size)\n"
                                 "print(os.path.exists(sys.argv[1][:-4]+'_4.jpg'))"
                              << "JPEG (794, 1123)\nTrue\n";
        QTest::newRow("bmp") << int(ExportFormat::Bmp) << "f.bmp" << "f.bmp" << py
                             << "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]); print(im.format, im.size)"
                             << "BMP (794, 1123)\n";
        QTest::newRow("text") << int(ExportFormat::Text) << "f.txt" << "f.txt" << QStringLiteral("grep")
                              << "-c|^Art" << "120\n";
    }
    void exportsOpenInTheirReaders()
    {
        QFETCH(int, format);
        QFETCH(QString, asked);
        QFETCH(QString, written);
        QFETCH(QString, program);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        qv::test::InvoiceData data(120);
        const PreparedReport prepared = prepareInvoice(data);
        // The SVG proportion and the _4.jpg name in the rows hold only for four pages, so a change
        // in layout is reported here first.
        QCOMPARE(prepared.pages.size(), 4);
        // Each row gets a folder named after its tag; otherwise the two rows that write f.rtf
        // would share one file.
        QDir(m_dir.path()).mkpath(QString::fromLatin1(QTest::currentDataTag()));
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString path = exportReport(prepared, ExportFormat(format), folder + u'/' + asked);
        QCOMPARE(path, folder + u'/' + written);
        QVERIFY(QFile::exists(path));
        // With -c, the path after the source becomes sys.argv[1]. Arguments go to the program as a
        // list, so spaces in the folder names need no quoting.
        const QStringList args = program.endsWith(u"python3") ? QStringList{QStringLiteral("-c"), script, path}
                                                              : script.split(u'|') + QStringList{path};
        const auto r = runTool(program, args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // unrtf writes the document's own code page
        const QString out = program == u"unrtf" ? QString::fromLatin1(r.out) : QString::fromUtf8(r.out);
        // The Python scripts and grep -c print just the answer, so it must match exactly. unrtf
        // and xmllint may print more around it, so there the expected text only has to occur.
        if (program.endsWith(u"python3") || program == u"grep")
            QCOMPARE(out, expected);
        else
            QVERIFY2(out.contains(expected), qPrintable(out));
    }

    // A report cell a spreadsheet would run as a formula opens as text, by the same rule as the
    // grids' CSV; amounts stay numbers.
    void csvFormulaTextOpensAsText_data()
    {
        // A leading "=", "@" or "+" gets an apostrophe in front, even for a phone number. A
        // leading minus is left alone when the whole text is a number, grouped or not, and a minus
        // further in, as in "B-7", does not count.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\";\"y\")" << "'=HYPERLINK(\"http://x\";\"y\")";
        QTest::newRow("at") << "@SUM(1+1)*cmd|' /C calc'!A0" << "'@SUM(1+1)*cmd|' /C calc'!A0";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0" << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("phone") << "+34 600 123 456" << "'+34 600 123 456";
        QTest::newRow("negative number") << "-12,5" << "-12,5";
        QTest::newRow("grouped number") << "-1.234,56" << "-1.234,56";
        QTest::newRow("plain text") << "B-7" << "B-7";
    }
    void csvFormulaTextOpensAsText()
    {
        QFETCH(QString, description);
        QFETCH(QString, cell);
        qv::test::InvoiceData data(1);
        data.detail.edit();
        data.detail.setValue(QStringLiteral("Descripcion"), description);
        data.detail.post();
        data.detail.first();
        const QString path = exportReport(prepareInvoice(data), ExportFormat::Csv, m_dir.filePath(QStringLiteral("formula.csv")));
        // newline='' leaves line ends to the csv module. The invoice line is found by its four
        // cells and its quantity of 2,00, not by the description, which is the value being tested.
        // Its amount is 2 * 10.25, printed as 20,50 without an apostrophe.
        const auto r = runTool(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
                                               "line=[r for r in rows if len(r)==4 and r[1]=='2,00'][0]\nprint(line[0]+'|'+line[3])"),
                                path});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(QString::fromUtf8(r.out), cell + QStringLiteral("|20,50\n"));
    }

    // The report's CSV follows the lists' one convention: a byte-order mark so the encoding is
    // detected, amounts bare, a code made of digits quoted so it stays whole.
    void csvFollowsTheListsConvention()
    {
        qv::test::InvoiceData data(1);
        data.detail.edit();
        data.detail.setValue(QStringLiteral("Descripcion"), QStringLiteral("0003"));
        data.detail.post();
        data.detail.first();
        const QString path = exportReport(prepareInvoice(data), ExportFormat::Csv, m_dir.filePath(QStringLiteral("code.csv")));
        // Reads the raw bytes, because a CSV reader would remove the byte-order mark and the
        // quotes that are being checked.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The line ends in the patterns fix the position: the quoted code must start its row and
        // the unquoted amount must finish it.
        QVERIFY2(bytes.contains("\r\n\"0003\";2,00;") && bytes.contains(";20,50\r\n"), bytes.constData());
    }

    // Both HTML formats run through the same checks, with file extensions that keep their outputs
    // apart.
    void htmlShowsTheTotalInABrowser_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("html") << int(ExportFormat::Html) << "f.htm";
        QTest::newRow("html5") << int(ExportFormat::Html5) << "f.html";
    }
    void htmlShowsTheTotalInABrowser()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        qv::test::InvoiceData data(30);
        const QString path = exportReport(prepareInvoice(data), ExportFormat(format), m_dir.filePath(name));
        // A new, empty profile for each run keeps the browser independent of the user's settings
        // and of an instance already running.
        QTemporaryDir profile;
        // --dump-dom prints the document after the browser has parsed it, so the checks see what
        // was understood, not the bytes written. Starting a browser can be slow, hence twice the
        // usual time limit.
        const auto r = runTool(QStringLiteral("chromium"),
                               {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                                QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                                QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
                                QStringLiteral("--dump-dom"), QUrl::fromLocalFile(path).toString()},
                               120000);
        QCOMPARE(r.exitCode, 0);
        const QString dom = QString::fromUtf8(r.out);
        QVERIFY(dom.contains(QStringLiteral(">TOTAL<")));
        // For 30 lines the total is 2 * (300 + 0.25 * 465) = 832.5. The angle brackets require the
        // amount to be the complete text of its element.
        QVERIFY(dom.contains(QStringLiteral(">832,50<")));
        // Pictures are embedded in the page, so the file can be moved or sent without others
        // beside it.
        QVERIFY(dom.contains(QStringLiteral("data:image/png;base64,")));
        // An equality of two booleans: the style must be there for HTML5 and must be absent for
        // plain HTML.
        QCOMPARE(dom.contains(QStringLiteral("solid red")), format == int(ExportFormat::Html5));
    }

    // The page must look the same on every machine: the office families of templates are drawn
    // with the installed free families of the same metrics, and a family the machine lacks with
    // the installed sans family rather than with whatever the machine would choose.
    void templateFontsUseTheInstalledFamilies_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("drawnWith");
        QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Liberation Sans");
        QTest::newRow("Times New Roman") << QStringLiteral("Times New Roman") << QStringLiteral("Liberation Serif");
        QTest::newRow("Courier New") << QStringLiteral("Courier New") << QStringLiteral("Liberation Mono");
        QTest::newRow("missing family") << QStringLiteral("Tipografía Inexistente") << QStringLiteral("Liberation Sans");
        QTest::newRow("no family") << QString() << QStringLiteral("Liberation Sans");
    }
    void templateFontsUseTheInstalledFamilies()
    {
        QFETCH(QString, family);
        QFETCH(QString, drawnWith);
        // Checked first so that a machine without the fonts gets this hint instead of a puzzling
        // family mismatch below.
        QVERIFY2(QFontDatabase::hasFamily(drawnWith), "the report fonts are missing: run scripts/install-deps");
        ReportObject object;
        object.fontFamily = family;
        object.bold = true;
        // QFontInfo tells which font was really matched, while QFont would just repeat the family
        // requested. The bold check after it shows that the substitute keeps the weight.
        QCOMPARE(QFontInfo(reportFont(object)).family(), drawnWith);
        QVERIFY(QFontInfo(reportFont(object)).bold());
    }

    // A changed total must not pass for the reference, or the comparison would prove nothing.
    void pageMatchesItsReferenceImage_data()
    {
        QTest::addColumn<int>("lines");
        // Extra arguments for pdftoppm, placed before the fixed ones. Both rows leave the list
        // empty.
        QTest::addColumn<QStringList>("rendering");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same invoice") << 30 << QStringList() << true;
        QTest::newRow("one line more") << 31 << QStringList() << false;
    }
    void pageMatchesItsReferenceImage()
    {
        QFETCH(int, lines);
        QFETCH(QStringList, rendering);
        QFETCH(bool, matches);
        qv::test::InvoiceData data(lines);
        // The line count in the name gives each row its own PDF and image.
        const QString pdf = m_dir.filePath(QStringLiteral("referencia-%1.pdf").arg(lines));
        QCOMPARE(exportReport(prepareInvoice(data), ExportFormat::Pdf, pdf), pdf);
        const QString png = pdf + QStringLiteral(".page");
        // Renders only the first page, in grey at 40 dpi, which makes A4 about 331 by 468 pixels.
        // The tool appends ".png" to the given name.
        QCOMPARE(runTool(QStringLiteral("pdftoppm"), rendering + QStringList{QStringLiteral("-r"), QStringLiteral("40"),
                                                                     QStringLiteral("-gray"), QStringLiteral("-png"),
                                                                     QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                                                     QStringLiteral("1"), pdf, png})
                     .exitCode,
                 0);
        const QString reference = QStringLiteral(REPORT_TESTS_DIR "/reference/invoice-page1.png");
        // QV_WRITE_REFERENCE=1 renews the stored image after a deliberate change of the layout.
        if (matches && rendering.isEmpty() && qEnvironmentVariableIntValue("QV_WRITE_REFERENCE")) {
            QFile::remove(reference);
            QVERIFY(QFile::copy(png + QStringLiteral(".png"), reference));
        }
        const auto r = runTool(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral(REPORT_TESTS_DIR "/compare_image.py"), png + QStringLiteral(".png"), reference});
        // Logged before the verdict, so the script's output can be read for passing runs too.
        qInfo() << r.out.trimmed();
        QVERIFY2((r.exitCode == 0) == matches, r.out.constData());
    }

    // Qt Test finds rows by the slot's name plus _data, so this forwards to the other browser test
    // to share its rows.
    void htmlShowsTheTotalInPlaywright_data() { htmlShowsTheTotalInABrowser_data(); }
    void htmlShowsTheTotalInPlaywright()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        const QString modules = QStringLiteral(NODE_MODULES_DIR);
        QVERIFY2(QFile::exists(modules + QStringLiteral("/playwright-core/package.json")),
                 "playwright-core is missing: run scripts/install-deps");
        qv::test::InvoiceData data(30);
        // The "pw-" prefix keeps these files apart from those of htmlShowsTheTotalInABrowser,
        // which use the same folder and names.
        const QString path = exportReport(prepareInvoice(data), ExportFormat(format), m_dir.filePath(QStringLiteral("pw-") + name));
        // The script takes its arguments by position: module folder, page, browser, then the texts
        // to look for.
        const auto r = runTool(QStringLiteral("node"),
                               {QStringLiteral(REPORT_TESTS_DIR "/html_in_browser.js"), modules, path,
                                QStringLiteral("/usr/bin/chromium"), QStringLiteral("TOTAL"), QStringLiteral("832,50"),
                                QStringLiteral("Ferretería Núñez, S.L.")},
                               180000);
        QVERIFY2(r.exitCode == 0, r.out.constData());
        QVERIFY(r.out.contains("\"images\":"));
    }

    // A hook may change the template during prepare(), and the change must show in that run's
    // pages without staying in the report.
    void beginDocAddsObjectsToThisRunOnly()
    {
        qv::test::InvoiceData data(2);
        Report report;
        report.loadFromData(qv::test::invoiceTemplate());
        report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.header);
        report.bindDataSet(QStringLiteral("frxDBDataset2"), &data.detail);
        // Called from prepare() with a template that can be modified. The mark goes into the page
        // header band, so it is laid out with that band.
        report.onBeginDoc = [](ReportTemplate &t) {
            ReportObject mark;
            mark.text = QStringLiteral("BORRADOR");
            mark.rect = QRectF(0, 0, 180, 270);
            mark.rotation = 45;
            t.pages.first().firstBand(BandKind::PageHeader)->objects << mark;
        };
        const PreparedReport prepared = report.prepare();
        bool found = false;
        for (const LaidItem &item : prepared.pages.first().items)
            found = found || item.text == QStringLiteral("BORRADOR");
        QVERIFY(found);
        // The report's own template still has its single page header object, which proves that the
        // hook worked on a copy. A second prepare() would otherwise start with the mark already in
        // place.
        QCOMPARE(report.reportTemplate().pages.first().firstBand(BandKind::PageHeader)->objects.size(), 1);
    }

    // An unbound data set counts as empty: its band prints nothing and SUM gives 0,00. This
    // differs from an unknown field in a bound set, which expressionsAndTheirErrors expects to
    // throw.
    void missingDataSetPrintsNoRows()
    {
        qv::test::InvoiceData data(4);
        Report report;
        report.loadFromData(qv::test::invoiceTemplate());
        report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.header);
        const QString text = report.prepare().plainText();
        QVERIFY(!text.contains(QStringLiteral("Artículo")));
        QVERIFY(text.contains(QStringLiteral("TOTAL\t0,00")));
    }
};

// Supplies main() with the application object that fonts and layout need. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Report)
#include "tst_report.moc"
