/*
 * Exports a list's grid to CSV and XLSX files and reads them back with Python's csv module and
 * openpyxl, so the files are judged by readers other than the program. Each test fills the table,
 * shows a list, queues the save dialog's answer in ScriptedDialogs and runs the data module's real
 * export. The cases cover which rows and columns are written and how they look, what the export
 * leaves unchanged in the grid, and what remains after a cancel, an error or other statements on
 * the same connection. Every case runs on each backend that the test kit lists.
 */
#include "formstestkit.h"

#include "platform/data/connection.h"
#include "platform/data/pagedtablemodel.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTableView>
#include <QTest>
#include <QTimer>

using qv::test::FormsFixture;
using qv::test::TListaClientes;

namespace {

// Large enough that the grid holds just part of the rows while the export has to write them all.
constexpr int Customers = 1200;

// Customers 100001.. : every other one in Sevilla, discounts 0 to 61,25 in steps of 1,25.
void addCustomers(FormsFixture &f)
{
    // The recursive query makes 1 to :count in one statement. Keys run from 100001 to 101200, all
    // six digits long, so their order as text is also their order as numbers.
    f.exec(QStringLiteral(
               "INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad, Telefono, Descuento) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :count) "
               "SELECT CAST(100000 + i AS VARCHAR(10)), 'Cliente ' || CAST(i AS VARCHAR(10)), "
               "CASE WHEN i % 2 = 0 THEN 'Sevilla' ELSE 'Madrid' END, '600' || CAST(i AS VARCHAR(10)), (i % 50) * 1.25 FROM n"),
           {{QStringLiteral("count"), Customers}});
    // Text a spreadsheet would take for a formula.
    f.exec(QStringLiteral("UPDATE CLIENTES SET Nombre = '=1+2' WHERE ID_CLIENTES = '100002'"));
}

// The file read by Python's csv module: a JSON array of rows.
QJsonArray csvRows(const QString &file)
{
    // Decodes with utf-8-sig, which drops a byte order mark if there is one, and with newline=''
    // so that the csv module sees the line ends itself.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))"),
             file});
    // On a failure Python's own message is shown and the output doesn't parse, so the caller gets
    // an empty array and its row count check fails.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

QStringList texts(const QJsonArray &row)
{
    // The csv module returns each cell as a string, so toString() loses nothing here.
    QStringList out;
    for (const auto &v : row)
        out << v.toString();
    return out;
}

// The captions the grid shows, in its order.
QStringList shownCaptions(const QTableView &view)
{
    QStringList captions;
    const QHeaderView *header = view.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Moved columns keep their logical index, which the model and the hidden flag go by;
        // walking the visual positions gives the order that the user sees.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            captions << view.model()->headerData(logical, Qt::Horizontal).toString();
    }
    return captions;
}

void addBackends()
{
    // One row per backend, for the tests that take no other parameter.
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

} // namespace

class tst_ListExport : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts have decimal commas and day-first dates; a fixed locale makes them
    // independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void searchedAndSortedRowsInTheirOrder_data() { addBackends(); }
    void searchedAndSortedRowsInTheirOrder();
    void gridKeepsWhatItLoaded_data() { addBackends(); }
    void gridKeepsWhatItLoaded();
    void cancelLeavesNoFile_data() { addBackends(); }
    void cancelLeavesNoFile();
    void otherStatementsDuringTheExport_data() { addBackends(); }
    void otherStatementsDuringTheExport();
    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void accountantOpensTheFiles_data() { addBackends(); }
    void accountantOpensTheFiles();
};

// The file must follow the grid as the user arranged it: same rows, same row order, same visible
// columns in the same places.
void tst_ListExport::searchedAndSortedRowsInTheirOrder()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    QTableView *view = list.cxGrid1ServerModeTableView1;
    const int discount = model->columnOf(QStringLiteral("Descuento"));
    const int phone = model->columnOf(QStringLiteral("Telefono"));
    const int name = model->columnOf(QStringLiteral("Nombre"));
    const int key = model->columnOf(QStringLiteral("ID_CLIENTES"));
    // columnOf() gives a negative index for an unknown field, which would make the later checks
    // meaningless.
    QVERIFY(discount >= 0 && phone >= 0 && name >= 0 && key >= 0);
    // The user's grid: the phone hidden, the name moved to the front, the largest discount first,
    // only the customers of Sevilla.
    view->setColumnHidden(phone, true);
    view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(name), 0);
    view->sortByColumn(discount, Qt::DescendingOrder);
    list.cxTextEditSearch->setText(QStringLiteral("Sevilla"));
    // Runs the delayed search at once instead of waiting for the typing delay.
    list.TimerDelayTimer();

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("clientes.csv"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    // The class name in the call runs TDataModuleMain's own ExportGrid even where the fixture's
    // data module overrides it. The same form is used wherever a real file is needed.
    f.dm().TDataModuleMain::ExportGrid(view);
    QCOMPARE(dialogs.asked().size(), 1); // the save dialog, and no message

    const QJsonArray rows = csvRows(file);
    // One caption line and the 600 customers with an even number, those of Sevilla.
    QCOMPARE(rows.size(), 1 + Customers / 2);
    const QStringList captions = texts(rows.at(0).toArray());
    QCOMPARE(captions, shownCaptions(*view));
    QCOMPARE(captions.first(), model->headerData(name, Qt::Horizontal).toString());
    // The header shows captions, not field names.
    QVERIFY(!captions.contains(QStringLiteral("ID_CLIENTES")));
    QVERIFY(!captions.contains(model->headerData(phone, Qt::Horizontal).toString()));
    const int keyAt = captions.indexOf(model->headerData(key, Qt::Horizontal).toString());
    const int discountAt = captions.indexOf(model->headerData(discount, Qt::Horizontal).toString());
    // Greater than zero rather than zero or more: position 0 belongs to the name column that was
    // moved to the front.
    QVERIFY(keyAt > 0 && discountAt > 0);

    // Even customers, by discount from the largest, then by key.
    QList<int> expected;
    for (int i = 2; i <= Customers; i += 2)
        expected << i;
    // The discount is (i % 50) * 1.25, so the remainder sorts just as the discount does. The
    // stable sort keeps equal discounts in key order: 48, 98, 148 and so on, then 46, 96.
    std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return a % 50 > b % 50; });
    for (int r = 0; r < expected.size(); ++r) {
        // Row 0 of the file is the captions, hence the shift by one.
        const QStringList row = texts(rows.at(r + 1).toArray());
        QCOMPARE(row.at(keyAt), QString::number(100000 + expected.at(r)));
    }
    // Cells as the grid shows them: the first row is loaded in the grid.
    const QStringList first = texts(rows.at(1).toArray());
    QCOMPARE(first.at(discountAt), model->index(0, discount).data().toString());
    // The largest remainder among even numbers is 48, and 48 * 1.25 is 60, written without
    // decimals.
    QCOMPARE(first.at(discountAt), QStringLiteral("60"));
    // Customer 46 comes after the 24 customers with remainder 48, so it is row 25 of the file; 46
    // * 1.25 is 57.5.
    const int row46 = int(expected.indexOf(46)) + 1;
    QCOMPARE(texts(rows.at(row46).toArray()).at(discountAt), QStringLiteral("57,5"));
    const int formulaRow = int(expected.indexOf(2)) + 1;
    // The leading apostrophe makes a spreadsheet take the cell as text instead of working out 3.
    // The name is in column 0 after the move.
    QCOMPARE(texts(rows.at(formulaRow).toArray()).at(0), QStringLiteral("'=1+2"));
}

// The export reads its rows apart from the grid's page cache, so exporting a long list doesn't
// fill the grid with all of them.
void tst_ListExport::gridKeepsWhatItLoaded()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // The list counts its rows once its first page shows; the pages it holds are what it read.
    QTRY_COMPARE(model->rowCount(), Customers);
    const int loaded = model->cachedPageCount();
    // With 1200 customers this means fewer than 12 pages held, so there is something left that the
    // export could have loaded by mistake.
    QVERIFY(loaded * 100 < Customers);

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("clientes.xlsx"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    f.dm().TDataModuleMain::ExportGrid(list.cxGrid1ServerModeTableView1);
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(model->cachedPageCount(), loaded);
    // The dialog suggests the list's name.
    QVERIFY(!list.windowTitle().isEmpty());
    // value(0) gives an empty text if no dialog was opened, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(QFileInfo(dialogs.startedAt().value(0)).fileName(), list.windowTitle() + QStringLiteral(".xlsx"));

    QProcess p;
    // Prints the number of rows with the captions, then the first cell of the first and last
    // customer: 1201, 100001 and 101200.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\n"
                            "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                            "rows = list(ws.iter_rows(values_only=True))\n"
                            "print(len(rows), rows[1][0], rows[-1][0])"),
             file});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
             QStringLiteral("%1 100001 %2").arg(Customers + 1).arg(100000 + Customers));
}

// What a spreadsheet set to Spanish shows of a list: the amount with its decimals, the date
// without a time, the code whole; the CSV split at its semicolons.
void tst_ListExport::accountantOpensTheFiles()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // The name holds a semicolon to test the quoting, the total has one decimal to test the
    // padding to two, and the code has leading zeros that a number would lose.
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Nombre, TOTAL, Fecha) "
                          "VALUES ('0003', 'Peña; Hijos', 1623.9, :fecha)"),
           {{QStringLiteral("fecha"), QDateTime(QDate(2024, 3, 15), QTime(0, 0))}});
    qv::test::TListaIngresos list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    QTableView *view = list.cxGrid1ServerModeTableView1;
    const QStringList fields{QStringLiteral("ID_INGRESOS"), QStringLiteral("Nombre"), QStringLiteral("TOTAL"),
                             QStringLiteral("Fecha")};
    // Just these columns, in this order.
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnHidden(c, !fields.contains(model->fieldNames().value(c), Qt::CaseInsensitive));
    // The visual index is looked up anew on each pass because the moves before it have shifted the
    // other columns.
    for (int i = 0; i < fields.size(); ++i)
        view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(model->columnOf(fields.at(i))), i);

    QTemporaryDir out;
    // Each export gets its own scripted dialog, which ends with the call. The path returned is the
    // one the dialog answered.
    const auto exportTo = [&](const QString &name) {
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerFile(out.filePath(name));
        f.dm().TDataModuleMain::ExportGrid(view);
        return out.filePath(name);
    };
    QProcess p;
    // exportTo() is evaluated as an argument, so the workbook is written before Python starts. Row
    // 2 is the first one under the captions.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\n"
                            "row = openpyxl.load_workbook(sys.argv[1]).active[2]\n"
                            "print('|'.join('%s %s %s' % (type(c.value).__name__, c.value, c.number_format) for c in row))"),
             exportTo(QStringLiteral("facturas.xlsx"))});
    QVERIFY(p.waitForFinished(60000));
    // The cells keep their types: the code is text, the total a real number and the date a real
    // date, and the look comes from the number format alone.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
             QStringLiteral("str 0003 General|str Peña; Hijos General|float 1623.9 #,##0.00|datetime 2024-03-15 00:00:00 dd/mm/yyyy"));

    const QString csv = exportTo(QStringLiteral("facturas.csv"));
    const QJsonArray rows = csvRows(csv);
    QCOMPARE(rows.size(), 2);
    // A CSV has no formats, so the amount and the date are written as Spanish text.
    QCOMPARE(texts(rows.at(1).toArray()), (QStringList{QStringLiteral("0003"), QStringLiteral("Peña; Hijos"),
                                                        QStringLiteral("1.623,90"), QStringLiteral("15/03/2024")}));
    QFile raw(csv);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // Checks the raw bytes, which the csv module hides: CRLF line ends, quotes around texts and
    // dates, none around the amount. The literal is split after \xB1 because the "a" that follows
    // is a hex digit and would be read as part of the escape.
    QVERIFY(raw.readAll().endsWith("\r\n\"0003\";\"Pe\xC3\xB1" "a; Hijos\";1.623,90;\"15/03/2024\"\r\n"));
}

void tst_ListExport::cancelLeavesNoFile()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    QTableView *view = list.cxGrid1ServerModeTableView1;

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("clientes.csv"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    // A cancelled export ends with a message, so a second answer is queued behind the one for the
    // file.
    dialogs.answerMessage(QMessageBox::Ok);
    bool cancelled = false;
    // The user presses "Cancelar" once the rows are coming.
    QTimer::singleShot(0, view, [&] {
        // Runs when the export lets events through. If the progress window isn't there, the flag
        // stays false and the test fails after the export.
        if (auto *progress = view->findChild<QProgressDialog *>(QStringLiteral("ExportProgress"))) {
            QCOMPARE(progress->labelText(), QStringLiteral("Exportando…"));
            progress->cancel();
            cancelled = true;
        }
    });
    f.dm().TDataModuleMain::ExportGrid(view);
    QVERIFY(cancelled);
    // Both answers were used, so the save dialog and the closing message did appear.
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.asked().last().contains(QStringLiteral("cancelada")), qPrintable(dialogs.asked().join(u'\n')));
    QVERIFY(!QFile::exists(file));
    // Hidden entries are listed too, so a leftover partial file under another name would also be
    // found.
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

void tst_ListExport::otherStatementsDuringTheExport()
{
    // While the window lets events through, the grid and timers run statements of their own on
    // the same connection: the export still writes every row.
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    QTableView *view = list.cxGrid1ServerModeTableView1;
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    QTimer busy;
    int statements = 0;
    QObject::connect(&busy, &QTimer::timeout, view, [&] {
        f.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES"));
        // Loads further rows into the grid in the middle of the export, besides the count query on
        // the same connection.
        model->fetchMore({});
        ++statements;
    });
    // An interval of 0 fires whenever events are processed, which from here on happens inside the
    // export.
    busy.start(0);

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("clientes.csv"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    f.dm().TDataModuleMain::ExportGrid(view);
    busy.stop();
    // Shows that the statements really ran between those of the export; otherwise the row count
    // below would prove nothing.
    QVERIFY(statements > 1);
    QCOMPARE(dialogs.asked().size(), 1);
    const QJsonArray rows = csvRows(file);
    QCOMPARE(rows.size(), 1 + Customers);
}

void tst_ListExport::failureLeavesNoFile_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("tableGone");
    QTest::addColumn<QString>("message");
    // Two failures per backend: the file can't be created, and the rows can't be read. Each has
    // its own message.
    for (const QString &backend : qv::test::backends()) {
        QTest::addRow("%s: folder missing", qPrintable(backend)) << backend << false << QStringLiteral("No se pudo guardar");
        QTest::addRow("%s: table gone", qPrintable(backend))
            << backend << true << QStringLiteral("No se pudieron leer las filas de la lista");
    }
}

void tst_ListExport::failureLeavesNoFile()
{
    QFETCH(QString, backend);
    QFETCH(bool, tableGone);
    QFETCH(QString, message);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    // Dropped after the list is shown, so the window opens normally and the export is what meets
    // the missing table.
    if (tableGone)
        f.exec(QStringLiteral("DROP TABLE CLIENTES"));

    QTemporaryDir out;
    // The subfolder "no" is never created, so the path can't be opened for writing.
    const QString file = out.filePath(tableGone ? QStringLiteral("clientes.csv") : QStringLiteral("no/clientes.csv"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    dialogs.answerMessage(QMessageBox::Ok);
    f.dm().TDataModuleMain::ExportGrid(list.cxGrid1ServerModeTableView1);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.asked().last().contains(message), qPrintable(dialogs.asked().join(u'\n')));
    // Neither a partial file nor the missing folder may appear.
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

QTEST_MAIN(tst_ListExport)
#include "tst_listexport.moc"
