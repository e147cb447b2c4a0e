/*
 * Checks that a column's name and type decide its caption and how its value reads, first through
 * the plain functions cellText and columnCaption and then through the places that show them. The
 * same rules are followed into a list over an SQLite table, a grid model over an in-memory
 * dataset, and an edit box bound to one field. The edit box is also tested in the other direction,
 * from typed text back to the stored number. The interface locale is state shared by the whole
 * program, so the test that changes it puts Spanish back before the next one runs.
 */
#include "formstestkit.h"

#include "core/localizer.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/datasettablemodel.h"
#include "forms/base/dbcontrols.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

using qv::data::FieldType;
using qv::test::FormsFixture;

// Grids and editors show captions instead of column names, and values in the interface
// language's notation (Spanish unless another is chosen) with the decimals of their kind.
class tst_ColumnPresentation : public QObject
{
    Q_OBJECT
private slots:
    void cellText_data();
    void cellText();
    void captions_data();
    void captions();
    void listShowsCaptionsAndCheckMarks();
    void lineGridShowsCaptionsAndCheckMarks();
    void editorShowsAmountsWithTheirDecimals();
    void editorReadsTheInterfaceLanguage_data();
    void editorReadsTheInterfaceLanguage();
};

void tst_ColumnPresentation::cellText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // The type is Float in each of the number rows, so it is the field name that picks the
    // decimals: TOTAL, Importe and Precio get exactly two, while IVA, Descuento and Cantidad show
    // only as many as the value needs.
    QTest::newRow("money keeps two decimals") << "TOTAL" << FieldType::Float << QVariant(544.5) << "544,50";
    QTest::newRow("money grouped in thousands") << "Importe" << FieldType::Float << QVariant(1234567.891) << "1.234.567,89";
    QTest::newRow("rate without trailing zeros") << "IVA" << FieldType::Float << QVariant(21.0) << "21";
    QTest::newRow("rate with its decimals") << "Descuento" << FieldType::Float << QVariant(10.5) << "10,5";
    QTest::newRow("quantity as typed") << "Cantidad" << FieldType::Float << QVariant(2.125) << "2,125";
    QTest::newRow("negative money") << "Precio" << FieldType::Float << QVariant(-3.1) << "-3,10";
    QTest::newRow("date day first") << "Fecha" << FieldType::DateTime << QVariant(QDateTime(QDate(2026, 12, 31), QTime(0, 0)))
                                    << "31/12/2026";
    // The text stays empty even for true because grids draw a Boolean through the check state; any
    // text here would appear beside the mark.
    QTest::newRow("Boolean shows no text") << "ConRE" << FieldType::Boolean << QVariant(true) << "";
    QTest::newRow("null shows nothing") << "TOTAL" << FieldType::Float << QVariant() << "";
    QTest::newRow("text as it is") << "Nombre" << FieldType::String << QVariant(QStringLiteral("Ana")) << "Ana";
}

void tst_ColumnPresentation::cellText()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(qv::forms::cellText(field, type, value), text);
}

void tst_ColumnPresentation::captions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    // The caption depends on the table as well as the column: ID_CLIENTES reads "Código" in
    // CLIENTES, where it is the table's own key, but "Cód. cliente" in INGRESOS, where it points
    // to another record.
    QTest::newRow("own key") << "CLIENTES" << "ID_CLIENTES" << "Código";
    QTest::newRow("party key of a document") << "INGRESOS" << "ID_CLIENTES" << "Cód. cliente";
    QTest::newRow("accent") << "CLIENTES" << "Direccion" << "Dirección";
    QTest::newRow("two words") << "CLIENTES" << "ConRE" << "Con RE";
    QTest::newRow("owner user") << "PRODUCTOS" << "IdUsuario" << "Usuario";
    QTest::newRow("total") << "INGRESOS" << "TOTAL" << "Total";
    // A column with no caption of its own falls back to its raw name, so a header is never left
    // blank.
    QTest::newRow("unknown column keeps its name") << "CLIENTES" << "MiCampo" << "MiCampo";
}

void tst_ColumnPresentation::captions()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QCOMPARE(qv::forms::columnCaption(table, field), caption);
}

void tst_ColumnPresentation::listShowsCaptionsAndCheckMarks()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The record is stored before the list is created, so row 0 exists when the cells are read
    // below.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, ConRE, Descuento) VALUES ('0001', 'Ana', :re, 7.5)"),
           {{QStringLiteral("re"), true}});
    qv::test::TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // Columns are looked up by field name, so the test holds whatever order the list puts them in.
    const auto header = [model](const QString &field) {
        return model->headerData(model->columnOf(field), Qt::Horizontal, Qt::DisplayRole).toString();
    };
    QCOMPARE(header(QStringLiteral("ID_CLIENTES")), QStringLiteral("Código"));
    QCOMPARE(header(QStringLiteral("Direccion")), QStringLiteral("Dirección"));
    QCOMPARE(header(QStringLiteral("ConRE")), QStringLiteral("Con RE"));
    const QModelIndex re = model->index(0, model->columnOf(QStringLiteral("ConRE")));
    QCOMPARE(re.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(re.data(Qt::DisplayRole).toString(), QString());
    QCOMPARE(model->index(0, model->columnOf(QStringLiteral("Descuento"))).data().toString(), QStringLiteral("7,5"));
}

void tst_ColumnPresentation::lineGridShowsCaptionsAndCheckMarks()
{
    qv::data::ClientDataSet set;
    // The order of these definitions fixes the column numbers used below: 1 is Descripcion, 2 is
    // Importe and 3 is Pagado.
    set.addFieldDef({QStringLiteral("ID_INGRESOS_DATOS"), FieldType::Integer});
    set.addFieldDef({QStringLiteral("Descripcion"), FieldType::String, 50});
    set.addFieldDef({QStringLiteral("Importe"), FieldType::Float});
    set.addFieldDef({QStringLiteral("Pagado"), FieldType::Boolean});
    set.createDataSet();
    set.append();
    set.fieldByName(QStringLiteral("ID_INGRESOS_DATOS")).setValue(1);
    set.fieldByName(QStringLiteral("Importe")).setValue(544.5);
    set.fieldByName(QStringLiteral("Pagado")).setValue(true);
    set.post();
    qv::data::DataSource source;
    source.setDataSet(&set);
    qv::forms::DataSetTableModel model(&source);
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Descripción"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("544,50"));
    QCOMPARE(model.index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(0, 3).data().toString(), QString());
    // A check mark is ticked off as a check box is.
    QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);
    // Unticking goes through the model alone; the dataset is then asked directly, which proves
    // that the value reached the record and not just the display.
    QVERIFY(model.setData(model.index(0, 3), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(set.fieldByName(QStringLiteral("Pagado")).asBoolean(), false);
}

namespace {

// One record with an amount of 1544.5, shown in an edit box bound to it.
struct BoundAmount
{
    BoundAmount()
    {
        set.addFieldDef({QStringLiteral("TOTAL"), FieldType::Float});
        set.createDataSet();
        set.append();
        set.fieldByName(QStringLiteral("TOTAL")).setValue(1544.5);
        set.post();
        source.setDataSet(&set);
        edit.setBinding(&source, QStringLiteral("TOTAL"));
    }
    // Members are destroyed in reverse order, so the edit box goes first, then the source, then
    // the dataset. Each one is gone before the object it points to.
    qv::data::ClientDataSet set;
    qv::data::DataSource source;
    qv::forms::DBEdit edit;
};

} // namespace

void tst_ColumnPresentation::editorShowsAmountsWithTheirDecimals()
{
    BoundAmount amount;
    qv::data::ClientDataSet &set = amount.set;
    qv::forms::DBEdit &edit = amount.edit;
    // Grouped in thousands as lists, line grids and printouts show it.
    QCOMPARE(edit.text(), QStringLiteral("1.544,50"));
    // Leaving the box unchanged writes nothing back.
    emit edit.editingFinished();
    // Still being in Browse shows that no edit was started. The box holds "1.544,50" while the
    // field holds 1544.5, so a difference in notation alone must not count as a change.
    QCOMPARE(set.state(), qv::data::DataSetState::Browse);
    QCOMPARE(set.fieldByName(QStringLiteral("TOTAL")).value().toDouble(), 1544.5);
}

void tst_ColumnPresentation::editorReadsTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("Spanish grouped") << "Español" << "1.544,50" << "1.234,5" << 1234.5;
    QTest::newRow("Spanish ungrouped") << "Español" << "1.544,50" << "1234,5" << 1234.5;
    // Typed decimals are stored in full although TOTAL shows only two: "-0,125" becomes -0.125,
    // not -0.13.
    QTest::newRow("Spanish plain") << "Español" << "1.544,50" << "-0,125" << -0.125;
    QTest::newRow("English grouped") << "English" << "1,544.50" << "1,234.5" << 1234.5;
    QTest::newRow("English ungrouped") << "English" << "1,544.50" << "1234.5" << 1234.5;
    QTest::newRow("English plain") << "English" << "1,544.50" << "0.125" << 0.125;
}

void tst_ColumnPresentation::editorReadsTheInterfaceLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    // The language has to be set before the box is bound, because the first comparison expects the
    // initial text to be in that language's notation already.
    qv::core::applyInterfaceLocale(language);
    // A failing QCOMPARE returns from the function at once, so the reset sits in a scope guard;
    // otherwise one failed English row would leave the later tests reading English numbers.
    const auto spanish = qScopeGuard([] { qv::core::applyInterfaceLocale(QStringLiteral("Español")); });
    BoundAmount amount;
    qv::data::ClientDataSet &set = amount.set;
    qv::forms::DBEdit &edit = amount.edit;
    QCOMPARE(edit.text(), shown);
    // The record is put into edit state by hand because the text is set from code, not typed by a
    // user. The value is then read from the record while the edit is still open, as the test never
    // posts it.
    set.edit();
    edit.setText(typed);
    emit edit.editingFinished();
    QCOMPARE(set.fieldByName(QStringLiteral("TOTAL")).value().toDouble(), stored);
}

QTEST_MAIN(tst_ColumnPresentation)
#include "tst_columnpresentation.moc"
