/*
 * Drives the key assistant dialog against a one-row in-memory table and checks the three key
 * columns it writes and the verdict it displays. Qt Test calls init() before a test to build the
 * database, configuration and engine; the test then calls show(), which makes the row and the
 * dialog, and only after that can choose() and key() be used, since both work on what show()
 * created. Choices go in through the combo boxes and results are mostly read back from the table,
 * so the tests cover the whole way from widget to field.
 */
#include "taxregister/formverifactuclaves.h"
#include "taxregister/tqverifactu.h"

#include "platform/data/connection.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/memtable.h"

#include "platform/data/databackend.h"
#include "baseprueba.h"
#include "taxregistertestutil.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The assistant offscreen on a customer's keys, with the engine's code lists.
class tst_FormVeriFactuClaves : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and also around each data row,
    // so typicalOperations() gets a new engine for every operation it tries.
    void init();
    void cleanup();
    void typicalOperations_data();
    void typicalOperations();
    void emptyItemClearsKeys();
    void codeListsAndVerdict();
    void igicLastOperation();
    void infoByRecordKind();
    void textsAreNotCutOff();
    void verdictShownAtOpening();
    void cancelPutsTheKeysBack();

private:
    void show(const QString &keyColumn = u"ID_CLIENTES"_s);
    void choose(const QString &item);
    QString key(const QString &column) const { return m_keys->fieldByName(column).value().toString(); }

    // One directory serves the whole run; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<qv::test::DataBackend> m_backend;
    std::unique_ptr<qv::data::Connection> m_db;
    qv::test::MapaConfiguracion m_config;
    qv::test::CertificadoPrueba m_cert;
    std::unique_ptr<TQVeriFactu> m_vf;
    std::unique_ptr<qv::data::MemTable> m_keys;
    std::unique_ptr<TFormVeriFactuClaves> m_form;
};

void tst_FormVeriFactuClaves::init()
{
    m_backend = std::make_unique<qv::test::DataBackend>(u"sqlite"_s);
    m_db = m_backend->connect();
    qv::test::crearBaseRegistro(*m_db);
    // The whole map is assigned, which also undoes the EtiquetaIVA change of igicLastOperation():
    // m_config belongs to the test object and outlives a single test.
    m_config.values = {{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s}};
    m_vf = std::make_unique<TQVeriFactu>(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir.path(), *m_db);
}

void tst_FormVeriFactuClaves::cleanup()
{
    // Users go before what they use. The dialog holds plain pointers to the engine and the table,
    // the engine was built on the connection, and the connection came from the backend.
    m_form.reset();
    m_keys.reset();
    m_vf.reset();
    m_db.reset();
    m_backend.reset();
}

// Builds a row whose three keys are null and opens the dialog on it. The name of keyColumn
// matters, not just its value: infoByRecordKind() expects a different explanation for each one.
void tst_FormVeriFactuClaves::show(const QString &keyColumn)
{
    m_keys = std::make_unique<qv::data::MemTable>();
    for (const QString &column : {keyColumn, u"ClaveRegimen"_s, u"CalificacionOperacion"_s, u"OperacionExenta"_s})
        m_keys->addFieldDef(qv::data::FieldDef{column, qv::data::FieldType::String, 10});
    m_keys->createDataSet();
    m_keys->append();
    m_keys->fieldByName(keyColumn).setValue(u"000001"_s);
    // Posting ends the insert begun by append(), so the Edit state that typicalOperations() looks
    // for must come from the dialog.
    m_keys->post();
    m_form = std::make_unique<TFormVeriFactuClaves>();
    // Engine and data are attached before the window is shown, because the tests expect the
    // explanation and the verdict to be there as soon as it opens.
    m_form->qVF = m_vf.get();
    m_form->DataSourceMaster->setDataSet(m_keys.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Picks an operation by its visible text, as a user would. An unknown text gives index -1 and
// stops here instead of deselecting the list.
void tst_FormVeriFactuClaves::choose(const QString &item)
{
    const int index = m_form->cxCBOperacion->findText(item);
    QVERIFY2(index >= 0, qPrintable(item));
    m_form->cxCBOperacion->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so it has to
    // be emitted by hand.
    emit m_form->cxCBOperacion->activated(index);
}

// The keys are listed as ClaveRegimen, CalificacionOperacion, OperacionExenta, with {} for one
// that stays empty. Each row fills either the qualification or the exemption: housing rent gives
// 01, nothing, E1, while business premises give 11, S1, nothing.
void tst_FormVeriFactuClaves::typicalOperations_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("verdict");
    const QString ok = u"Sin errores de clave compatibles"_s;
    QTest::newRow("habitual") << u"Habitual"_s << QStringList{u"01"_s, u"S1"_s, {}} << ok;
    QTest::newRow("housing rent") << u"Alquiler de vivienda"_s << QStringList{u"01"_s, {}, u"E1"_s} << ok;
    QTest::newRow("business premises") << u"Alquiler de local de negocio"_s << QStringList{u"11"_s, u"S1"_s, {}} << ok;
    QTest::newRow("reverse charge") << u"Con inversión sujeto pasivo"_s << QStringList{u"01"_s, u"S2"_s, {}} << ok;
    QTest::newRow("REBU") << u"Rebu"_s << QStringList{u"03"_s, u"S1"_s, {}} << ok;
    QTest::newRow("Canarias") << u"Servicios a Canarias, Ceuta y Melilla"_s << QStringList{u"08"_s, u"N2"_s, {}} << ok;
}

void tst_FormVeriFactuClaves::typicalOperations()
{
    QFETCH(QString, item);
    QFETCH(QStringList, keys);
    QFETCH(QString, verdict);
    show();
    choose(item);
    QCOMPARE(key(u"ClaveRegimen"_s), keys.at(0));
    QCOMPARE(key(u"CalificacionOperacion"_s), keys.at(1));
    QCOMPARE(key(u"OperacionExenta"_s), keys.at(2));
    // Left in edit mode for the caller to save.
    QCOMPARE(m_keys->state(), qv::data::DataSetState::Edit);
    QCOMPARE(m_form->LabelError->text(), verdict);
    // The code list must follow the key that the operation wrote, not just the table.
    QCOMPARE(m_form->cxLCBClave->currentData().toString(), keys.at(0));
}

void tst_FormVeriFactuClaves::emptyItemClearsKeys()
{
    show();
    choose(u"Habitual"_s);
    choose(QString());
    for (const QString &column : {u"ClaveRegimen"_s, u"CalificacionOperacion"_s, u"OperacionExenta"_s})
        QCOMPARE(key(column), QString());
    QCOMPARE(m_form->LabelError->text(), u"Sin errores de clave compatibles"_s);
    // The hint below the list clears them with the current (empty) item too.
    choose(u"Habitual"_s);
    // Unlike choose(), this emits no activated, so the keys are not cleared by the same route as
    // in the first half.
    m_form->cxCBOperacion->setCurrentIndex(0);
    QTest::mouseClick(m_form->Label6, Qt::LeftButton);
    QCOMPARE(key(u"ClaveRegimen"_s), QString());
}

void tst_FormVeriFactuClaves::codeListsAndVerdict()
{
    show();
    // The list has one entry more than the code table. Position 0 is no code, which is why pick()
    // demands an index above 0.
    QCOMPARE(m_form->cxLCBClave->count(), m_vf->FDTableL8A.count() + 1);
    const auto pick = [](QComboBox *box, const QString &id) {
        const int index = box->findData(id);
        QVERIFY2(index > 0, qPrintable(id));
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    // Two valid codes that contradict each other: 08 goes with N2, so S1 must bring up the red
    // message.
    pick(m_form->cxLCBClave, u"08"_s);
    pick(m_form->cxLCBCalificacion, u"S1"_s);
    QCOMPARE(key(u"ClaveRegimen"_s), u"08"_s);
    QCOMPARE(m_form->LabelError->text(), u"ClaveRegimen 08 requiere CalificacionOperacion \"N2\"."_s);
    QCOMPARE(m_form->LabelError->palette().color(QPalette::WindowText), QColor(Qt::red));
    pick(m_form->cxLCBClave, u"19"_s);
    // Emptied directly in the table, so that the next verdict concerns regime 19 with exemption E5
    // and not a qualification and an exemption set together.
    m_keys->fieldByName(u"CalificacionOperacion"_s).clear();
    pick(m_form->cxLCBExenta, u"E5"_s);
    QCOMPARE(m_form->LabelError->text(),
             u"La ClaveRegimen 19 no permite operación exenta. Es un régimen especial para agricultores, ganaderos y pescadores."_s);
    // The verdict is still an error here, yet the dialog closes as accepted: the message informs
    // and does not block.
    QTest::mouseClick(m_form->cxButtonCerrar, Qt::LeftButton);
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
}

void tst_FormVeriFactuClaves::igicLastOperation()
{
    m_config.values[u"EtiquetaIVA"_s] = u"IGIC"_s;
    // The engine is rebuilt after the label changes, so a value it reads on construction is
    // already IGIC. No dialog exists yet that could hold the old engine.
    m_vf = std::make_unique<TQVeriFactu>(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir.path(), *m_db);
    show();
    QCOMPARE(m_form->cxCBOperacion->itemText(m_form->cxCBOperacion->count() - 1), u"Servicios a Península y Baleares"_s);
    choose(u"Servicios a Península y Baleares"_s);
    QCOMPARE(key(u"ClaveRegimen"_s), u"08"_s);
}

void tst_FormVeriFactuClaves::infoByRecordKind()
{
    show(u"ImagenCabecera"_s);
    QCOMPARE(m_form->LabelInfo->text(),
             u"Define la operación habitual de facturación para tu empresa, si procede exención y/o régimen especial."_s);
    show(u"ID_INGRESOS"_s);
    QCOMPARE(m_form->LabelInfo->text(), u"Define la operación para esta factura en concreto, si procede exención y/o régimen especial."_s);
    show(u"ID_CLIENTES"_s);
    QCOMPARE(m_form->LabelInfo->text(), u"Define la operación habitual para las facturas emitidas a este cliente."_s);
    QCOMPARE(m_form->windowTitle(), u"Asistente de codificación"_s);
}

void tst_FormVeriFactuClaves::textsAreNotCutOff()
{
    show(u"ImagenCabecera"_s);
    choose(u"Con inversión sujeto pasivo"_s);
    // The new verdict may only have posted a layout request; handling the events first means the
    // heights below belong to the current text.
    QCoreApplication::processEvents();
    for (const QLabel *label : {m_form->LabelInfo, m_form->LabelError}) {
        QVERIFY(!label->text().isEmpty());
        // heightForWidth() is the height the wrapped text needs at the label's present width, so a
        // smaller label would hide lines.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(u"%1: %2 < %3"_s.arg(label->objectName()).arg(label->height()).arg(label->heightForWidth(label->width()))));
    }
}

void tst_FormVeriFactuClaves::verdictShownAtOpening()
{
    show();
    QCOMPARE(m_form->LabelError->text(), u"Sin errores de clave compatibles"_s);
}

void tst_FormVeriFactuClaves::cancelPutsTheKeysBack()
{
    show();
    choose(u"Habitual"_s);
    QCOMPARE(key(u"ClaveRegimen"_s), u"01"_s);
    QCOMPARE(m_form->cxButtonCancelar->text(), u"Cancelar"_s);
    QTest::mouseClick(m_form->cxButtonCancelar, Qt::LeftButton);
    QCOMPARE(m_form->result(), int(QDialog::Rejected));
    // Null is required, not just an empty text: show() left the keys unset, and cancelling must
    // restore exactly that.
    for (const QString &column : {u"ClaveRegimen"_s, u"CalificacionOperacion"_s, u"OperacionExenta"_s})
        QVERIFY2(m_keys->fieldByName(column).isNull(), qPrintable(column));
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(tst_FormVeriFactuClaves)
#include "tst_formverifactuclaves.moc"
