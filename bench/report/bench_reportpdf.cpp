// A 1,000-line sales invoice to PDF: the report engine (lay out and write the PDF) against
// headless Chromium printing the same invoice laid out as an HTML table, the route web invoicing
// tools take. Each round runs both, the one going first changing every round; the HTML and the
// data are built before the clock starts. Prints the medians, the median of the per-round
// ratios, the peak memory of each side (the engine in a process of its own) and the time to the
// first page of the preview.
#include "platform/report/report.h"
#include "platform/report/reportexport.h"
#include "reporttestdata.h"
#include "benchstats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <vector>

using qv::bench::median;

namespace {

// Times two ways of turning the same invoice into a PDF and prints how they compare. The report
// path binds datasets to a template, prepares the pages and exports them inside this process,
// while the Chromium path starts a browser that prints an HTML file written beforehand. Main warms
// up both, runs the timed rounds, then measures memory in separate runs, starting itself again
// with a switch that makes it produce one PDF and exit.
constexpr int Lines = 1000;

// Binds the two datasets to the template by name, then prepares the pages. The report object is
// local, so callers use the returned pages after it is gone.
qv::report::PreparedReport prepare(qv::test::InvoiceData &data)
{
    qv::report::Report report;
    report.loadFromData(qv::test::invoiceTemplate());
    report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.header);
    report.bindDataSet(QStringLiteral("frxDBDataset2"), &data.detail);
    return report.prepare();
}

// The shipped sales-invoice template, which evaluates script fields, over the same number of lines.
qv::report::PreparedReport prepareShipped(qv::test::SalesInvoiceData &data, const QByteArray &xml)
{
    qv::report::Report report;
    report.loadFromData(xml);
    report.bindDataSet(QStringLiteral("frxDBDataset1"), &data.config);
    report.bindDataSet(QStringLiteral("frxDBDataset2"), &data.header);
    report.bindDataSet(QStringLiteral("frxDBDataset3"), &data.lines);
    return report.prepare();
}

// Walks the detail records once and leaves the cursor past the last one. Customer and description
// text is escaped, so an ampersand or angle bracket in the data can't break the markup.
QString invoiceHtml(qv::test::InvoiceData &data)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
                                  "@page{size:A4;margin:10mm 15mm}body{font-family:Arial;font-size:10pt}"
                                  "table{width:100%;border-collapse:collapse}thead{display:table-header-group}"
                                  "td.n{text-align:right}</style></head><body>");
    // Passing both strings to one arg call fills the two places in a single pass, so a percent
    // sign and digit in the customer name are not taken for a placeholder.
    html += QStringLiteral("<h1>FACTURA %1</h1><p>Cliente: %2</p><table><thead><tr><th>Descripción</th><th>Cantidad</th>"
                           "<th>Precio</th><th>Importe</th></tr></thead><tbody>")
                .arg(data.header.value(QStringLiteral("ID_INGRESOS")).toString(),
                     data.header.value(QStringLiteral("Nombre")).toString().toHtmlEscaped());
    for (data.detail.first(); !data.detail.eof(); data.detail.next())
        html += QStringLiteral("<tr><td>%1</td><td class=n>%2</td><td class=n>%3</td><td class=n>%4</td></tr>")
                    .arg(data.detail.value(QStringLiteral("Descripcion")).toString().toHtmlEscaped())
                    .arg(data.detail.value(QStringLiteral("Cantidad")).toDouble(), 0, 'f', 2)
                    .arg(data.detail.value(QStringLiteral("Precio")).toDouble(), 0, 'f', 2)
                    .arg(data.detail.value(QStringLiteral("Importe")).toDouble(), 0, 'f', 2);
    html += QStringLiteral("</tbody></table><p>TOTAL %1</p></body></html>").arg(data.total, 0, 'f', 2);
    return html;
}

// The resident memory of a process and its descendants, in kB.
qint64 treeRssKb(qint64 root)
{
    // Two passes are needed because a child may be listed before its parent: the first records
    // each process's parent and memory, the second decides who belongs to the tree.
    QHash<qint64, qint64> parent, rss;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // A process can end between the listing and this open; it is then left out of the sum.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // A line such as VmRSS: 2048 kB loses its label, is trimmed and split at the space,
        // leaving 2048. Processes without that line, such as kernel threads, add nothing.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parent.insert(pid, line.mid(5).trimmed().toLongLong());
            else if (line.startsWith("VmRSS:"))
                rss.insert(pid, line.mid(6).trimmed().split(' ').first().toLongLong());
        }
    }
    qint64 total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        // Climbs from each process through its parents. With root 100, a process 130 whose parent
        // is 120, itself a child of 100, is followed 130, 120, 100 and counted once. The climb
        // gives up at pid 1 or when a parent is unknown, which yields 0.
        for (qint64 p = it.key(); p > 1; p = parent.value(p, 0)) {
            if (p == root) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

// Wall time and highest memory sample of one program run. The peak stays 0 when the program ends
// before the first sample.
struct Run
{
    double ms = 0;
    qint64 peakKb = 0;
};

// Runs a program to its end, sampling the memory of its process tree.
Run runSampled(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForStarted();
    Run run;
    // Each wait that times out after 10 ms returns false and triggers a sample, so a shorter spike
    // may be missed. The sampling happens inside the timed span.
    while (!p.waitForFinished(10))
        run.peakKb = std::max(run.peakKb, treeRssKb(p.processId()));
    run.ms = t.nsecsElapsed() / 1e6;
    // A non-zero exit stops the whole benchmark, so a failed print is never counted as a fast one.
    if (p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAll().constData());
    return run;
}

// Work of the child process that main starts to measure memory; its figure therefore includes the
// test data as well as the report.
int engineOnce(const QString &pdf)
{
    qv::test::InvoiceData data(Lines);
    qv::report::exportReport(prepare(data), qv::report::ExportFormat::Pdf, pdf);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == u"--engine-once")
        return engineOnce(args.at(2));
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 7;
    QTemporaryDir dir;
    qv::test::InvoiceData data(Lines);
    const QString html = dir.filePath(QStringLiteral("factura.html"));
    QFile file(html);
    file.open(QIODevice::WriteOnly);
    file.write(invoiceHtml(data).toUtf8());
    file.close();
    const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
    const QString chromePdf = dir.filePath(QStringLiteral("chromium.pdf"));
    const QStringList chromium = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                                  QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                                  QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                                  QStringLiteral("--no-pdf-header-footer"), QStringLiteral("--print-to-pdf=") + chromePdf,
                                  QStringLiteral("file://") + html};
    auto engine = [&] {
        QElapsedTimer t;
        t.start();
        qv::report::exportReport(prepare(data), qv::report::ExportFormat::Pdf, enginePdf);
        return t.nsecsElapsed() / 1e6;
    };
    QFile shippedFile(QStringLiteral(SHIPPED_REPORTS_DIR "/2.fr3"));
    shippedFile.open(QIODevice::ReadOnly);
    const QByteArray shippedXml = shippedFile.readAll();
    qv::test::SalesInvoiceData sales(Lines);
    const QString shippedPdf = dir.filePath(QStringLiteral("shipped.pdf"));
    auto shipped = [&] {
        QElapsedTimer t;
        t.start();
        qv::report::exportReport(prepareShipped(sales, shippedXml), qv::report::ExportFormat::Pdf, shippedPdf);
        return t.nsecsElapsed() / 1e6;
    };
    engine(); // warm-up: fonts and the PDF writer's first use
    shipped();
    // This untimed run also fills the profile folder, so later runs start from an existing
    // profile.
    runSampled(QStringLiteral("chromium"), chromium);
    std::vector<double> e, c, ratio, s, shippedRatio;
    for (int i = 0; i < rounds; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = engine();
            b = runSampled(QStringLiteral("chromium"), chromium).ms;
        } else {
            b = runSampled(QStringLiteral("chromium"), chromium).ms;
            a = engine();
        }
        e.push_back(a);
        c.push_back(b);
        // Above 1 means the engine was faster: 500 ms against 25 ms gives 20.
        ratio.push_back(b / a);
        s.push_back(shipped());
        shippedRatio.push_back(b / s.back());
    }
    // Memory is taken from a fresh process because this one already holds the datasets and
    // whatever the earlier rounds left behind.
    const Run engineProcess = runSampled(QCoreApplication::applicationFilePath(), {QStringLiteral("--engine-once"), enginePdf});
    const Run chromiumProcess = runSampled(QStringLiteral("chromium"), chromium);
    // The span includes preparing the whole report, not just drawing the first page.
    QElapsedTimer first;
    first.start();
    const qv::report::PreparedReport prepared = prepare(data);
    const QImage page = prepared.pageImage(0, 96);
    const double firstPageMs = first.nsecsElapsed() / 1e6;
    QTextStream out(stdout);
    // Megabytes are cut to whole numbers by integer division, while the memory ratio is worked out
    // from the kilobyte figures.
    out << "1,000-line invoice, " << prepared.pages.size() << " pages, " << rounds << " rounds\n"
        << "engine to PDF:   median " << median(e) << " ms\n"
        << "chromium to PDF: median " << median(c) << " ms\n"
        << "speed-up (median of per-round chromium/engine): " << median(ratio) << "x (target >= 10)\n"
        << "peak memory: engine process " << engineProcess.peakKb / 1024 << " MB, chromium " << chromiumProcess.peakKb / 1024
        << " MB, ratio " << double(engineProcess.peakKb) / chromiumProcess.peakKb << " (target <= 0.33)\n"
        << "shipped template 2.fr3 to PDF: median " << median(s) << " ms, chromium/engine " << median(shippedRatio)
        << "x (target >= 10)\n"
        << "preview, data to first page shown: " << firstPageMs << " ms (" << page.width() << "x" << page.height() << ")\n";
    return 0;
}
