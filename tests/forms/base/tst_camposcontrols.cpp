/*
 * Checks how the user-defined fields described in CAMPOS become editor controls, list columns and
 * grid columns. The tests of campoControlFor, CampoDef::property and pickerClassFor need no
 * database; the others build a FormsFixture, add fields with addCampo and only then open a form,
 * because a form takes its fields as they stand when it opens. Edits are made through the form's
 * own widgets and models, and the outcome is read from the dataset, by SQL or from the last alert.
 * Tests with a backend column run once per backend, the rest of the database tests on sqlite.
 */
#include "formstestkit.h"
#include "../../mail/webenginetest.h"
#include "support/scripteddialogs.h"

#include "core/classregistry.h"
#include "core/schema/schemaupgrader.h"
#include "forms/base/camposcontrols.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/datasettablemodel.h"
#include "forms/base/dbeditors.h"
#include "forms/base/editorrepository.h"
#include "forms/base/formhelpers.h"
#include "forms/base/popupeditors.h"
#include "forms/campos/camposservice.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/layoutcontrol.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QHeaderView>
#include <QFile>
#include <QFrame>
#include <QPainter>
#include <QPdfWriter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWebEngineView>

using qv::forms::CampoControlKind;
using qv::test::FormsFixture;
using qv::test::TListaClientes;

// Qt Test keeps the values of a data column as meta types, so both enums need this before
// addColumn and QFETCH can use them. It has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(qv::forms::CampoControlKind)
Q_DECLARE_METATYPE(qv::barcode::BarcodeKind)

namespace {

// The caption of `field` in a customers list opened now; "(none)" without such a column.
QString listCaption(const QString &field)
{
    // A new list is built for each call and destroyed on return. The caption therefore shows what
    // a list opened at this moment reads from CAMPOS, which the tests that change fields between
    // two calls rely on.
    TListaClientes list;
    list.show();
    const int column = list.dxServerModeFireDACDataSource1->columnOf(field);
    // A missing column gets a text of its own, so a failed comparison tells it apart from a column
    // with an empty caption.
    return column < 0 ? QStringLiteral("(none)")
                      : list.dxServerModeFireDACDataSource1->headerData(column, Qt::Horizontal).toString();
}

// Serves as the whole body of the _data slots that need nothing but the backend; the test then
// fetches it under the name "backend".
void addBackends()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// A user-defined field of a table (the customers unless named) with its column.
void addCampo(FormsFixture &f, const QString &campo, const QString &tipo, const QString &valores = QString(),
              const QString &propiedades = QString(), bool deshabilitado = false,
              const QString &tabla = QStringLiteral("CLIENTES"))
{
    qv::campos::CampoRow row;
    row.tabla = tabla;
    row.campo = campo;
    // Derived from the name, so that tests can tell a caption taken from CAMPOS from the program's
    // own: "Talla" is shown as "Talla etiqueta".
    row.etiqueta = campo + QStringLiteral(" etiqueta");
    row.valores = valores;
    row.propiedades = propiedades;
    row.deshabilitado = deshabilitado;
    // The fields editor offers no colour kind: such a field is a number column described as one.
    const bool colour = tipo == QLatin1String("Color");
    row.tipo = colour ? QStringLiteral("Número") : tipo;
    qv::campos::CamposService(f.db()).addField(row);
    // Matches by field name alone, whatever the table, so a colour field should not share its name
    // with another field of the same test.
    if (colour)
        f.exec(QStringLiteral("UPDATE CAMPOS SET Tipo = 'Color' WHERE Campo = :c"), {{QStringLiteral("c"), campo}});
}

// The customers' field "Pago": a look-up of the payment methods, which hold only "01" Contado.
void addPaymentLookup(FormsFixture &f)
{
    // Clears whatever payment methods the new database came with; the tests count the entries of
    // the look-up exactly.
    f.exec(QStringLiteral("DELETE FROM FORMAS_PAGO"));
    f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('01', 'Contado')"));
    // The first column of the statement is the key that is stored and the second the name that is
    // shown: '01' is kept, "Contado" appears.
    addCampo(f, QStringLiteral("Pago"), QStringLiteral("Texto"),
             QStringLiteral("SELECT ID_FORMAS_PAGO, Nombre FROM FORMAS_PAGO ORDER BY ID_FORMAS_PAGO"));
}

// A document editor's lines grid over `lines`, with the columns of the user-defined fields of `table`.
struct LinesGrid
{
    // Declared before the editor, so it is destroyed after it: the grid and its model, children of
    // the editor, still have their source while they go. The dataset is not owned and must outlive
    // this object.
    qv::data::DataSource source;
    TQDBForm editor;
    QTableView *grid = nullptr;
    qv::forms::DataSetTableModel *model = nullptr;
    LinesGrid(qv::data::DataSet &lines, const QString &table)
    {
        source.setDataSet(&lines);
        editor.setObjectName(QStringLiteral("FormLineas"));
        grid = new QTableView(&editor);
        grid->setObjectName(QStringLiteral("cxGridLineas"));
        model = new qv::forms::DataSetTableModel(&source, grid);
        grid->setModel(model);
        // Comes last because it gives delegates, widths and positions to columns, which the grid
        // has only once the model is set.
        editor.AddFieldsToGrid(grid, table);
    }
};

// An empty packet of two columns with the template parameters of the grid.
QString gridTemplate()
{
    qv::data::ClientDataSet rows;
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Fecha"), qv::data::FieldType::String, 20});
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Nota"), qv::data::FieldType::String, 100});
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Interno"), qv::data::FieldType::String, 10});
    rows.createDataSet();
    // The parameter names are made of a fixed prefix, the column and a setting. Here Nota gets
    // another caption, Interno is hidden and Fecha gets a list of two choices;
    // xmlGridFromTheTemplate checks the three of them by column position, so the order of the
    // field definitions above matters.
    rows.setPacketParam(QStringLiteral("morvaneNotaLabel"), QStringLiteral("Anotación"));
    rows.setPacketParam(QStringLiteral("morvaneInternoVisible"), QStringLiteral("False"));
    rows.setPacketParam(QStringLiteral("morvaneFechaEditor"), QStringLiteral("ComboBox"));
    rows.setPacketParam(QStringLiteral("morvaneFechaEditorValues"), QStringLiteral("hoy;mañana"));
    return rows.xmlData();
}

// Searches the whole editor by object name and type, and gives null when either differs. Asking
// for a plain QWidget therefore also proves that no widget of whatever class has that name. It
// finds actions and datasets as well, since these are QObjects.
template<typename T>
T *control(TQDBFormList &list, const QString &name)
{
    return list.pFormEdit->findChild<T *>(name);
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in _data as
// the rows of the test it is named after. Databases are made anew for each run, but classes put in
// the ClassRegistry belong to the process, so what one test registers is still there for the next.
class tst_CamposControls : public QObject
{
    Q_OBJECT
private slots:
    void kindToControl_data();
    void kindToControl();
    void barcodeKinds_data();
    void barcodeKinds();
    void propertiesReadAsCommaText_data();
    void propertiesReadAsCommaText();
    void pickerClassFromTheTable();
    void editorGetsTheFieldControls_data() { addBackends(); }
    void editorGetsTheFieldControls();
    void lookupWithPickerButton_data() { addBackends(); }
    void lookupWithPickerButton();
    void pickerShowsARowCreatedInsideIt_data() { addBackends(); }
    void pickerShowsARowCreatedInsideIt();
    void writingStatementRefused_data();
    void writingStatementRefused();
    void listColumnsFromTheFields();
    void listsFollowTheFieldsEditor_data() { addBackends(); }
    void listsFollowTheFieldsEditor();
    void anotherInstallationsFieldsShow_data() { addBackends(); }
    void anotherInstallationsFieldsShow();
    void linesGridColumnsFromTheFields();
    void memoColumnEditedInItsPopup();
    void xmlGridFromTheTemplate();
    void pictureShownFromWhereverItIs();
};

void tst_CamposControls::kindToControl_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("valores");
    QTest::addColumn<CampoControlKind>("kind");
    QTest::addColumn<QString>("item");
    using K = CampoControlKind;
    // The last column is the name of the editor item expected for the kind. It stays empty where
    // the kind has none, as for the XML grid and the colour.
    QTest::newRow("text") << "Texto" << "" << K::Text << "qText";
    QTest::newRow("text lines") << "Texto" << "Rojo\nVerde" << K::FixedCombo << "qComboBox";
    QTest::newRow("text sql") << "Texto" << "SELECT ID_CLIENTES, Nombre FROM CLIENTES" << K::SqlLookup << "qLookupComboBox";
    // A column aliased AS XML is what sets this statement apart from the plain look-up of the row
    // above.
    QTest::newRow("text xml sql") << "Texto" << "SELECT Datos AS XML, Id, Nombre FROM T" << K::XmlLookup << "qLookupComboBox";
    // The keyword is matched in capitals: in lower case the text is an ordinary list, here with a
    // single choice.
    QTest::newRow("text lowercase select is a list") << "Texto" << "select a from b" << K::FixedCombo << "qComboBox";
    QTest::newRow("toggle") << "Sí/No" << "qToggle" << K::Toggle << "qToggle";
    QTest::newRow("check") << "Sí/No" << "" << K::CheckBox << "qCheckBox";
    QTest::newRow("date") << "Fecha" << "" << K::Date << "qDate";
    QTest::newRow("date time") << "Fecha" << "qDateTime" << K::DateTime << "qDateTime";
    QTest::newRow("number") << "Número" << "" << K::Number << "qFloat";
    QTest::newRow("number money") << "Número" << "qMoney" << K::Number << "qMoney";
    QTest::newRow("number percent") << "Número" << "qPercent2d" << K::Number << "qPercent2d";
    // qRTF is a known item, as the rich memo below shows, but not one for numbers, so the field
    // falls back to qFloat just as it does for a text that names no item.
    QTest::newRow("number unknown") << "Número" << "qRTF" << K::Number << "qFloat";
    QTest::newRow("number any text") << "Número" << "dinero" << K::Number << "qFloat";
    QTest::newRow("memo") << "Memo" << "" << K::Memo << "qMemo";
    QTest::newRow("memo rich") << "Memo" << "qRTF" << K::RichText << "qRTF";
    // The XML declaration at the start turns a memo into a grid; the rest of the text is the
    // template of its rows.
    QTest::newRow("memo xml") << "Memo" << "<?xml version=\"1.0\"?><DATAPACKET/>" << K::XmlGrid << "";
    QTest::newRow("picture") << "Imagen" << "" << K::Picture << "qLink";
    QTest::newRow("code") << "Código" << "EAN13" << K::Barcode << "qText";
    QTest::newRow("mail") << "Enlace" << "qMail" << K::Mail << "qMail";
    QTest::newRow("link") << "Enlace" << "" << K::Link << "qLink";
    QTest::newRow("signature") << "Firma" << "" << K::Signature << "qImage";
    QTest::newRow("colour") << "Color" << "FF0000,Rojo" << K::Color << "";
    // An unknown kind gets no control even when its values name a good item: qMoney works under
    // Número but not here.
    QTest::newRow("unknown kind") << "Moneda" << "qMoney" << K::None << "";
    QTest::newRow("empty kind") << "" << "" << K::None << "";
}

void tst_CamposControls::kindToControl()
{
    QFETCH(QString, tipo);
    QFETCH(QString, valores);
    QFETCH(CampoControlKind, kind);
    QFETCH(QString, item);
    // A pure function of the two texts: it needs neither a database nor a form, so new kinds are
    // cheapest to cover as rows of this table.
    const qv::forms::CampoControl control = qv::forms::campoControlFor(tipo, valores);
    QCOMPARE(control.kind, kind);
    QCOMPARE(control.item, item);
}

void tst_CamposControls::barcodeKinds_data()
{
    using B = qv::barcode::BarcodeKind;
    QTest::addColumn<QString>("valores");
    QTest::addColumn<B>("kind");
    // "Code39Ext" also contains "39", so the longer name has to be tried first or the field would
    // end up as plain Code 39. The same holds for 93.
    QTest::newRow("39Ext before 39") << "Code39Ext" << B::Code39Extended;
    QTest::newRow("39") << "39" << B::Code39;
    QTest::newRow("93Ext before 93") << "93Ext" << B::Code93Extended;
    // With several names in the text a fixed precedence decides, not the position. These rows pin
    // part of it: UPCE goes before UPCA, UPCA before 128, and 128 before 39.
    QTest::newRow("128 first") << "128 39" << B::Code128;
    QTest::newRow("EAN13") << "EAN13" << B::Ean13;
    QTest::newRow("UPCA wins") << "128 UPCA" << B::UpcA;
    QTest::newRow("UPCE wins over UPCA") << "UPCA UPCE" << B::UpcE;
    // A text that names no known code, or an empty one, gives a QR code instead of an error.
    QTest::newRow("nothing named") << "barras" << B::Qr;
    QTest::newRow("empty") << "" << B::Qr;
}

void tst_CamposControls::barcodeKinds()
{
    QFETCH(QString, valores);
    QFETCH(qv::barcode::BarcodeKind, kind);
    QCOMPARE(qv::forms::campoControlFor(QStringLiteral("Código"), valores).barcode, kind);
}

void tst_CamposControls::propertiesReadAsCommaText_data()
{
    QTest::addColumn<QString>("propiedades");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Pen=3\nColor=255" << "Color" << "255";
    QTest::newRow("case of the name") << "pen=3" << "Pen" << "3";
    // Quotes may enclose the value alone, as here, or the whole line, as in the next row; in both
    // cases the comma inside stays part of the value.
    QTest::newRow("quoted value") << "SQLBase=\"SELECT Id, Nombre FROM T\"\nField=X" << "SQLBase" << "SELECT Id, Nombre FROM T";
    QTest::newRow("quoted line") << "\"SQLBase=SELECT a, b FROM T\"" << "SQLBase" << "SELECT a, b FROM T";
    // Outside quotes a comma ends the entry but a space does not: the value read is "SELECT a",
    // and the rest of the statement is lost to it.
    QTest::newRow("unquoted comma cuts") << "SQLBase=SELECT a, b FROM T" << "SQLBase" << "SELECT a";
    // Without the C++ escapes the value is "di ""hola""" in quotes. The outer pair is dropped and
    // each doubled quote becomes one, which leaves di "hola".
    QTest::newRow("doubled quote") << "Texto=\"di \"\"hola\"\"\"" << "Texto" << "di \"hola\"";
    // A property that is not there reads as empty text, so callers can't tell it from one set to
    // nothing.
    QTest::newRow("missing") << "Pen=3" << "Width" << "";
    QTest::newRow("windows lines") << "Width=80\r\nIndex=2" << "Index" << "2";
}

void tst_CamposControls::propertiesReadAsCommaText()
{
    QFETCH(QString, propiedades);
    QFETCH(QString, name);
    QFETCH(QString, value);
    qv::forms::CampoDef def;
    def.propiedades = propiedades;
    QCOMPARE(def.property(name), value);
}

void tst_CamposControls::pickerClassFromTheTable()
{
    // The class name is a fixed prefix and the table after FROM without its underscores, so
    // FORMAS_PAGO gives FORMASPAGO. The capitals stay, while the classes are registered in mixed
    // case, so finding them has to ignore case. A statement without a table gives an empty name.
    QCOMPARE(qv::forms::pickerClassFor(QStringLiteral("SELECT ID_FORMAS_PAGO, Nombre FROM FORMAS_PAGO ORDER BY 2")),
             QStringLiteral("TQDBFormListFORMASPAGO"));
    QCOMPARE(qv::forms::pickerClassFor(QStringLiteral("SELECT 1")), QString());
}

void tst_CamposControls::editorGetsTheFieldControls()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    addCampo(f, QStringLiteral("Importe"), QStringLiteral("Número"), QStringLiteral("qMoney"));
    addCampo(f, QStringLiteral("Talla"), QStringLiteral("Texto"), QStringLiteral("S\nM\nL"));
    // Three entries, but "zz" is not a colour and is dropped. The combo is expected to hold two,
    // with Azul moved up to index 1.
    addCampo(f, QStringLiteral("Tono"), QStringLiteral("Color"), QStringLiteral("FF0000,Rojo\nzz,malo\n0000FF,Azul"));
    // The Field property makes the barcode draw another column, here the customer's name, instead
    // of its own.
    addCampo(f, QStringLiteral("Barras"), QStringLiteral("Código"), QStringLiteral("EAN13"), QStringLiteral("Field=Nombre"));
    addCampo(f, QStringLiteral("Vip"), QStringLiteral("Sí/No"));
    addCampo(f, QStringLiteral("Bloqueado"), QStringLiteral("Texto"), QString(), QString(), true);
    addCampo(f, QStringLiteral("Firma"), QStringLiteral("Firma"), QString(), QStringLiteral("Pen=4\nColor=16711680"));
    // Describes a column of the program with a kind that does not exist. No control of its own may
    // come of it, so the generic editor still has to provide its usual one, EditNombre.
    f.exec(QStringLiteral("INSERT INTO CAMPOS (Tabla, Campo, Tipo, Etiqueta) VALUES ('CLIENTES', 'Nombre', 'Moneda', 'x')"));
    TListaClientes list;
    list.show();
    qv::ui::LayoutControl *layout = list.pFormEdit->dxLayoutControl;

    auto *importe = control<qv::forms::DBNumberEdit>(list, QStringLiteral("CLIENTESImporte"));
    QVERIFY(importe);
    QCOMPARE(importe->itemName(), QStringLiteral("qMoney"));
    QCOMPARE(layout->item(QStringLiteral("LayoutCLIENTESImporte"))->caption(), QStringLiteral("Importe etiqueta:"));
    auto *talla = control<qv::forms::DBComboBox>(list, QStringLiteral("CLIENTESTalla"));
    QVERIFY(talla);
    QCOMPARE(talla->count(), 3);
    QVERIFY(!talla->isEditable());
    auto *tono = control<qv::forms::DBColorComboBox>(list, QStringLiteral("CLIENTESTono"));
    QCOMPARE(tono->count(), 2);
    QCOMPARE(tono->itemText(1), QStringLiteral("Azul"));
    // The text is written red, green, blue but the number holds blue in its highest byte: 0000FF
    // becomes 0xFF0000, and FF0000 would become 255.
    QCOMPARE(tono->itemData(1).toInt(), 0xFF0000);
    auto *barras = control<qv::forms::DBBarcode>(list, QStringLiteral("CLIENTESBarrasBC"));
    QCOMPARE(barras->kind(), qv::barcode::BarcodeKind::Ean13);
    QCOMPARE(barras->dataField(), QStringLiteral("Nombre"));
    // The barcode reads Nombre, so the edit for the field's own value exists but is kept out of
    // sight.
    QVERIFY(control<QWidget>(list, QStringLiteral("CLIENTESBarras"))->isHidden());
    QVERIFY(control<qv::forms::DBCheckBox>(list, QStringLiteral("CLIENTESVip")));
    QCOMPARE(layout->item(QStringLiteral("LayoutCLIENTESVip"))->caption(), QString());
    auto *firma = control<qv::forms::DBImage>(list, QStringLiteral("CLIENTESFirma"));
    // The pen width travels in the tooltip of the signature control: Pen=4 in the properties is
    // read back as "4".
    QCOMPARE(firma->toolTip(), QStringLiteral("4"));
    QVERIFY(control<QWidget>(list, QStringLiteral("CLIENTESFirmaPL")));
    QVERIFY(!control<QWidget>(list, QStringLiteral("CLIENTESNombre")));

    // Editing shows the record in the field's format; a disabled field stays disabled.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetEdit1->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY(!control<QWidget>(list, QStringLiteral("CLIENTESBloqueado"))->isEnabled());
    QVERIFY(importe->isEnabled());
    QCOMPARE(barras->shownValue(), QStringLiteral("Ana"));
    // The generic editor does not add a second control for a field that has its own.
    QVERIFY(!control<QWidget>(list, QStringLiteral("EditImporte")));
    QVERIFY(control<QWidget>(list, QStringLiteral("EditNombre")));
    importe->setFocus();
    importe->setText(QStringLiteral("1234,5"));
    // setText does not emit editingFinished, so the signal is sent by hand to have the text taken
    // into the record. The comma is the decimal sign: "1234,5" is saved as 1234.5.
    emit importe->editingFinished();
    // Acts as the user's choice, which setCurrentIndex would not signal. Index 1 of S, M, L is
    // "M", the value looked for in the table below.
    talla->activated(1);
    qv::test::pressAceptar(list);
    // A refused save leaves the editor open, and the last alert then gives the reason in the
    // test's output.
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT Importe FROM CLIENTES WHERE ID_CLIENTES = '0001'")).toDouble(), 1234.5);
    QCOMPARE(f.value(QStringLiteral("SELECT Talla FROM CLIENTES WHERE ID_CLIENTES = '0001'")).toString(), QStringLiteral("M"));
}

void tst_CamposControls::lookupWithPickerButton()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Registered before the list is opened, since the picker button is expected for a look-up
    // whose table has a list class. A bare widget is enough because the picker is not opened in
    // this test.
    ClassRegistry::registerClass(QStringLiteral("TQDBFormListFormasPago"), [](QWidget *parent) { return new QWidget(parent); });
    addPaymentLookup(f);
    f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('02', 'Giro')"));
    TListaClientes list;
    list.show();
    auto *pago = control<qv::forms::DBLookupComboBox>(list, QStringLiteral("CLIENTESPago"));
    QVERIFY2(pago, qPrintable(f.lastAlert()));
    QCOMPARE(pago->count(), 2);
    QCOMPARE(pago->itemText(1), QStringLiteral("Giro"));
    QCOMPARE(pago->itemData(1).toString(), QStringLiteral("02"));
    // Compared in capitals because PostgreSQL folds unquoted column names to lower case.
    QCOMPARE(pago->keyField().toUpper(), QStringLiteral("ID_FORMAS_PAGO"));
    auto *picker = pago->lineEdit()->findChild<QAction *>(QStringLiteral("ButtonPicker"));
    QVERIFY(picker);
    // The action carries what it needs to open the picker: the registered class name in its text
    // and the key column in its tooltip.
    QCOMPARE(picker->text(), QStringLiteral("TQDBFormListFormasPago"));
    QCOMPARE(picker->toolTip().toUpper(), QStringLiteral("ID_FORMAS_PAGO"));
}

void tst_CamposControls::pickerShowsARowCreatedInsideIt()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // The payment methods' list, with the generic editor.
    class ListaFormasPago : public TQDBFormList
    {
    public:
        explicit ListaFormasPago(QWidget *parent)
            : TQDBFormList(parent)
        {
            sTabla = QStringLiteral("FORMAS_PAGO");
            sClave = QStringLiteral("ID_FORMAS_PAGO");
            sElemento = QStringLiteral("forma de pago");
            setRecordSql(QStringLiteral("SELECT * FROM FORMAS_PAGO"));
        }
    };
    // lookupWithPickerButton has registered a plain widget under this name in the same process.
    // This later registration has to replace it, or the cast to TQDBFormList below fails.
    ClassRegistry::registerClass(QStringLiteral("TQDBFormListFormasPago"), [](QWidget *parent) -> QWidget * {
        return new ListaFormasPago(parent);
    });
    addPaymentLookup(f);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    TListaClientes list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetEdit1->trigger();
    auto *pago = control<qv::forms::DBLookupComboBox>(list, QStringLiteral("CLIENTESPago"));
    QVERIFY2(pago, qPrintable(f.lastAlert()));
    bool seen = false;
    // Queued before the button is triggered, because the trigger blocks in the modal picker until
    // that closes. The timer fires inside the picker's event loop, while the captured locals are
    // still alive.
    QTimer::singleShot(0, [&] {
        auto *methods = qobject_cast<TQDBFormList *>(QApplication::activeModalWidget());
        QVERIFY(methods);
        // A failed QVERIFY in here leaves just the lambda, not the test. The flag, checked after
        // the picker closes, shows that the picker was really found.
        seen = true;
        // Added after the look-up was filled, so the combo does not know "02" yet and must read
        // its rows again to show the name.
        f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('02', 'Pagaré a 90 días')"));
        methods->ActionRefrescarExecute();
        QVERIFY(qv::test::focusKey(*methods, QStringLiteral("02")));
        // A double click on the focused row chooses it and closes the picker, which lets the
        // trigger below return.
        methods->cxGrid1ServerModeTableView1CellDblClick();
    });
    pago->lineEdit()->findChild<QAction *>(QStringLiteral("ButtonPicker"))->trigger();
    QVERIFY(seen);
    // Shown by its name, not as its bare code.
    QCOMPARE(pago->currentText(), QStringLiteral("Pagaré a 90 días"));
    // The record being edited holds the key, not the name; nothing has been saved to the table at
    // this point.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Pago")).toString(), QStringLiteral("02"));
}

void tst_CamposControls::writingStatementRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("valores");
    for (const QString &b : qv::test::backends()) {
        // Starts like a proper look-up with a key and a name, and writes only in what follows the
        // semicolon, so looking at the beginning of the text is not enough to refuse it.
        QTest::newRow(qPrintable(b + QStringLiteral(" second statement")))
            << b << "SELECT ID_CLIENTES, Nombre FROM CLIENTES; DELETE FROM CLIENTES";
        // The words SELECT and FROM are there, but inside a quoted text of a statement that
        // deletes; finding them must not make it a query.
        QTest::newRow(qPrintable(b + QStringLiteral(" delete naming select")))
            << b << "DELETE FROM CLIENTES WHERE Nombre <> 'SELECT x FROM y'";
        QTest::newRow(qPrintable(b + QStringLiteral(" update")))
            << b << "UPDATE CLIENTES SET Nombre = 'SELECT ' || ' FROM '";
    }
    // One backend only: a DELETE inside WITH is PostgreSQL syntax. The statement as a whole ends
    // in a SELECT and returns rows, so it looks like a query from the outside.
    QTest::newRow("postgresql writing cte")
        << "postgresql" << "WITH d AS (DELETE FROM CLIENTES RETURNING ID_CLIENTES, Nombre) SELECT ID_CLIENTES, Nombre FROM d";
}

void tst_CamposControls::writingStatementRefused()
{
    QFETCH(QString, backend);
    QFETCH(QString, valores);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    addCampo(f, QStringLiteral("Pago"), QStringLiteral("Texto"), valores);
    TListaClientes list;
    list.show();
    // A refused statement leaves neither a control nor an empty place in the layout, and the alert
    // begins with the table and the field so that the user can find the description to correct.
    QVERIFY(!control<QWidget>(list, QStringLiteral("CLIENTESPago")));
    QVERIFY(!list.pFormEdit->dxLayoutControl->item(QStringLiteral("LayoutCLIENTESPago")));
    QVERIFY(f.lastAlert().startsWith(QStringLiteral("CLIENTES.Pago: ")));
    // The customer must still be there for the deleting rows and still be called Ana for the
    // updating one; together they show that no part of the statement ran.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM CLIENTES")).toString(), QStringLiteral("Ana"));
}

void tst_CamposControls::listColumnsFromTheFields()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    addCampo(f, QStringLiteral("Importe"), QStringLiteral("Número"), QStringLiteral("qMoney"));
    addCampo(f, QStringLiteral("Tono"), QStringLiteral("Color"), QStringLiteral("FF0000,Rojo"));
    // Run after the fields are added, because adding them is what creates these two columns in
    // CLIENTES.
    f.exec(QStringLiteral("UPDATE CLIENTES SET Importe = 1234.5, Tono = 255"));
    TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    const int importe = model->columnOf(QStringLiteral("Importe"));
    QCOMPARE(model->headerData(importe, Qt::Horizontal).toString(), QStringLiteral("Importe etiqueta"));
    auto *money = qobject_cast<qv::forms::FocusCellDelegate *>(list.cxGrid1ServerModeTableView1->itemDelegateForColumn(importe));
    QVERIFY(money);
    QCOMPARE(money->itemName(), QStringLiteral("qMoney"));
    auto *colour = qobject_cast<qv::forms::ChoiceDelegate *>(
        list.cxGrid1ServerModeTableView1->itemDelegateForColumn(model->columnOf(QStringLiteral("Tono"))));
    QVERIFY(colour);
    // The stored 255 is red, as red sits in the lowest byte, so it matches the choice written
    // FF0000 and shows its name instead of the number.
    QCOMPARE(colour->textFor(255), QStringLiteral("Rojo"));
}

// The fields are read once per connection, and again after the fields editor changed them: the
// next list opened shows a field added, relabelled or deleted there.
void tst_CamposControls::listsFollowTheFieldsEditor()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    addCampo(f, QStringLiteral("Talla"), QStringLiteral("Texto"));
    // This first opening matters beyond its own check: it has the fields read for this connection,
    // so the changes below would stay unseen if that reading were simply kept.
    QCOMPARE(listCaption(QStringLiteral("Talla")), QStringLiteral("Talla etiqueta"));

    qv::campos::CamposService fields(f.db());
    const qlonglong talla = f.value(QStringLiteral("SELECT ID_CAMPOS FROM CAMPOS WHERE Campo = 'Talla'")).toLongLong();
    qv::campos::CampoRow row;
    // Only the caption is filled in; the field to change is named by its id, and the list goes on
    // finding it under Talla.
    row.etiqueta = QStringLiteral("Talla de ropa");
    fields.updateField(talla, row);
    QCOMPARE(listCaption(QStringLiteral("Talla")), QStringLiteral("Talla de ropa"));

    addCampo(f, QStringLiteral("Zona"), QStringLiteral("Texto"));
    QCOMPARE(listCaption(QStringLiteral("Zona")), QStringLiteral("Zona etiqueta"));
    // Looked at once more to show that adding Zona did not bring back the old caption of Talla.
    QCOMPARE(listCaption(QStringLiteral("Talla")), QStringLiteral("Talla de ropa"));

    // A field over a column of the program's own: deleting it keeps the column, the caption goes.
    addCampo(f, QStringLiteral("Web"), QStringLiteral("Texto"));
    QCOMPARE(listCaption(QStringLiteral("Web")), QStringLiteral("Web etiqueta"));
    fields.deleteField(f.value(QStringLiteral("SELECT ID_CAMPOS FROM CAMPOS WHERE Campo = 'Web'")).toLongLong());
    // The expected text comes from the program's own captions rather than a literal, so the test
    // still holds if that caption is reworded.
    QCOMPARE(listCaption(QStringLiteral("Web")), qv::forms::columnCaption(QStringLiteral("CLIENTES"), QStringLiteral("Web")));
}

// A field another installation (or any other program) adds or changes shows in this one's list
// at its next opening, without a restart.
void tst_CamposControls::anotherInstallationsFieldsShow()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Opens a list before the field exists, so that the fields have already been read on this
    // connection when the other one adds to them.
    QCOMPARE(listCaption(QStringLiteral("Web")), qv::forms::columnCaption(QStringLiteral("CLIENTES"), QStringLiteral("Web")));

    // A second connection to the same database stands for the other installation; nothing done
    // through it passes through the fixture's data module.
    auto there = f.backend().connect();
    qv::schema::addCanonicalNames(*there); // as every installation spells the tables
    qv::campos::CampoRow row;
    row.tabla = QStringLiteral("CLIENTES");
    row.campo = QStringLiteral("Web");
    row.tipo = QStringLiteral("Texto");
    row.etiqueta = QStringLiteral("Página");
    qv::campos::CamposService(*there).addField(row);
    QCOMPARE(listCaption(QStringLiteral("Web")), QStringLiteral("Página"));
    // Plain SQL instead of CamposService: no code of the program is told of the change, so the
    // next list has to notice it in the database itself.
    there->execSQL(QStringLiteral("UPDATE CAMPOS SET Etiqueta = 'Sitio web' WHERE Campo = 'Web'"));
    QCOMPARE(listCaption(QStringLiteral("Web")), QStringLiteral("Sitio web"));
    there->execSQL(QStringLiteral("DELETE FROM CAMPOS WHERE Campo = 'Web'"));
    QCOMPARE(listCaption(QStringLiteral("Web")), qv::forms::columnCaption(QStringLiteral("CLIENTES"), QStringLiteral("Web")));
    // A field with a column of its own.
    row.campo = QStringLiteral("Zona");
    row.etiqueta = QStringLiteral("Zona de reparto");
    // Web was a column CLIENTES already had, while Zona is new: the list has to show a column
    // added to the table through the other connection, not just a new caption.
    qv::campos::CamposService(*there).addField(row);
    QCOMPARE(listCaption(QStringLiteral("Zona")), QStringLiteral("Zona de reparto"));
}

void tst_CamposControls::linesGridColumnsFromTheFields()
{
    FormsFixture f(QStringLiteral("sqlite"));
    const QString lineas = QStringLiteral("INGRESOS_DATOS");
    // The values give the two choices, the properties the width in pixels and the place among the
    // columns. The field belongs to the lines table, so the default customers table is overridden.
    addCampo(f, QStringLiteral("Lote"), QStringLiteral("Texto"), QStringLiteral("A\nB"), QStringLiteral("Width=80\nIndex=0"), false, lineas);
    // The item for the number comes from the RepositoryItem property here, with the values left
    // empty, and must give the same qMoney as naming it in the values does.
    addCampo(f, QStringLiteral("Coste"), QStringLiteral("Número"), QString(), QStringLiteral("RepositoryItem=qMoney"), false, lineas);
    qv::data::Query lines(&f.db());
    lines.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS"));
    // Opened after both fields were added, so that SELECT * includes their columns.
    lines.open();
    LinesGrid g(lines, lineas);
    QTableView *grid = g.grid;
    qv::forms::DataSetTableModel *model = g.model;
    const int lote = model->columnOf(QStringLiteral("Lote"));
    const int coste = model->columnOf(QStringLiteral("Coste"));
    // Rules out a missing column, which is negative, and also position 0: if Lote came first in
    // the dataset anyway, the check of its visual index below would prove nothing.
    QVERIFY(lote > 0 && coste > 0);
    QCOMPARE(model->headerData(lote, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Lote etiqueta"));
    QCOMPARE(grid->columnWidth(lote), 80);
    // Index=0 moves the header section only. The logical column, used for the width and the
    // delegates, keeps its number in the model.
    QCOMPARE(grid->horizontalHeader()->visualIndex(lote), 0);
    auto *choices = qobject_cast<qv::forms::ChoiceDelegate *>(grid->itemDelegateForColumn(lote));
    QVERIFY(choices);
    QCOMPARE(choices->choices().size(), 2);
    auto *money = qobject_cast<qv::forms::FocusCellDelegate *>(grid->itemDelegateForColumn(coste));
    QCOMPARE(money->itemName(), QStringLiteral("qMoney"));
}

void tst_CamposControls::memoColumnEditedInItsPopup()
{
    FormsFixture f(QStringLiteral("sqlite"));
    const QString lineas = QStringLiteral("INGRESOS_DATOS");
    addCampo(f, QStringLiteral("Notas"), QStringLiteral("Memo"), QString(), QStringLiteral("Width=240"), false, lineas);
    f.exec(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion, Descripcion, Cantidad) VALUES ('26A000001', 1, 'línea', 1)"));
    qv::data::ClientDataSet lines;
    {
        qv::data::Query stored(&f.db());
        stored.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS"));
        stored.open();
        // The rows are copied into a client dataset, so the edit below stays in memory and the
        // query can go at the end of this block.
        lines.copyFrom(stored);
    }
    LinesGrid g(lines, lineas);
    QTableView *grid = g.grid;
    qv::forms::DataSetTableModel *model = g.model;
    g.editor.show();
    // The popup is a window of its own placed by the cell, so the editor has to be on screen
    // before the cell is edited.
    QVERIFY(QTest::qWaitForWindowExposed(&g.editor));
    const int notas = model->columnOf(QStringLiteral("Notas"));
    auto *delegate = qobject_cast<qv::forms::PopupEditDelegate *>(grid->itemDelegateForColumn(notas));
    QVERIFY(delegate);
    QCOMPARE(delegate->itemName(), QStringLiteral("qMemoPopup"));

    grid->edit(model->index(0, notas));
    // The view creates the cell editor when edit() is called, so it can be looked up only from
    // here on.
    auto *cell = grid->findChild<qv::forms::PopupTextEdit *>();
    QVERIFY(cell);
    // The popup drops down as the cell is edited, as wide as the column.
    QTRY_VERIFY(cell->popup()->isVisible());
    QCOMPARE(cell->popup()->width(), grid->columnWidth(notas));
    QCOMPARE(grid->columnWidth(notas), 240);
    const QString text = QStringLiteral("Entregar por la tarde,\nportal «B»");
    cell->memo()->setPlainText(text);
    // Tab leaves the memo instead of being typed into it: it closes the popup and hands the text
    // over, with its line break kept.
    QTest::keyClick(cell->memo(), Qt::Key_Tab);
    QVERIFY(!cell->popup()->isVisible());
    lines.first();
    QCOMPARE(lines.value(QStringLiteral("Notas")).toString(), text);
    // The edit role gives the stored text in full, so the dataset and the grid's model are seen to
    // agree after the edit.
    QCOMPARE(model->data(model->index(0, notas), Qt::EditRole).toString(), text);
}

void tst_CamposControls::xmlGridFromTheTemplate()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    // The whole packet is the value of the field: it describes the columns of the grid and holds
    // no rows.
    addCampo(f, QStringLiteral("Notas"), QStringLiteral("Memo"), gridTemplate());
    TListaClientes list;
    list.show();
    auto *grid = control<QTableView>(list, QStringLiteral("CLIENTESNotas"));
    QVERIFY(grid);
    QCOMPARE(grid->whatsThis(), QStringLiteral("Notas"));
    // The tooltip keeps the XML of the template but without its presentation parameters, which
    // were used up in setting the grid; whatsThis holds the name of the memo field.
    QVERIFY(!grid->toolTip().contains(QStringLiteral("morvane")));
    QVERIFY(grid->toolTip().contains(QStringLiteral("DATAPACKET")));
    auto *model = qobject_cast<qv::forms::DataSetTableModel *>(grid->model());
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Anotación"));
    // Column 2 is Interno, made invisible by the template. It stays in the model, so the numbers
    // of the other columns do not shift.
    QVERIFY(grid->isColumnHidden(2));
    QVERIFY(!grid->isColumnHidden(1));
    QVERIFY(qobject_cast<qv::forms::ChoiceDelegate *>(grid->itemDelegateForColumn(0)));
    // The rows of the grid live in a dataset of their own, named after the grid with CDS added.
    auto *rows = control<qv::data::ClientDataSet>(list, QStringLiteral("CLIENTESNotasCDS"));
    QVERIFY(rows);

    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetEdit1->trigger();
    auto *crear = control<QAction>(list, QStringLiteral("dxBarDBNavInsert1"));
    QVERIFY(crear);
    for (const QString &note : {QStringLiteral("primera"), QStringLiteral("segunda")}) {
        crear->trigger();
        // The new row is the last one, so its note goes to rowCount() - 1, column 1. Two rounds
        // show that a second insertion neither replaces the first row nor loses the note just
        // written.
        QVERIFY(model->setData(model->index(model->rowCount() - 1, 1), note, Qt::EditRole));
    }
    QCOMPARE(rows->recordCount(), 2);
    rows->last();
    QCOMPARE(rows->value(QStringLiteral("Nota")).toString(), QStringLiteral("segunda"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    qv::data::ClientDataSet stored;
    // The memo column holds the rows as an XML packet. Reading it into a fresh dataset shows that
    // saving the customer also saved the rows of the grid.
    stored.setXmlData(f.value(QStringLiteral("SELECT Notas FROM CLIENTES")).toString());
    QCOMPARE(stored.recordCount(), 2);
    stored.last();
    QCOMPARE(stored.value(QStringLiteral("Nota")).toString(), QStringLiteral("segunda"));
}

// The picture field shows its file wherever it is (a picture, a page, a PDF), in the safe browser:
// a local page there reads no other file.
void tst_CamposControls::pictureShownFromWhereverItIs()
{
    FormsFixture f(QStringLiteral("sqlite"));
    QTemporaryDir elsewhere;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The files are kept in a second temporary folder, outside the data folder of the fixture,
    // since the field has to show files from elsewhere too.
    const QString outside = elsewhere.filePath(QStringLiteral("logo.png"));
    QVERIFY(red.save(outside));
    const QString page = writeFileReadingPage(elsewhere.path(), QStringLiteral("ficha.html"), QStringLiteral("Ficha"));
    QVERIFY(!page.isEmpty());
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana')"));
    addCampo(f, QStringLiteral("Foto"), QStringLiteral("Imagen"));
    // Made before the list, so that it is in place for a question raised while the list opens or a
    // link is followed; the test ends by checking that there was none.
    qv::test::ScriptedDialogs dialogs;
    TListaClientes list;
    list.show();
    auto *link = control<qv::forms::DBLinkEdit>(list, QStringLiteral("CLIENTESFoto"));
    auto *view = control<QWebEngineView>(list, QStringLiteral("CLIENTESFotoWB"));
    QVERIFY(link && view);
    // The signal is emitted directly, as if the link had been edited. The address changes at once,
    // while the title comes later from the engine, hence the long waits below.
    emit link->linkChanged(outside);
    QCOMPARE(view->url(), QUrl::fromLocalFile(outside));
    // The engine names a picture document after the file and its size.
    QTRY_VERIFY2_WITH_TIMEOUT(view->title().startsWith(QStringLiteral("logo.png")), qPrintable(view->title()), 20000);
    emit link->linkChanged(page);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Ficha"), 20000);
    // A PDF file shows in the engine's viewer, which names it by its title.
    const QString pdf = elsewhere.filePath(QStringLiteral("ficha.pdf"));
    {
        // The block ends before the link is followed: the painter is destroyed first and then the
        // writer, which completes the file on disk.
        QPdfWriter writer(pdf);
        writer.setTitle(QStringLiteral("Ficha en PDF"));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Ana"));
    }
    emit link->linkChanged(pdf);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Ficha en PDF"), 20000);
    // A script link must load nothing: the view goes to the blank page, and the empty lists below
    // show that no dialog appeared and no address was handed to the data module.
    emit link->linkChanged(QStringLiteral("javascript:alert(1)"));
    QCOMPARE(view->url(), QUrl(QStringLiteral("about:blank")));
    QVERIFY(dialogs.asked().isEmpty());
    QVERIFY(f.dm().calls.isEmpty());
}

// Creates the QApplication that widgets need and runs the slots. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_CamposControls)
#include "tst_camposcontrols.moc"
