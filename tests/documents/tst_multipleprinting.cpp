/*
 * Tests the printing of several invoices in one go from TFormImprimir. The fixture's data module
 * records each report call as text, so the tests compare those calls and then open the PDF files
 * to see what was printed. Dialog answers are queued before the button is pressed, because the
 * click asks for the folder itself. The cases cover output to one PDF per invoice, filter text
 * used as plain values, a cancelled folder choice, and file names made from keys.
 */
#include "documentstestkit.h"

#include "documents/tformimprimir.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using qv::test::FormsFixture;

namespace {

void addInvoices(FormsFixture &f)
{
    // Inserted out of key order on purpose, so that a sorted result cannot come from the order of
    // insertion.
    for (const char *key : {"26A000003", "26A000001", "26R000001", "26A000002"})
        qv::test::addDocument(f, QStringLiteral("INGRESOS"), QString::fromLatin1(key), {{1, 1, 100}}, QDate(2026, 3, 1));
    // Marks this invoice as a correction, which makes it print with report 3.fr3 where the others
    // use 2.fr3.
    f.exec(QStringLiteral("UPDATE INGRESOS SET Rectificativa = :si WHERE ID_INGRESOS = '26R000001'"), {{QStringLiteral("si"), true}});
    // The doubled apostrophe is SQL's escape; the stored name is "Peña O'Brien".
    f.exec(QStringLiteral("UPDATE INGRESOS SET Nombre = 'Peña O''Brien' WHERE ID_INGRESOS = '26A000002'"));
}

// Builds the text under which the data module records one PDF report, to be compared whole, so the
// report, the file and the trailing arguments must all agree.
QString pdfCall(const QString &report, const QString &file)
{
    return QStringLiteral("qPreview %1 %2 0 0 3").arg(report, file);
}

} // namespace

class tst_MultiplePrinting : public QObject
{
    Q_OBJECT
private slots:
    void onePdfPerKeyInKeyOrder_data() { qv::test::addBackendRows(); }
    void onePdfPerKeyInKeyOrder();
    void filtersAreValuesNotSql_data() { qv::test::addBackendRows(); }
    void filtersAreValuesNotSql();
    void cancelledFolderDialogDoesNothing();
    void keysBecomeNamesInsideTheFolder();
};

void tst_MultiplePrinting::onePdfPerKeyInKeyOrder()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoices(f);
    f.dm().renderReports = true;
    qv::test::ScriptedDialogs dialogs;
    TFormImprimir w;
    w.CheckBoxPDF->setChecked(true);
    // Lower bound only: 26A000001 falls out, while 26R000001 stays because R sorts after A. Three
    // of the four invoices remain.
    w.EditDesde->setText(QStringLiteral("26A000002"));
    QTemporaryDir out;
    const QString folder = out.path();
    // The folder has to be queued before the click, since the dialog is answered while the click
    // is being handled.
    dialogs.answerFile(folder);
    w.ButtonAceptarClick();
    const QString reports = QDir(f.dm().sPath).filePath(QStringLiteral("INFORMES/"));
    QCOMPARE(f.dm().calls, (QStringList{pdfCall(reports + QStringLiteral("2.fr3"), folder + QStringLiteral("/26A000002.pdf")),
                                        pdfCall(reports + QStringLiteral("2.fr3"), folder + QStringLiteral("/26A000003.pdf")),
                                        pdfCall(reports + QStringLiteral("3.fr3"), folder + QStringLiteral("/26R000001.pdf"))}));
    QCOMPARE(f.lastAlert(), QString());
    const QStringList keys = {QStringLiteral("26A000002"), QStringLiteral("26A000003"), QStringLiteral("26R000001")};
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name),
             (QStringList{keys.at(0) + QStringLiteral(".pdf"), keys.at(1) + QStringLiteral(".pdf"), keys.at(2) + QStringLiteral(".pdf")}));
    for (const QString &key : keys) {
        const QString pdf = QDir(folder).filePath(key + QStringLiteral(".pdf"));
        QCOMPARE(qv::test::pdfPages(pdf), 1);
        const QString text = qv::test::pdfText(pdf);
        QVERIFY2(text.contains(key), qPrintable(text));
        // Each file may name its own invoice only, which catches a report that was run for the
        // whole selection instead of one key.
        for (const QString &other : keys)
            QVERIFY2(other == key || !text.contains(other), qPrintable(text));
    }
}

void tst_MultiplePrinting::filtersAreValuesNotSql()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoices(f);
    QTemporaryDir out;
    qv::test::PrintToPdf printed(f, out.path());
    TFormImprimir w;
    // Lower case against the stored "O'Brien", with an apostrophe that would break a statement
    // built by joining text.
    w.cxTextEditNombre->setText(QStringLiteral("o'brien"));
    w.ButtonAceptarClick();
    QCOMPARE(f.lastAlert(), QString());
    QCOMPARE(f.dm().calls.size(), 1);
    QVERIFY(f.dm().calls.first().startsWith(QStringLiteral("qPreview ")));
    QCOMPARE(printed.files().size(), 1);
    const QString text = qv::test::pdfText(printed.files().first());
    QVERIFY2(text.contains(QStringLiteral("26A000002")) && text.contains(QStringLiteral("Peña O'Brien")), qPrintable(text));
    // Joined into the SQL this would select every invoice. As a value it fits no name, so the
    // counts stay at 1 from the first click and no alert appears.
    w.cxTextEditNombre->setText(QStringLiteral("x' OR '1'='1"));
    w.ButtonAceptarClick();
    QCOMPARE(f.dm().calls.size(), 1);
    QCOMPARE(printed.files().size(), 1);
    QCOMPARE(f.lastAlert(), QString());
}

void tst_MultiplePrinting::cancelledFolderDialogDoesNothing()
{
    FormsFixture f(QStringLiteral("SQLite"));
    addInvoices(f);
    QTemporaryDir out;
    qv::test::PrintToPdf printed(f, out.path());
    qv::test::ScriptedDialogs dialogs;
    TFormImprimir w;
    w.CheckBoxPDF->setChecked(true);
    // An empty file name stands for the user cancelling the dialog.
    dialogs.answerFile(QString());
    w.ButtonAceptarClick();
    // Shows that the dialog did come up, so the empty results below are due to the cancelled
    // answer and not to a click that did nothing.
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(f.dm().calls.isEmpty());
    QVERIFY(printed.files().isEmpty());
    QVERIFY(QDir(out.path()).isEmpty());
    QVERIFY(QDir(f.dataFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

void tst_MultiplePrinting::keysBecomeNamesInsideTheFolder()
{
    // Dots, slashes and the space each turn into an underscore: "../" gives three, then "26", one,
    // "A", one and "1". No part of a key can thus lead out of the folder.
    QCOMPARE(TFormImprimir::fileNameOf(QStringLiteral("../26/A 1")), QStringLiteral("___26_A_1"));
    QCOMPARE(TFormImprimir::fileNameOf(QStringLiteral("26A-000001")), QStringLiteral("26A-000001"));
    // An empty key still yields a usable name.
    QCOMPARE(TFormImprimir::fileNameOf(QString()), QStringLiteral("_"));
}

QTEST_MAIN(tst_MultiplePrinting)
#include "tst_multipleprinting.moc"
