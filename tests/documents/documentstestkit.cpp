/*
 * Helpers for tests of document lists and editors: they insert documents straight into the
 * database, drive an editor through its list form, and turn printing into PDF files. PrintToPdf
 * redirects the printer while it exists, and its files can then be read with pdfText and pdfPages,
 * which call the Poppler command-line tools.
 */
#include "documentstestkit.h"

#include "documents/tformfacturacion.h"
#include "documents/tqdbformlistfacturacion.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "reports/tformpreview.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace qv::test {

// Writes a header and its lines by SQL, without the editor, so TOTAL stays 0 until something
// computes it. Table names cannot be bound as parameters, hence the identifier check before they
// enter the text. For GASTOS the party column is ID_PROVEEDORES and the lines go to GASTOS_DATOS.
void addDocument(FormsFixture &f, const QString &table, const QString &key, const QList<LineSpec> &lines,
                 const QDate &fecha)
{
    const QString t = qv::data::Dialect::checkedIdentifier(table);
    const QString party = table == QLatin1String("GASTOS") ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES");
    f.exec(QStringLiteral("INSERT INTO %1 (ID_%1, Fecha, %2, Nombre, NIF, Pais, TOTAL) "
                          "VALUES (:k, :f, '0001', 'Cliente Nacional SA', 'A12345674', 'España', 0)")
               .arg(t, party),
           {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(fecha, QTime(0, 0))}});
    for (const LineSpec &line : lines)
        f.exec(QStringLiteral("INSERT INTO %1_DATOS (ID_%1, Posicion, Descripcion, Cantidad, Precio, IVA) "
                              "VALUES (:k, :p, 'línea', :c, :pr, :iva)")
                   .arg(t),
               {{QStringLiteral("k"), key}, {QStringLiteral("p"), line.posicion}, {QStringLiteral("c"), line.cantidad},
                {QStringLiteral("pr"), line.precio}, {QStringLiteral("iva"), line.iva}});
}

// Values come in the order of the line table's own key, not of Posicion; a NULL reads as 0.
QList<double> lineValues(FormsFixture &f, const QString &table, const QString &key, const QString &column)
{
    const QString t = qv::data::Dialect::checkedIdentifier(table);
    qv::data::Query q(&f.db());
    q.setSQL(QStringLiteral("SELECT %2 FROM %1_DATOS WHERE ID_%1 = :k ORDER BY ID_%1_DATOS")
                 .arg(t, qv::data::Dialect::checkedIdentifier(column)));
    q.setParam(QStringLiteral("k"), key);
    q.open();
    QList<double> values;
    for (q.first(); !q.eof(); q.next())
        values << q.value(column).toDouble();
    return values;
}

// The cast is unchecked, so the list's edit form must already exist and be a TFormFacturacion.
TFormFacturacion &editorOf(TQDBFormListFacturacion &list)
{
    return *static_cast<TFormFacturacion *>(list.pFormEdit);
}

// Returns null when the key cannot be focused or the editor's window does not appear, so callers
// must test the result.
TFormFacturacion *openEditor(TQDBFormListFacturacion &list, const QString &key)
{
    list.show();
    if (!focusKey(list, key))
        return nullptr;
    list.DataSetEdit1->trigger();
    TFormFacturacion &editor = editorOf(list);
    return QTest::qWaitForWindowExposed(&editor) ? &editor : nullptr;
}

void discardEdit(TQDBFormListFacturacion &list)
{
    ScriptedDialogs dialogs;
    // The answer has to be queued before the cancel, which raises the question while it runs.
    dialogs.answerMessage(QMessageBox::No);
    pressCancelar(list);
}

PrintToPdf::PrintToPdf(FormsFixture &f, const QString &folder)
    : m_fixture(f)
    , m_folder(folder)
{
    f.dm().renderReports = true;
    // The hook is static and captures this, so one PrintToPdf at a time may exist and the
    // destructor must clear it. The number rises per printer set up.
    qv::reports::TFormPreview::setPrinterSetup([this](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(m_folder).filePath(QStringLiteral("impreso-%1.pdf").arg(++m_count)));
    });
}

PrintToPdf::~PrintToPdf()
{
    qv::reports::TFormPreview::setPrinterSetup({});
    m_fixture.dm().renderReports = false;
}

// Numbers without a file are skipped: with three printers set up and the second file missing,
// files 1 and 3 are returned in that order.
QStringList PrintToPdf::files() const
{
    QStringList printed;
    for (int n = 1; n <= m_count; ++n)
        if (const QString file = QDir(m_folder).filePath(QStringLiteral("impreso-%1.pdf").arg(n)); QFile::exists(file))
            printed << file;
    return printed;
}

namespace {
// An empty string stands for a tool that did not start, ran over 60 seconds or ended with an error
// code.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}
} // namespace

QString pdfText(const QString &pdf)
{
    // The final "-" sends the text to standard output, where toolOutput collects it.
    return toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Reads the count from a line such as "Pages:   3", which gives 3. MultilineOption lets ^ match at
// each line start; -1 means the tool failed or printed no such line.
int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(toolOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace qv::test
