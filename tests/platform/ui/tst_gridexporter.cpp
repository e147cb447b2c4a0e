/*
 * Exports small table models with GridExporter as text, spreadsheet, XML and HTML, and mostly
 * reads the results back with independent tools: Python's csv and html.parser modules, openpyxl
 * and xmllint. Helpers fill a model and write it into a temporary folder; python() runs a script
 * on that file, and json() turns what it prints into an array to compare. Some tests instead
 * compare the bytes of toText directly. The expected decimal commas and date order rest on the
 * Spanish default locale that initTestCase sets before the other slots run.
 */
#include "platform/ui/gridexporter.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using qv::ui::ExportFormat;
using qv::ui::GridExporter;

namespace {

// One value that strains several formats: the quotes and the line break need CSV quoting, and the
// tag and the entity need escaping in markup. The entity must come back as the five characters
// written here, not as a bare ampersand.
const QString kAwkward = QStringLiteral("Peña, \"La Única\"\nsegunda línea <b>&amp;</b>");

// Captions: Código, Nombre, Importe, Cantidad, Fecha, Activo, Alta. Two rows, one with nulls.
void fill(QStandardItemModel &model)
{
    model.setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Importe"),
                                     QStringLiteral("Cantidad"), QStringLiteral("Fecha"), QStringLiteral("Activo"),
                                     QStringLiteral("Alta")});
    const auto item = [](const QVariant &v) {
        auto *i = new QStandardItem;
        // Setting the variant keeps its type, so the exporter meets a real number, date or bool;
        // the text constructor of QStandardItem would leave only strings.
        i->setData(v, Qt::DisplayRole);
        return i;
    };
    model.appendRow({item(QStringLiteral("00042")), item(kAwkward), item(1234.5), item(3), item(QDate(2024, 3, 15)),
                     item(true), item(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)))});
    model.appendRow({item(QStringLiteral("B-7")), item(QStringLiteral("Ñu € ok")), item(-0.1), item(0), item(QVariant()),
                     item(false), item(QVariant())});
}

// One column, one row: the caption and the shown value.
void oneCell(QStandardItemModel &model, const QString &caption, const QVariant &value)
{
    model.setHorizontalHeaderLabels({caption});
    auto *item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    model.appendRow(item);
}

QString python(const QString &script, const QString &file)
{
    QProcess p;
    // With -c, Python puts the arguments after the script into sys.argv from index 1, so the
    // scripts find the file at sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    if (!p.waitForStarted(10000))
        qFatal("python3 not found");
    p.waitForFinished(60000);
    // The failure comes back as text, so a direct comparison prints Python's own message.
    if (p.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// xmllint ends what --xpath prints with a line end of its own.
QString xpathText(QProcess &lint)
{
    QString text = QString::fromUtf8(lint.readAllStandardOutput());
    // Only one line end is cut. Trimming would also remove blanks or line ends that belong to the
    // value and hide a difference.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QJsonArray json(const QString &text)
{
    // Text that is not JSON, such as a failure message from python(), gives an empty array, so the
    // size checks in the tests catch it.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

QString exported(const GridExporter &exporter, ExportFormat format, const QTemporaryDir &dir, const QString &name)
{
    const QString file = dir.filePath(name);
    QString error;
    // A failed write is only logged and the path is returned all the same; it is the checks on the
    // file that have to fail the test.
    if (!exporter.write(file, format, &error))
        qWarning("%s", qPrintable(error));
    return file;
}

// The sample grid exported into `dir`; the file's path.
QString exportedSample(ExportFormat format, const QTemporaryDir &dir, const QString &name)
{
    // The exporter is given a pointer to this model, so the model has to outlive the write.
    QStandardItemModel model;
    fill(model);
    return exported(GridExporter(&model), format, dir, name);
}

// A model that hands out its rows a page at a time, as the list grids do.
class PagedModel : public QStandardItemModel
{
public:
    // The number of rows handed out so far. rowCount stops at it, and only fetchMore and the test
    // itself change it.
    int shown = 2;
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : qMin(shown, QStandardItemModel::rowCount());
    }
    bool canFetchMore(const QModelIndex &) const override { return shown < QStandardItemModel::rowCount(); }
    void fetchMore(const QModelIndex &) override
    {
        // The new rows must be announced, first and last included, before `shown` grows. With 7
        // rows and 2 shown, the calls announce 2 to 3, 4 to 5 and then only 6, as qMin holds the
        // last page to the end.
        beginInsertRows({}, shown, qMin(shown + 2, QStandardItemModel::rowCount()) - 1);
        shown = qMin(shown + 2, QStandardItemModel::rowCount());
        endInsertRows();
    }
};

// A model that formats its own display, as the paged list model does; the edit role keeps the value.
class FormattingModel : public QStandardItemModel
{
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        // QStandardItem keeps display and edit data as one value, so the display role starts from
        // the stored number and formats it: 12345.5 shows as "12.345,50 €", while the edit role
        // still returns the double.
        const QVariant v = QStandardItemModel::data(index, role == Qt::DisplayRole ? Qt::EditRole : role);
        if (role == Qt::DisplayRole && v.typeId() == QMetaType::Double)
            return QString(QLocale().toString(v.toDouble(), 'f', 2) + QStringLiteral(" €"));
        return v;
    }
};

// A row whose cells keep a typed value (edit role) and show a text of their own, as the list
// grids do: each pair is (value, shown).
void shownRow(QStandardItemModel &model, const QList<std::pair<QVariant, QString>> &cells)
{
    QStringList captions;
    QList<QStandardItem *> items;
    for (const auto &[value, shown] : cells) {
        // The caption number is taken from the list before the new entry joins it, so the columns
        // are named C1, C2 and so on.
        captions << QStringLiteral("C%1").arg(captions.size() + 1);
        auto *item = new QStandardItem;
        item->setData(value, Qt::EditRole);
        // The shown text needs a role of its own: set as display data it would overwrite the typed
        // value, since QStandardItem stores display and edit data together.
        item->setData(shown, Qt::UserRole);
        items << item;
    }
    model.setHorizontalHeaderLabels(captions);
    model.appendRow(items);
}

// Answers the display role with the text that shownRow put under the user role and passes other
// roles through, so a cell can show "1.623,90" while its edit role holds 1623.9.
class ShownModel : public QStandardItemModel
{
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        return QStandardItemModel::data(index, role == Qt::DisplayRole ? int(Qt::UserRole) : role);
    }
};

} // namespace

class tst_GridExporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    void textReadByCsvModule()
    {
        QTemporaryDir dir;
        const QString file = exportedSample(ExportFormat::Text, dir, QStringLiteral("datos.txt"));
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // The literal is split after \xB3 because the "d" that follows is a hex digit and would be
        // read as part of the escape.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"C\xC3\xB3" "digo\";")); // BOM, UTF-8, semicolons
        // The last cell of the last row is null, and it is written as a pair of quotes rather than
        // left out.
        QVERIFY(bytes.endsWith("\"\"\r\n"));

        // The utf-8-sig codec drops the byte order mark, which would otherwise stick to the first
        // caption, and the empty newline argument leaves line breaks inside quoted cells as they
        // were written.
        const QJsonArray rows = json(python(QStringLiteral(
            "import csv, json, sys\n"
            "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))"), file));
        // The captions and two rows: the line break inside a quoted value must not count as a row
        // of its own.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toArray().at(1).toString(), QStringLiteral("Nombre"));
        const QJsonArray first = rows.at(1).toArray();
        QCOMPARE(first.size(), 7);
        QCOMPARE(first.at(0).toString(), QStringLiteral("00042"));
        QCOMPARE(first.at(1).toString(), kAwkward);
        QCOMPARE(first.at(2).toString(), QStringLiteral("1234,5"));
        QCOMPARE(first.at(3).toString(), QStringLiteral("3"));
        QCOMPARE(first.at(4).toString(), QStringLiteral("15/03/2024"));
        QCOMPARE(first.at(5).toString(), QStringLiteral("true"));
        QCOMPARE(first.at(6).toString(), QStringLiteral("15/03/2024 09:30:05"));
        const QJsonArray second = rows.at(2).toArray();
        QCOMPARE(second.at(1).toString(), QStringLiteral("Ñu € ok"));
        QCOMPARE(second.at(2).toString(), QStringLiteral("-0,1"));
        QCOMPARE(second.at(4).toString(), QString());
    }

    void spreadsheetReadByOpenpyxl()
    {
        QTemporaryDir dir;
        const QString file = exportedSample(ExportFormat::Spreadsheet, dir, QStringLiteral("datos.xlsx"));
        const QJsonArray rows = json(python(QStringLiteral(
            "import json, sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(json.dumps([[[type(c.value).__name__, str(c.value), c.font.b] for c in r] for r in ws.iter_rows()]))"), file));
        QCOMPARE(rows.size(), 3);
        // Gives the type name, the value as text and the bold flag of a cell. Row 0 holds the
        // captions, so data starts at row 1.
        const auto cell = [&](int r, int c) { return rows.at(r).toArray().at(c).toArray(); };
        QCOMPARE(cell(0, 0).at(1).toString(), QStringLiteral("Código"));
        QVERIFY(cell(0, 0).at(2).toBool()); // captions in bold
        QCOMPARE(cell(1, 0).at(0).toString(), QStringLiteral("str")); // a code with leading zeros stays text
        QCOMPARE(cell(1, 0).at(1).toString(), QStringLiteral("00042"));
        QCOMPARE(cell(1, 1).at(1).toString(), kAwkward);
        QCOMPARE(cell(1, 2).at(0).toString(), QStringLiteral("float"));
        QCOMPARE(cell(1, 2).at(1).toString(), QStringLiteral("1234.5"));
        QCOMPARE(cell(1, 3).at(0).toString(), QStringLiteral("int"));
        QCOMPARE(cell(1, 4).at(0).toString(), QStringLiteral("datetime"));
        // The cell was a plain date; openpyxl reads it back as a datetime at midnight.
        QCOMPARE(cell(1, 4).at(1).toString(), QStringLiteral("2024-03-15 00:00:00"));
        QCOMPARE(cell(1, 5).at(0).toString(), QStringLiteral("bool"));
        QCOMPARE(cell(1, 6).at(1).toString(), QStringLiteral("2024-03-15 09:30:05"));
        QCOMPARE(cell(2, 2).at(1).toString(), QStringLiteral("-0.1"));
        QCOMPARE(cell(2, 4).at(0).toString(), QStringLiteral("NoneType")); // null stays empty
        QCOMPARE(cell(2, 5).at(1).toString(), QStringLiteral("False"));
    }

    void xmlWellFormedForXmllint()
    {
        QStandardItemModel model;
        fill(model);
        // XML 1.0 does not allow this control character even as a character reference, so the file
        // is well-formed only if the exporter keeps it out. It goes into the second data row,
        // leaving the first for the comparison below.
        model.setItem(1, 0, new QStandardItem(QStringLiteral("control\x01char")));
        QTemporaryDir dir;
        const QString file = exported(GridExporter(&model), ExportFormat::Xml, dir, QStringLiteral("datos.xml"));
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        // XPath counts from 1, so this is the name cell of the first data row. string() returns
        // the text with its entities resolved, which makes it comparable with the original value.
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/grid/row[1]/cell[2])"), file});
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(xpathText(lint), kAwkward);
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/grid/columns/column[1])"), file});
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(xpathText(lint), QStringLiteral("Código"));
    }

    void htmlEscaped()
    {
        QTemporaryDir dir;
        const QString file = exportedSample(ExportFormat::Html, dir, QStringLiteral("datos.html"));
        // The parser resolves entities and the script turns a br tag into a line break. Other
        // opening tags inside a cell are put back as text but closing ones are lost, so a value
        // written without escaping would come back changed.
        const QJsonArray cells = json(python(QStringLiteral(
            "import html.parser, json, sys\n"
            "class P(html.parser.HTMLParser):\n"
            "    def __init__(self):\n"
            "        super().__init__(); self.cells = []; self.open = False\n"
            "    def handle_starttag(self, tag, attrs):\n"
            "        if tag in ('td', 'th'): self.cells.append(''); self.open = True\n"
            "        elif tag == 'br' and self.open: self.cells[-1] += '\\n'\n"
            "        elif self.open: self.cells[-1] += '<' + tag + '>'\n"
            "    def handle_endtag(self, tag):\n"
            "        if tag in ('td', 'th'): self.open = False\n"
            "    def handle_data(self, data):\n"
            "        if self.open: self.cells[-1] += data\n"
            "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(json.dumps(p.cells))"), file));
        // Seven captions and two rows of seven cells. Index 8 is therefore the second cell of the
        // first data row.
        QCOMPARE(cells.size(), 21);
        QCOMPARE(cells.at(0).toString(), QStringLiteral("Código"));
        QCOMPARE(cells.at(8).toString(), kAwkward); // markup in a value is text, not tags
    }

    void visibleColumnsInViewOrder()
    {
        QStandardItemModel model;
        fill(model);
        QTableView view;
        view.setModel(&model);
        // moveSection takes visual positions while setColumnHidden takes model columns, so column
        // 1 is still Nombre after the move. With columns 4 to 6 hidden as well, Importe, Código
        // and Cantidad remain, in that order.
        view.horizontalHeader()->moveSection(2, 0); // Importe first
        view.setColumnHidden(1, true);              // Nombre hidden
        for (int c = 4; c < 7; ++c)
            view.setColumnHidden(c, true);
        // The header supplies the order and the hidden columns; the tests that pass the model
        // alone get its columns in model order.
        const QByteArray text = GridExporter(&model, view.horizontalHeader()).toText();
        QCOMPARE(text, QByteArray("\xEF\xBB\xBF\"Importe\";\"C\xC3\xB3" "digo\";\"Cantidad\"\r\n"
                                  "1234,5;\"00042\";3\r\n-0,1;\"B-7\";0\r\n"));
    }

    void shownTextAndStoredValue()
    {
        FormattingModel model;
        model.setHorizontalHeaderLabels({QStringLiteral("Importe")});
        auto *amount = new QStandardItem;
        amount->setData(12345.5, Qt::EditRole);
        model.appendRow(amount);
        // The text export takes what the grid shows, and with the euro sign that is no longer a
        // bare number, so it is quoted.
        QCOMPARE(GridExporter(&model).toText(), QByteArray("\xEF\xBB\xBF\"Importe\"\r\n\"12.345,50 \xE2\x82\xAC\"\r\n"));

        QTemporaryDir dir;
        const QString file = exported(GridExporter(&model), ExportFormat::Spreadsheet, dir, QStringLiteral("importe.xlsx"));
        // The same cell in the spreadsheet keeps the stored double and carries the two decimals as
        // a number format. A2 is the first cell under the caption.
        QCOMPARE(python(QStringLiteral("import sys, openpyxl\n"
                                       "c = openpyxl.load_workbook(sys.argv[1]).active['A2']\n"
                                       "print(type(c.value).__name__, c.value, c.number_format)"), file),
                 QStringLiteral("float 12345.5 #,##0.00"));
    }

    // What an accountant's spreadsheet shows: amounts with the decimals of the grid, dates without
    // a time where the grid shows none, codes as text.
    void spreadsheetCellsFormattedAsShown()
    {
        ShownModel model;
        // The shown text decides the format, not the value: two decimals in "1.623,90" ask for
        // #,##0.00, three in "0,125" for #,##0.000, and a midnight shown without a time gets the
        // date format alone.
        shownRow(model, {{1623.9, QStringLiteral("1.623,90")},
                         {QDateTime(QDate(2024, 3, 15), QTime(0, 0)), QStringLiteral("15/03/2024")},
                         {QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)), QStringLiteral("15/03/2024 09:30:05")},
                         {3, QStringLiteral("3")},
                         {0.125, QStringLiteral("0,125")},
                         {QStringLiteral("0003"), QStringLiteral("0003")}});
        QTemporaryDir dir;
        const QString file = exported(GridExporter(&model), ExportFormat::Spreadsheet, dir, QStringLiteral("datos.xlsx"));
        const QJsonArray cells = json(python(QStringLiteral(
            "import json, sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(json.dumps([[type(c.value).__name__, str(c.value), c.number_format] for c in ws[2]]))"), file));
        // Joins type, value and number format with bars, so a failed comparison prints the three
        // together.
        const auto cell = [&](int c) {
            QStringList out;
            for (const auto &v : cells.at(c).toArray())
                out << v.toString();
            return out.join(u'|');
        };
        QCOMPARE(cells.size(), 6);
        QCOMPARE(cell(0), QStringLiteral("float|1623.9|#,##0.00"));
        QCOMPARE(cell(1), QStringLiteral("datetime|2024-03-15 00:00:00|dd/mm/yyyy"));
        QCOMPARE(cell(2), QStringLiteral("datetime|2024-03-15 09:30:05|dd/mm/yyyy hh:mm:ss"));
        QCOMPARE(cell(3), QStringLiteral("int|3|General"));
        QCOMPARE(cell(4), QStringLiteral("float|0.125|#,##0.000"));
        QCOMPARE(cell(5), QStringLiteral("str|0003|General"));
    }

    // One CSV convention: semicolons between cells (the comma is the decimal mark), numbers bare,
    // everything else quoted, so a code made of digits is not read as a number.
    void csvCellsForASpanishSpreadsheet()
    {
        ShownModel model;
        shownRow(model, {{QStringLiteral("0003"), QStringLiteral("0003")},
                         {1623.9, QStringLiteral("1623,90")},
                         {QStringLiteral("Peña; \"Hijos\""), QStringLiteral("Peña; \"Hijos\"")},
                         {QStringLiteral("12"), QStringLiteral("12")},
                         {-5, QStringLiteral("-5")}});
        const QByteArray text = GridExporter(&model).toText();
        // The cell "12" is quoted because its stored value is a string, while 1623,90 and -5 come
        // from numbers and stay bare. Quotes inside a value are doubled.
        QCOMPARE(text, QByteArray("\xEF\xBB\xBF\"C1\";\"C2\";\"C3\";\"C4\";\"C5\"\r\n"
                                  "\"0003\";1623,90;\"Pe\xC3\xB1" "a; \"\"Hijos\"\"\";\"12\";-5\r\n"));
        QTemporaryDir dir;
        const QString file = exported(GridExporter(&model), ExportFormat::Text, dir, QStringLiteral("datos.csv"));
        // A reader that detects the separator by itself finds the semicolon.
        const QJsonArray rows = json(python(QStringLiteral(
            "import csv, json, sys\n"
            "text = open(sys.argv[1], encoding='utf-8-sig', newline='').read()\n"
            "dialect = csv.Sniffer().sniff(text)\n"
            "print(json.dumps(list(csv.reader(text.splitlines(), dialect))))"), file));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toArray().size(), 5);
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("0003"));
        QCOMPARE(rows.at(1).toArray().at(2).toString(), QStringLiteral("Peña; \"Hijos\""));
    }

    // Every text export shows numbers as the grid does: the interface language's notation, never
    // exponent form. Only the spreadsheet keeps the typed number.
    void numbersWithoutExponentInTextExports_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // These values are picked because general notation with six digits, the usual default,
        // would give 1e+06 and 1e-05 here and would lose the cents of the next row.
        QTest::newRow("a million") << 1e6 << QStringLiteral("1000000");
        QTest::newRow("millions with cents") << 1234567.89 << QStringLiteral("1234567,89");
        QTest::newRow("a hundred-thousandth") << 1e-5 << QStringLiteral("0,00001");
        QTest::newRow("negative") << -3e7 << QStringLiteral("-30000000");
    }
    void numbersWithoutExponentInTextExports()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QStandardItemModel model;
        oneCell(model, QStringLiteral("Importe"), value);
        const GridExporter exporter(&model);
        // Skips the three bytes of the UTF-8 byte order mark.
        QCOMPARE(QString::fromUtf8(exporter.toText().mid(3)), QStringLiteral("\"Importe\"\r\n") + text + QStringLiteral("\r\n"));
        // The surrounding angle brackets make the number the whole content of an element, so a
        // longer number that merely contains it does not match.
        QVERIFY2(QString::fromUtf8(exporter.toHtml()).contains(u'>' + text + u'<'), exporter.toHtml().constData());
        QVERIFY2(QString::fromUtf8(exporter.toXml()).contains(u'>' + text + u'<'), exporter.toXml().constData());
    }

    // Text a spreadsheet would run as a formula opens as text; numbers and harmless text stay.
    void csvFormulaTextOpensAsText_data()
    {
        // A variant column lets the table mix strings with a real number: -12.5 is stored as a
        // double, while "-12,50" is a string that reads as a number. Neither may get the
        // apostrophe.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << QVariant(QStringLiteral("=HIPERVINCULO(\"http://x\")")) << QStringLiteral("'=HIPERVINCULO(\"http://x\")");
        QTest::newRow("plus") << QVariant(QStringLiteral("+34 600 000 000")) << QStringLiteral("'+34 600 000 000");
        QTest::newRow("minus") << QVariant(QStringLiteral("-2+3+cmd|' /C calc'!A0")) << QStringLiteral("'-2+3+cmd|' /C calc'!A0");
        QTest::newRow("at") << QVariant(QStringLiteral("@SUMA(A1:A9)")) << QStringLiteral("'@SUMA(A1:A9)");
        QTest::newRow("tab") << QVariant(QStringLiteral("\t=1+1")) << QStringLiteral("'\t=1+1");
        QTest::newRow("negative number") << QVariant(-12.5) << QStringLiteral("-12,5");
        QTest::newRow("negative number shown as text") << QVariant(QStringLiteral("-12,50")) << QStringLiteral("-12,50");
        QTest::newRow("plain text") << QVariant(QStringLiteral("B-7")) << QStringLiteral("B-7");
        QTest::newRow("equals later") << QVariant(QStringLiteral("a=b")) << QStringLiteral("a=b");
    }
    void csvFormulaTextOpensAsText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        QStandardItemModel model;
        oneCell(model, QStringLiteral("Dato"), value);
        QTemporaryDir dir;
        const QString file = exported(GridExporter(&model), ExportFormat::Text, dir, QStringLiteral("datos.csv"));
        // The csv module removes the quoting, so the comparison sees the cell as a spreadsheet
        // would, apostrophe included.
        const QJsonArray rows = json(python(QStringLiteral(
            "import csv, json, sys\n"
            "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))"), file));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toArray().at(0).toString(), cell);
    }

    void pagedModelExportedToItsEnd()
    {
        PagedModel model;
        model.setHorizontalHeaderLabels({QStringLiteral("N")});
        for (int i = 0; i < 7; ++i)
            model.appendRow(new QStandardItem(QString::number(i)));
        // Puts the model back to its first page after filling, so five of the seven rows appear
        // only if the exporter goes on fetching until canFetchMore is false.
        model.shown = 2;
        const QByteArray text = GridExporter(&model).toText();
        // One line for the caption and seven for the rows. The last row shows that the final,
        // shorter page was fetched as well.
        QCOMPARE(text.count("\r\n"), 8);
        QVERIFY(text.endsWith("\"6\"\r\n"));
    }

    void failureKeepsExistingFile()
    {
        QStandardItemModel model;
        model.setHorizontalHeaderLabels({QStringLiteral("Texto")});
        model.appendRow(new QStandardItem(QString(40000, QLatin1Char('x')))); // beyond a cell's capacity
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("datos.xlsx"));
        QFile old(file);
        // Write returns the number of bytes, and "anterior" has 8, so the old file is known to be
        // complete before the export is tried.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("anterior") == 8);
        old.close();
        QString error;
        // The export fails because of a cell's content, so the old file survives only if it is not
        // emptied before the new one has been built.
        QVERIFY(!GridExporter(&model).write(file, ExportFormat::Spreadsheet, &error));
        // The message counts data rows from 1 and leaves the captions out.
        QVERIFY2(error.contains(QStringLiteral("fila 1")), qPrintable(error));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("anterior"));

        // The folder "no" does not exist, so the file cannot be created. The same error variable
        // is used again and must now name this path.
        QVERIFY(!GridExporter(&model).write(dir.filePath(QStringLiteral("no/existe.txt")), ExportFormat::Text, &error));
        QVERIFY(error.contains(QStringLiteral("no/existe.txt")));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        // An .xls name is accepted, but the file is written with .xlsx; a name that already ends
        // in .XLSX keeps its capitals.
        QTest::newRow("xls") << "datos.xls" << true << int(ExportFormat::Spreadsheet) << "datos.xlsx";
        QTest::newRow("XLSX") << "datos.XLSX" << true << int(ExportFormat::Spreadsheet) << "datos.XLSX";
        QTest::newRow("html") << "a.html" << true << int(ExportFormat::Html) << "a.html";
        QTest::newRow("htm") << "a.htm" << true << int(ExportFormat::Html) << "a.htm";
        QTest::newRow("txt") << "a.txt" << true << int(ExportFormat::Text) << "a.txt";
        QTest::newRow("xml") << "a.xml" << true << int(ExportFormat::Xml) << "a.xml";
        // The format 0 is only a filler: the test returns before comparing it when the name is not
        // known.
        QTest::newRow("other") << "a.pdf" << false << 0 << "a.pdf";
    }

    void fileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, known);
        QFETCH(int, format);
        QFETCH(QString, written);
        ExportFormat found = ExportFormat::Spreadsheet;
        // The return value says whether the suffix is known, and the format itself comes back
        // through the pointer.
        QCOMPARE(GridExporter::formatForFileName(chosen, &found), known);
        if (!known)
            return;
        QCOMPARE(int(found), format);
        QCOMPARE(GridExporter::fileNameFor(chosen, found), written);
    }
};

// The column test builds a QTableView, which needs a QApplication, so the main function without a
// GUI would not do here.
QTEST_MAIN(tst_GridExporter)
#include "tst_gridexporter.moc"
