/*
 * Runs one grid model through the ways the program sets it up, checking what cells show, what
 * typed values become and what happens when a value is refused. A write enters through setData, is
 * converted to the field's type, and is posted to the dataset within the same call; a refusal
 * comes back as false, with a signal carrying the reason unless the rule aborted silently. Results
 * are mostly read from the dataset's stored rows and not from the model, so a half-finished edit
 * cannot pass for a saved one. The Rows fixture supplies two records with an empty change log, on
 * which the counts and "before" values rely. Tests that switch the interface language restore
 * Spanish when they end.
 */
#include "forms/base/datasettablemodel.h"
#include "core/localizer.h"
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"

#include <QDate>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using qv::data::DataSetState;
using qv::data::FieldType;

// Every grid over a dataset (a record's XML rows, a document's lines, a group's rights) shows a
// value the same way and writes it the same way: a value the dataset refuses leaves the record
// as it was, never a half-edited record behind.
class tst_DataSetTableModel : public QObject
{
    Q_OBJECT
private slots:
    void shows_data();
    void shows();
    void refusedValueLeavesRecord_data();
    void refusedValueLeavesRecord();
    void typedText_data();
    void typedText();
    void numbersFollowTheInterfaceLanguage_data();
    void numbersFollowTheInterfaceLanguage();
    void refusedValueKeepsNewRow();
    void readOnlyGridAndColumns();
    void postedValueKeepsViews();
    void captions();
};

namespace {

// The grids the program builds over a dataset.
enum class Grid { RecordRows, DocumentLines, GroupRights };

// Order matters here: the fixture defines its fields in this sequence, so a field's place in the
// list is also its place in a stored row's values, for example 5 for Pagado.
const QStringList kFields = {QStringLiteral("ID_LINEAS"), QStringLiteral("Descripcion"), QStringLiteral("Saldo"),
                             QStringLiteral("Importe"),   QStringLiteral("Fecha"),       QStringLiteral("Pagado")};

// The text labels the data rows, so a failure names the grid setup it happened in.
const std::pair<Grid, const char *> kGrids[] = {
    {Grid::RecordRows, "record rows"}, {Grid::DocumentLines, "document lines"}, {Grid::GroupRights, "group rights"}};

// Two posted records with a dataset, source and model over them. Record 1 has Importe 10 and
// record 2 has 20; Pagado is false in both, while Saldo and Fecha stay null.
struct Rows
{
    // Declared in order of dependence: the model is destroyed before the source it reads, and the
    // source before the dataset.
    qv::data::ClientDataSet set;
    qv::data::DataSource source;
    std::unique_ptr<qv::forms::DataSetTableModel> model;

    explicit Rows(Grid grid)
    {
        set.addFieldDef({kFields.at(0), FieldType::Integer});
        set.addFieldDef({kFields.at(1), FieldType::String, 50});
        set.addFieldDef({kFields.at(2), FieldType::Float});
        set.addFieldDef({kFields.at(3), FieldType::Float});
        set.addFieldDef({kFields.at(4), FieldType::Date});
        set.addFieldDef({kFields.at(5), FieldType::Boolean});
        set.createDataSet();
        for (int id : {1, 2}) {
            set.append();
            set.setValue(kFields.at(0), id);
            set.setValue(kFields.at(1), QStringLiteral("Línea %1").arg(id));
            set.setValue(kFields.at(3), 10.0 * id);
            set.setValue(kFields.at(5), false);
            set.post();
        }
        // Folds the two inserts into the base data so that changeCount starts at 0. Without it the
        // tests that expect no changes after a refusal would count the fixture's own records.
        set.mergeChangeLog();
        // Leaves the cursor on the first record. Tests that write to row 1 through the model
        // therefore also check that it moves to the right record before editing.
        set.first();
        source.setDataSet(&set);
        // Each as its window builds it: every field, or the named ones with some shown only.
        if (grid == Grid::GroupRights) {
            // Five of the six fields in an order of their own: Pagado is column 0 although it is
            // field 5, and ID_LINEAS has no column. Code that mixed up column and field numbers
            // would fail in this setup.
            model = std::make_unique<qv::forms::DataSetTableModel>(
                &source, QStringList{kFields.at(5), kFields.at(3), kFields.at(2), kFields.at(4), kFields.at(1)});
            model->setReadOnlyFields({kFields.at(2)});
        } else {
            model = std::make_unique<qv::forms::DataSetTableModel>(&source);
        }
    }
    // Finds the column by name because the same field sits at different positions in the different
    // setups.
    QModelIndex cell(int row, const QString &field) const { return model->index(row, model->columnOf(field)); }
};

} // namespace

Q_DECLARE_METATYPE(Grid)

void tst_DataSetTableModel::shows_data()
{
    QTest::addColumn<Grid>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("check");
    struct Case
    {
        const char *name;
        QString field;
        QVariant value;
        QString text;
        QVariant check;
    };
    // 2.675 has no exact binary form and is held as slightly less, so plain rounding of the double
    // would give 2,67; the expected 2,68 requires rounding the decimal number as written. An empty
    // check value means that the cell offers no check state at all, which differs from Unchecked,
    // the state a null Boolean shows.
    const QList<Case> cases = {
        {"large number, no exponent", QStringLiteral("Saldo"), 1234567.5, QStringLiteral("1.234.567,5"), {}},
        {"tiny number, no exponent", QStringLiteral("Saldo"), 0.00001, QStringLiteral("0,00001"), {}},
        {"amount rounded half away from zero", QStringLiteral("Importe"), 2.675, QStringLiteral("2,68"), {}},
        {"negative amount", QStringLiteral("Importe"), -0.5, QStringLiteral("-0,50"), {}},
        {"date day first", QStringLiteral("Fecha"), QDate(2026, 12, 31), QStringLiteral("31/12/2026"), {}},
        {"Boolean as a check mark", QStringLiteral("Pagado"), true, QString(), int(Qt::Checked)},
        {"empty Boolean unticked", QStringLiteral("Pagado"), QVariant(), QString(), int(Qt::Unchecked)},
    };
    for (const auto &[grid, gridName] : kGrids) {
        for (const Case &c : cases)
            QTest::addRow("%s: %s", gridName, c.name) << grid << c.field << c.value << c.text << c.check;
    }
}

void tst_DataSetTableModel::shows()
{
    QFETCH(Grid, grid);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QVariant, check);
    Rows rows(grid);
    // Record numbers start at 1 and model rows at 0, so record 2 is row 1. The value is set on the
    // dataset itself, which lets the Saldo cases run even where the grid holds that column
    // read-only.
    rows.set.setRecNo(2);
    rows.set.edit();
    rows.set.setValue(field, value);
    rows.set.post();
    const QModelIndex cell = rows.cell(1, field);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), text);
    QCOMPARE(cell.data(Qt::CheckStateRole), check);
    // The record being edited shows the same as when it is stored.
    rows.set.edit();
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), text);
    rows.set.cancel();
}

void tst_DataSetTableModel::refusedValueLeavesRecord_data()
{
    QTest::addColumn<Grid>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");
    // An empty refusal means that no rule is set up and the value itself fails: "doce" is no
    // number and "ayer" no date. The other three words tell the test which obstacle to put in the
    // way of the post.
    for (const auto &[grid, gridName] : kGrids) {
        QTest::addRow("%s: no number", gridName) << grid << "Importe" << QVariant(QStringLiteral("doce")) << "";
        QTest::addRow("%s: no date", gridName) << grid << "Fecha" << QVariant(QStringLiteral("ayer")) << "";
        QTest::addRow("%s: required left empty", gridName) << grid << "Descripcion" << QVariant() << "required";
        QTest::addRow("%s: refused by a rule", gridName) << grid << "Importe" << QVariant(-1.0) << "error";
        QTest::addRow("%s: stopped by a rule", gridName) << grid << "Importe" << QVariant(-1.0) << "abort";
    }
}

void tst_DataSetTableModel::refusedValueLeavesRecord()
{
    QFETCH(Grid, grid);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    Rows rows(grid);
    if (refusal == QLatin1String("required"))
        rows.set.fieldByName(field).required = true;
    // Runs before each post and looks only at Importe, so the same handler that stops -1 lets the
    // 12.5 written at the end through. A null amount converts to 0 and passes too.
    rows.set.onBeforePost = [refusal](qv::data::DataSet &set) {
        if (set.value(QStringLiteral("Importe")).toDouble() >= 0)
            return;
        if (refusal == QLatin1String("error"))
            throw qv::data::DatabaseError(QStringLiteral("El importe no puede ser negativo."));
        if (refusal == QLatin1String("abort"))
            throw qv::data::Abort();
    };
    // Taken from the stored row, not from the current field value, which could be showing a
    // pending edit.
    const QVariant before = rows.set.rowSet().rows.at(1)->values.at(rows.set.fieldByName(field).index());
    QSignalSpy reasons(rows.model.get(), &qv::forms::DataSetTableModel::valueRefused);
    bool written = true;
    // Views call setData from inside Qt's event handling, where an exception has nobody to catch
    // it, so both DatabaseError and Abort must be turned into a false return.
    try {
        written = rows.model->setData(rows.cell(1, field), value, Qt::EditRole);
    } catch (...) {
        QFAIL("the refusal escaped the grid");
    }
    QVERIFY(!written);
    QCOMPARE(rows.set.state(), DataSetState::Browse);
    QCOMPARE(rows.set.recordCount(), 2);
    QCOMPARE(rows.set.rowSet().rows.at(1)->values.at(rows.set.fieldByName(field).index()), before);
    // Zero changes shows that the refused edit was cancelled, not posted and then reversed with an
    // entry left in the log.
    QCOMPARE(rows.set.changeCount(), 0);
    // The user reads why, unless a rule chose to stop silently.
    QCOMPARE(reasons.size(), refusal == QLatin1String("abort") ? 0 : 1);
    if (!reasons.isEmpty())
        QVERIFY(!reasons.first().first().toString().isEmpty());
    // The grid goes on working: the next sound value is kept.
    QVERIFY(rows.model->setData(rows.cell(1, QStringLiteral("Importe")), 12.5, Qt::EditRole));
    QCOMPARE(rows.set.state(), DataSetState::Browse);
    QCOMPARE(rows.set.rowSet().rows.at(1)->values.at(rows.set.fieldByName(QStringLiteral("Importe")).index()).toDouble(), 12.5);
}

void tst_DataSetTableModel::typedText_data()
{
    QTest::addColumn<Grid>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    // Typed text arrives as a string and must be stored in the field's own type: "1234,5" becomes
    // the number 1234.5 and is then shown regrouped as "1.234,50".
    for (const auto &[grid, gridName] : kGrids) {
        QTest::addRow("%s: decimal comma", gridName) << grid << "Importe" << "1234,5" << QVariant(1234.5) << "1.234,50";
        QTest::addRow("%s: day first", gridName) << grid << "Fecha" << "31/12/2026" << QVariant(QDate(2026, 12, 31)) << "31/12/2026";
        QTest::addRow("%s: text", gridName) << grid << "Descripcion" << "Portes" << QVariant(QStringLiteral("Portes")) << "Portes";
    }
}

void tst_DataSetTableModel::typedText()
{
    QFETCH(Grid, grid);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    Rows rows(grid);
    QVERIFY(rows.model->setData(rows.cell(1, field), typed, Qt::EditRole));
    QCOMPARE(rows.set.state(), DataSetState::Browse);
    const QVariant now = rows.set.rowSet().rows.at(1)->values.at(rows.set.fieldByName(field).index());
    // Dates are compared as dates, so the test does not depend on which date type the stored
    // variant holds.
    if (stored.typeId() == QMetaType::QDate)
        QCOMPARE(now.toDate(), stored.toDate());
    else
        QCOMPARE(now, stored);
    QCOMPARE(rows.cell(1, field).data(Qt::DisplayRole).toString(), shown);
}

void tst_DataSetTableModel::numbersFollowTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("English amount") << "English" << "Importe" << 1234567.5 << "1,234,567.50" << "1,234.5" << 1234.5;
    QTest::newRow("English plain number") << "English" << "Saldo" << 0.125 << "0.125" << "-0.125" << -0.125;
    // One digit after the comma cannot be a thousands group, so "1,5" is taken as 1.5 even in
    // English.
    QTest::newRow("English comma where no grouping fits") << "English" << "Saldo" << 1234.0 << "1,234" << "1,5" << 1.5;
    QTest::newRow("Spanish amount") << "Español" << "Importe" << 1234567.5 << "1.234.567,50" << "1.234,5" << 1234.5;
    QTest::newRow("Spanish four digits grouped") << "Español" << "Importe" << 1234.5 << "1.234,50" << "1234,5" << 1234.5;
    // The Spanish counterpart: in "0.125" the point cannot be grouping after a lone zero, so it is
    // read as a decimal point. In the next row "1.250" is a valid group and becomes 1250.
    QTest::newRow("Spanish point where no grouping fits") << "Español" << "Saldo" << 0.125 << "0,125" << "0.125" << 0.125;
    QTest::newRow("Spanish point as grouping") << "Español" << "Saldo" << 1e6 << "1.000.000" << "1.250" << 1250.0;
    QTest::newRow("German amount") << "Deutsch" << "Importe" << 1234567.5 << "1.234.567,50" << "1.234,5" << 1234.5;
    // The thousands separator shown is a narrow no-break space, written as an escape because it
    // looks like an ordinary space in source text.
    QTest::newRow("French amount") << "Français" << "Importe" << 1234567.5 << QStringLiteral("1\u202F234\u202F567,50")
                                   << "1 234,5" << 1234.5;
}

void tst_DataSetTableModel::numbersFollowTheInterfaceLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    qv::core::applyInterfaceLocale(language);
    // Runs on each way out, including the early return of a failed check, so that the next data
    // row starts from Spanish.
    const auto spanish = qScopeGuard([] { qv::core::applyInterfaceLocale(QStringLiteral("Español")); });
    // This setup leaves Saldo writable; with the group rights columns the typed Saldo values would
    // be turned away as read-only.
    Rows rows(Grid::DocumentLines);
    rows.set.setRecNo(2);
    rows.set.edit();
    rows.set.setValue(field, value);
    rows.set.post();
    QCOMPARE(rows.cell(1, field).data(Qt::DisplayRole).toString(), shown);
    QVERIFY(rows.model->setData(rows.cell(1, field), typed, Qt::EditRole));
    QCOMPARE(rows.set.rowSet().rows.at(1)->values.at(rows.set.fieldByName(field).index()).toDouble(), stored);
}

void tst_DataSetTableModel::refusedValueKeepsNewRow()
{
    // A row added from the navigator is the grid's last row until posted; a value its post
    // refuses leaves it pending with what was typed before.
    Rows rows(Grid::RecordRows);
    rows.set.fieldByName(QStringLiteral("Descripcion")).required = true;
    // The spy is attached once the fixture is ready, so it counts only the reset caused by the new
    // row; setting Importe afterwards adds none.
    QSignalSpy resets(rows.model.get(), &QAbstractItemModel::modelReset);
    rows.set.append();
    rows.set.setValue(QStringLiteral("Importe"), 7.0);
    QCOMPARE(rows.model->rowCount(), 3);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(rows.cell(2, QStringLiteral("Importe")).data().toString(), QStringLiteral("7,00"));
    // The number is sound, but the post fails because Descripcion is required and still empty.
    // Only this cell's value is taken back: Saldo is null again while Importe keeps its 7, and the
    // record stays in Insert.
    QVERIFY(!rows.model->setData(rows.cell(2, QStringLiteral("Saldo")), 3.5));
    QCOMPARE(rows.set.state(), DataSetState::Insert);
    QCOMPARE(rows.set.value(QStringLiteral("Importe")).toDouble(), 7.0);
    QVERIFY(rows.set.fieldByName(QStringLiteral("Saldo")).isNull());
    // Filling in the required field removes the obstacle, so this write posts the whole pending
    // row, including the 7 entered earlier.
    QVERIFY(rows.model->setData(rows.cell(2, QStringLiteral("Descripcion")), QStringLiteral("Portes")));
    QCOMPARE(rows.set.state(), DataSetState::Browse);
    QCOMPARE(rows.set.recordCount(), 3);
    QCOMPARE(rows.model->rowCount(), 3);
    QCOMPARE(rows.cell(2, QStringLiteral("Descripcion")).data().toString(), QStringLiteral("Portes"));
}

void tst_DataSetTableModel::readOnlyGridAndColumns()
{
    Rows rights(Grid::GroupRights);
    QCOMPARE(rights.model->columnCount(), 5);
    QCOMPARE(rights.model->fieldName(0), QStringLiteral("Pagado"));
    // The key was not among the names given to this grid, so it has no column and the lookup
    // answers -1.
    QCOMPARE(rights.model->columnOf(QStringLiteral("id_lineas")), -1);
    QVERIFY(rights.model->flags(rights.cell(0, QStringLiteral("Pagado"))) & Qt::ItemIsUserCheckable);
    QVERIFY(!(rights.model->flags(rights.cell(0, QStringLiteral("Saldo"))) & Qt::ItemIsEditable));
    QVERIFY(!rights.model->setData(rights.cell(0, QStringLiteral("Saldo")), 1.0));
    // The check state arrives as Qt::Checked and has to be stored as a Boolean true, not as the
    // number behind the enum.
    QVERIFY(rights.model->setData(rights.cell(0, QStringLiteral("Pagado")), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(rights.set.rowSet().rows.at(0)->values.at(5), QVariant(true));
    // A check mark is no text: a text column takes no check state.
    QVERIFY(!rights.model->setData(rights.cell(0, QStringLiteral("Descripcion")), Qt::Checked, Qt::CheckStateRole));

    Rows lines(Grid::DocumentLines);
    // The switch covers the whole grid and can be undone: the write is refused with nothing logged
    // while it is on, and the same write succeeds once it is off.
    lines.model->setReadOnly(true);
    QVERIFY(!(lines.model->flags(lines.cell(0, QStringLiteral("Importe"))) & Qt::ItemIsEditable));
    QVERIFY(!lines.model->setData(lines.cell(0, QStringLiteral("Importe")), 1.0));
    QCOMPARE(lines.set.changeCount(), 0);
    lines.model->setReadOnly(false);
    QVERIFY(lines.model->setData(lines.cell(0, QStringLiteral("Importe")), 1.0));
}

void tst_DataSetTableModel::postedValueKeepsViews()
{
    // A typed value or a scroll redraws the cells; only a change of shape starts the views over
    // (so an open cell editor and the current cell survive an edit).
    Rows rows(Grid::DocumentLines);
    QSignalSpy resets(rows.model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(rows.model.get(), &QAbstractItemModel::dataChanged);
    QVERIFY(rows.model->setData(rows.cell(0, QStringLiteral("Importe")), 3.0));
    // Moves the cursor as scrolling would; the number of rows and columns stays the same, so no
    // reset may follow.
    rows.set.setRecNo(2);
    QCOMPARE(resets.size(), 0);
    QVERIFY(!changes.isEmpty());
    // Removing a record changes the row count, which the views can only follow through a reset,
    // and exactly one is expected.
    rows.set.deleteRecord();
    QCOMPARE(resets.size(), 1);
    QCOMPARE(rows.model->rowCount(), 1);
    // A closed dataset leaves the model alive but empty, with neither rows nor columns.
    rows.set.close();
    QCOMPARE(rows.model->rowCount(), 0);
    QCOMPARE(rows.model->columnCount(), 0);
}

void tst_DataSetTableModel::captions()
{
    Rows rows(Grid::DocumentLines);
    QCOMPARE(rows.model->headerData(rows.model->columnOf(QStringLiteral("Descripcion")), Qt::Horizontal).toString(),
             QStringLiteral("Descripción"));
    // A label the dataset carries wins over the catalogue; one the window sets wins over both.
    rows.set.fieldByName(QStringLiteral("Saldo")).displayLabel = QStringLiteral("Saldo pendiente");
    const int saldo = rows.model->columnOf(QStringLiteral("Saldo"));
    QCOMPARE(rows.model->headerData(saldo, Qt::Horizontal).toString(), QStringLiteral("Saldo pendiente"));
    // Set on the model for this one column; the dataset's own label stays "Saldo pendiente"
    // underneath.
    QVERIFY(rows.model->setHeaderData(saldo, Qt::Horizontal, QStringLiteral("Debe")));
    QCOMPARE(rows.model->headerData(saldo, Qt::Horizontal).toString(), QStringLiteral("Debe"));
}

QTEST_MAIN(tst_DataSetTableModel)
#include "tst_datasettablemodel.moc"
