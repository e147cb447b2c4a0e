/*
 * Runs table-driven Qt tests on free functions that number, reorder, lock and schedule documents.
 * Except for issueSeries, a slot ending in _data declares columns and named rows, and the slot
 * with the same name without the suffix then runs once per row, reading its cells through QFETCH.
 * The expected result is one of those cells, so a new case usually means one more row and no new
 * logic. The slots share no fields and don't depend on each other's order. Some slots have the
 * same name as the function they test, which hides it inside the class, so those calls spell out
 * the namespace.
 */
#include "documents/documentrules.h"

#include <QTest>

using namespace qv::documents;

using Months = std::array<bool, 12>;

namespace {

QList<TRowInfo> rowsAt(const QList<double> &positions)
{
    QList<TRowInfo> rows;
    for (int i = 0; i < positions.size(); ++i)
        rows << TRowInfo{QVariant(i + 1), positions.at(i)};
    return rows;
}

// Keeps the order of the rows and does not sort. The n-th result therefore belongs to the n-th row
// passed in, which the expectations in dropLine_data rely on.
QList<double> positionsOf(const QList<TRowInfo> &rows)
{
    QList<double> positions;
    for (const TRowInfo &row : rows)
        positions << row.position;
    return positions;
}

// Takes calendar months from 1 to 12 and sets the flag at month - 1, so March is index 2. A 0 or
// 13 makes at() throw instead of writing outside the array, and an empty list leaves all twelve
// flags false.
Months months(std::initializer_list<int> flagged)
{
    Months m{};
    for (int month : flagged)
        m.at(std::size_t(month - 1)) = true;
    return m;
}

} // namespace

// The alias is needed here: the comma in std::array<bool, 12> would split the macro argument in
// two. The macro specializes a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(Months)

class tst_DocumentRules : public QObject
{
    Q_OBJECT
private slots:
    void nextPositionFollowsTheGreatest_data()
    {
        QTest::addColumn<QList<double>>("positions");
        // Cells must have exactly the column's type, which is why the results are written 1.0 and
        // 4.0; a plain 4 would be an int and QTest would reject it.
        QTest::addColumn<double>("next");
        QTest::newRow("no lines") << QList<double>{} << 1.0;
        QTest::newRow("1,3,2") << QList<double>{1, 3, 2} << 4.0;
        // The gap tells the greatest position plus one (10) from a count plus one (3).
        QTest::newRow("5,9") << QList<double>{5, 9} << 10.0;
    }
    void nextPositionFollowsTheGreatest()
    {
        QFETCH(QList<double>, positions);
        QFETCH(double, next);
        QCOMPARE(nextPosition(positions), next);
    }

    // What makes a line real: only what every new line starts with does not.
    void emptyLine_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("empty");
        QTest::newRow("only what a new line starts with") << "Lote" << QVariant() << true;
        QTest::newRow("blank description") << "Descripcion" << QVariant(QStringLiteral("  \r\n")) << true;
        // Font names such as Arial and control words are not text, so this value is as blank as an
        // empty description.
        QTest::newRow("RTF without text")
            << "DescripcionRTF" << QVariant(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\par }")) << true;
        QTest::newRow("price 0") << "Precio" << QVariant(0.0) << true;
        QTest::newRow("unticked own field") << "Urgente" << QVariant(false) << true;
        QTest::newRow("product") << "ID_PRODUCTOS" << QVariant(QStringLiteral("P001")) << false;
        QTest::newRow("description") << "Descripcion" << QVariant(QStringLiteral("Portes")) << false;
        QTest::newRow("RTF with text")
            << "DescripcionRTF" << QVariant(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Portes\\par }")) << false;
        QTest::newRow("price") << "Precio" << QVariant(12.5) << false;
        // A negative amount counts as content too; only zero is treated as nothing entered.
        QTest::newRow("amount") << "Importe" << QVariant(-3) << false;
        QTest::newRow("discount") << "Descuento" << QVariant(10) << false;
        QTest::newRow("class of other amounts") << "Clase" << QVariant(QStringLiteral("Suplido")) << false;
        QTest::newRow("ticked own field") << "Urgente" << QVariant(true) << false;
    }
    void emptyLine()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, empty);
        // Keys, position, quantity 1 and the default rate never count.
        const QStringList fields = {QStringLiteral("ID_INGRESOS_DATOS"), QStringLiteral("id_ingresos"), QStringLiteral("Posicion"),
                                    QStringLiteral("Cantidad"), QStringLiteral("IVA"), field};
        // Values pair with fields by index, so both lists must grow together. The row's own field
        // comes last, after five that must not matter. The parent key is spelled id_ingresos here
        // but passed as ID_INGRESOS below, so the rows expected to be empty also need names
        // matched without regard to case.
        const QVariantList values = {7, QStringLiteral("Borr-AAAAA"), 3.0, 1.0, 21.0, value};
        QCOMPARE(isEmptyLine(fields, values, QStringLiteral("ID_INGRESOS")), empty);
    }

    void dropLine_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("4 on 2") << 4 << 2 << QList<double>{1, 3, 4, 2};
        QTest::newRow("1 on 3") << 1 << 3 << QList<double>{3, 1, 2, 4};
        QTest::newRow("on itself") << 2 << 2 << QList<double>{1, 2, 3, 4};
        // An id that is not in the list leaves the positions as they were.
        QTest::newRow("unknown line") << 9 << 2 << QList<double>{1, 2, 3, 4};
    }
    void dropLine()
    {
        QFETCH(int, dragged);
        QFETCH(int, target);
        QFETCH(QList<double>, expected);
        QCOMPARE(positionsOf(qv::documents::dropLine(rowsAt({1, 2, 3, 4}), dragged, target)), expected);
    }

    // Crosses four states of the setting with both transfer states and seven documents, 56 rows in
    // all. The setting and transfer suffix in each name keep the rows distinguishable in a failure
    // report.
    void lockTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("traspasado");
        QTest::addColumn<QVariant>("pagadoBloquea");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("locked");
        const QVariant absent;
        // A typed null is a valid QVariant whose toBool() is false, so without a separate null
        // check it would pass for an explicit false.
        const QVariant null(QMetaType(QMetaType::Bool));
        const QList<QPair<const char *, QVariant>> settings = {
            {"absent", absent}, {"null", null}, {"false", QVariant(false)}, {"true", QVariant(true)}};
        for (const auto &[name, setting] : settings) {
            // Only an explicit false unlocks; absent and null behave like true.
            const bool unlocks = setting.isValid() && !setting.isNull() && !setting.toBool();
            for (bool traspasado : {false, true}) {
                const QString t = traspasado ? QStringLiteral(" transferred") : QString();
                QTest::addRow("INGRESOS draft %s%s", name, qPrintable(t))
                    << "INGRESOS" << "BorrA-ABCDE" << traspasado << setting << false << false;
                QTest::addRow("INGRESOS final %s%s", name, qPrintable(t))
                    << "INGRESOS" << "25FA00001" << traspasado << setting << false << !unlocks;
                // Registration outweighs the setting: this row stays locked even where the final
                // document above it is unlocked.
                QTest::addRow("INGRESOS registered %s%s", name, qPrintable(t))
                    << "INGRESOS" << "25FA00001" << traspasado << setting << true << true;
                QTest::addRow("TPV final %s%s", name, qPrintable(t))
                    << "TPV" << "25T00001" << traspasado << setting << false << !unlocks;
                // Here the lock needs the transfer as well, so an untransferred one stays open
                // under every setting.
                QTest::addRow("PRESUPUESTOS %s%s", name, qPrintable(t))
                    << "PRESUPUESTOS" << "25PA00001" << traspasado << setting << false << (traspasado && !unlocks);
                QTest::addRow("GASTOS %s%s", name, qPrintable(t))
                    << "GASTOS" << "25GA00001" << traspasado << setting << false << false;
                QTest::addRow("INGRESOS_PROGRAMADOS %s%s", name, qPrintable(t))
                    << "INGRESOS_PROGRAMADOS" << "0001" << traspasado << setting << false << false;
            }
        }
    }
    void lockTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(bool, traspasado);
        QFETCH(QVariant, pagadoBloquea);
        QFETCH(bool, registered);
        QFETCH(bool, locked);
        QCOMPARE(documentLocked(table, key, traspasado, pagadoBloquea, registered), locked);
    }

    void serieOfKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("serie");
        QTest::newRow("AB, not A") << "25GAB00003" << "GASTOS" << "AB";
        QTest::newRow("A") << "25GA00003" << "GASTOS" << "A";
        QTest::newRow("corrective A") << "25RA00001" << "INGRESOS" << "A";
        QTest::newRow("invoice AB") << "25FAB00001" << "INGRESOS" << "AB";
        QTest::newRow("draft A") << "BorrA-KQZTB" << "INGRESOS" << "A";
        QTest::newRow("draft AB") << "BorrAB-KQZTB" << "INGRESOS" << "AB";
        QTest::newRow("draft without series") << "Borr-KQZTB" << "INGRESOS" << "";
        QTest::newRow("no series line") << "25GC00001" << "GASTOS" << "";
        // The series is what stands between Borr and the dash, so the third r has to survive when
        // the draft prefix is removed.
        QTest::newRow("draft of series r") << "Borrr-KQZTB" << "INGRESOS" << "r";
        // P is not a prefix of GASTOS, so no series is found although A is in the list.
        QTest::newRow("other table's letter") << "25PA00001" << "GASTOS" << "";
        QTest::newRow("template") << "26AB00002" << "INGRESOS_PROGRAMADOS" << "AB";
        QTest::newRow("first template") << "0001" << "INGRESOS_PROGRAMADOS" << "";
    }
    void serieOfKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, table);
        QFETCH(QString, serie);
        // Mixes CRLF, LF, a blank line and a trailing newline; the next check makes sure none of
        // them leaves a stray character or an empty series.
        const QStringList lines = seriesLines(QStringLiteral("A\r\nAB\n\nr\n"));
        QCOMPARE(lines, (QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("r")}));
        QCOMPARE(qv::documents::serieOfKey(key, lines, keyPrefixes(table)), serie);
    }

    // A series ending in digits runs into the counter, so the split depends on how many digits
    // remain. In these rows the longest series that still leaves five digits wins.
    void serieOfKeyWithDigitSeries_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("serie");
        QTest::newRow("A's first") << "31FA00001" << "A\nA1" << "A";
        // A1 leaves 00001, five digits, so it beats A with 100001.
        QTest::newRow("A1's first") << "31FA100001" << "A\nA1" << "A1";
        // A1 would leave only 0001, four digits, so the key belongs to A with counter 10001.
        QTest::newRow("A's five digits") << "31FA10001" << "A\nA1" << "A";
        QTest::newRow("A widened past A1") << "31FA200000" << "A\nA1" << "A";
        QTest::newRow("10 over 1") << "31F1000003" << "1\n10" << "10";
        QTest::newRow("1 beside 10") << "31F100007" << "1\n10" << "1";
        QTest::newRow("case is kept") << "31Fa00001" << "A\na" << "a";
        // Neither split leaves five digits: A leaves 0099 and A0 leaves 099. The shorter series is
        // expected.
        QTest::newRow("short counter typed by hand") << "31FA0099" << "A\nA0" << "A";
    }
    void serieOfKeyWithDigitSeries()
    {
        QFETCH(QString, key);
        QFETCH(QString, lines);
        QFETCH(QString, serie);
        QCOMPARE(qv::documents::serieOfKey(key, seriesLines(lines), keyPrefixes(QStringLiteral("INGRESOS"))), serie);
    }

    void issueSeries()
    {
        QCOMPARE(issueSeriesText(QStringLiteral("INGRESOS"), QStringLiteral("F"), false, QStringLiteral("A")), QStringLiteral("FA"));
        // With the flag true, R replaces the F passed in, matching the corrective key 25RA00001
        // above; TPV gets X instead.
        QCOMPARE(issueSeriesText(QStringLiteral("INGRESOS"), QStringLiteral("F"), true, QStringLiteral("A")), QStringLiteral("RA"));
        QCOMPARE(issueSeriesText(QStringLiteral("TPV"), QString(), true, QStringLiteral("A")), QStringLiteral("XA"));
    }

    void nextScheduledDate_data()
    {
        QTest::addColumn<QDate>("current");
        QTest::addColumn<int>("day");
        QTest::addColumn<Months>("flags");
        QTest::addColumn<QDate>("next");
        const auto all = months({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QTest::newRow("monthly") << QDate(2026, 3, 15) << 15 << all << QDate(2026, 4, 15);
        // The day is clamped to the length of the target month: 31 becomes 29 in February 2028. It
        // is passed separately because a clamped date no longer tells which day was wanted.
        QTest::newRow("31 in a leap February") << QDate(2028, 1, 31) << 31 << all << QDate(2028, 2, 29);
        QTest::newRow("31 in April") << QDate(2026, 3, 31) << 31 << all << QDate(2026, 4, 30);
        // The search starts after the current month and must go all the way round to the same
        // month a year later.
        QTest::newRow("only December") << QDate(2026, 12, 1) << 1 << months({12}) << QDate(2027, 12, 1);
        QTest::newRow("only January from November") << QDate(2026, 11, 5) << 5 << months({1}) << QDate(2027, 1, 5);
        QTest::newRow("December to next year's March") << QDate(2026, 12, 10) << 10 << months({3, 9}) << QDate(2027, 3, 10);
        // With no month flagged there is no next date, and the result is an invalid QDate.
        QTest::newRow("no month") << QDate(2026, 5, 1) << 1 << months({}) << QDate();
    }
    void nextScheduledDate()
    {
        QFETCH(QDate, current);
        QFETCH(int, day);
        QFETCH(Months, flags);
        QFETCH(QDate, next);
        QCOMPARE(qv::documents::nextScheduledDate(current, day, flags), next);
    }
};

// Runs with a QCoreApplication, so no display is needed. The Q_OBJECT class is defined in a .cpp,
// so its moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_DocumentRules)
#include "tst_documentrules.moc"
