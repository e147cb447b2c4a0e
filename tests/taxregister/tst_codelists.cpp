/*
 * Checks the agency's code lists as the program holds them: countries, the tables L2 to L10 that
 * are looked up by code, and the error table with its advice. The country list is compared with
 * codes read from the XSD schema at run time, while the other tables are pinned by row counts,
 * chosen ids and literal texts. A change in a table therefore needs a matching change here. The
 * tests share no state, so they can run alone or in another order.
 */
#include "taxregister/codelists.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace verifactu;

class tst_CodeLists : public QObject
{
    Q_OBJECT

private slots:
    void countriesFollowTheSchema();
    void countryLists();
    void nombrePais();
    void lists_data();
    void lists();
    void listTexts();
    void errorTable();
    void informacionError_data();
    void informacionError();
};

namespace {

QStringList schemaCountries()
{
    // SRCDIR must be defined by the build as a quoted string, because it is joined to the path as
    // a literal. A file that cannot be opened gives an empty list, which then fails the size check
    // in the caller.
    QFile file(QStringLiteral(SRCDIR "/schemas/SuministroInformacion.xsd"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList codes;
    bool inside = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // name() comes without its namespace prefix, so the schema may use any prefix. Each
        // simpleType start sets the flag anew, and only enumerations inside CountryType2 are
        // gathered.
        if (xml.isStartElement() && xml.name() == u"simpleType"_s)
            inside = xml.attributes().value(u"name"_s) == u"CountryType2"_s;
        else if (inside && xml.isStartElement() && xml.name() == u"enumeration"_s)
            codes << xml.attributes().value(u"value"_s).toString();
        else if (xml.isEndElement() && xml.name() == u"simpleType"_s)
            inside = false;
    }
    return codes;
}

} // namespace

void tst_CodeLists::countriesFollowTheSchema()
{
    const QStringList expected = schemaCountries();
    QCOMPARE(expected.size(), 245);
    // Order counts as well as content: the list must follow the schema's sequence, because
    // NombrePais looks codes up by position.
    QCOMPARE(PaisesAEAT(), expected);
    QCOMPARE(PaisesAEAT().at(12), u"AW"_s);
    QCOMPARE(PaisesAEAT().last(), u"XN"_s);
}

void tst_CodeLists::countryLists()
{
    QCOMPARE(ListaPaises(TipoListaPaises::Todos).size(), 245);
    const QStringList eu = ListaPaises(TipoListaPaises::UE);
    QCOMPARE(eu.size(), 26);
    QVERIFY(!eu.contains(u"ES"_s));
    QCOMPARE(eu.first(), u"DE"_s);
    QCOMPARE(eu.last(), u"SE"_s);
    const QStringList export_ = ListaPaises(TipoListaPaises::Exportacion);
    // 245 countries less the 26 of the UE list would leave 219, so the export list leaves out one
    // code more.
    QCOMPARE(export_.size(), 218);
    for (const QString &code : PaisesUE())
        QVERIFY2(PaisesAEAT().contains(code), qPrintable(code));
    QVERIFY(!export_.contains(u"FR"_s));
    QCOMPARE(export_.first(), u"AF"_s);
    QVERIFY(PaisEnLista(u"DO"_s));
    // Codes match by exact case, so lower-case input counts as unknown.
    QVERIFY(!PaisEnLista(u"es"_s));
    QVERIFY(!PaisEnLista(u"ZZ"_s));
}

void tst_CodeLists::nombrePais()
{
    QCOMPARE(NombrePais(0), u"AF"_s);
    QCOMPARE(NombrePais(244), u"XN"_s);
    // Valid positions run from 0 to 244; one past the end and a negative index both give an empty
    // string.
    QCOMPARE(NombrePais(245), QString());
    QCOMPARE(NombrePais(-1), QString());
}

void tst_CodeLists::lists_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("firstId");
    QTest::newRow("L8A") << TablaL8A().count() << 17 << TablaL8A().rows().first().Id;
    QTest::newRow("L8B") << TablaL8B().count() << 18 << TablaL8B().rows().first().Id;
    QTest::newRow("L9") << TablaL9CalificacionOperacion().count() << 4 << u"S1"_s;
    // The flag chooses the tax: false gives the six IVA codes, true the eight of IGIC, which
    // include E7 and E8.
    QTest::newRow("L10 IVA") << TablaL10OperacionExenta(false).count() << 6 << u"E1"_s;
    QTest::newRow("L10 IGIC") << TablaL10OperacionExenta(true).count() << 8 << u"E1"_s;
    QTest::newRow("L2") << TablaL2TipoFactura().count() << 8 << u"F1"_s;
    QTest::newRow("L3") << TablaL3TipoRectificativa().count() << 2 << u"S"_s;
}

void tst_CodeLists::lists()
{
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(count, expected);
}

void tst_CodeLists::listTexts()
{
    QCOMPARE(TablaL8A().texto(u"08"_s),
             u"08 Operaciones sujetas al IPSI  / IGIC (Impuesto sobre la Producción, los Servicios y la Importación  / Impuesto General Indirecto Canario)."_s);
    QCOMPARE(TablaL8B().texto(u"21"_s), u"21 Régimen simplificado"_s);
    QStringList ids;
    const TablaCodigos l8a = TablaL8A();
    for (const CodigoTexto &row : l8a.rows())
        ids << row.Id;
    // The ids have gaps, such as 11 to 14, so a row's position cannot stand for its code.
    QCOMPARE(ids.join(u' '), u"01 02 03 04 05 06 07 08 09 10 11 14 15 17 18 19 20"_s);
    QVERIFY(!TablaL8A().contains(u"21"_s));
    // The two L8 tables share some texts and differ in others, so a code has to be looked up in
    // the table of its own tax.
    QCOMPARE(TablaL8A().texto(u"09"_s), TablaL8B().texto(u"09"_s));
    QVERIFY(TablaL8A().texto(u"06"_s) != TablaL8B().texto(u"06"_s));
    QCOMPARE(TablaL10OperacionExenta(true).texto(u"E8"_s), u"E8 Exenta"_s);
    QVERIFY(!TablaL10OperacionExenta(false).contains(u"E7"_s));
    QCOMPARE(TablaL3TipoRectificativa().texto(u"I"_s), u"Por diferencias"_s);
    QCOMPARE(TablaL2TipoFactura().texto(u"R5"_s), u"R5 Factura Rectificativa en facturas simplificadas"_s);
}

void tst_CodeLists::errorTable()
{
    const QList<ErrorAEAT> &table = ErroresAEAT();
    QCOMPARE(table.size(), 234);
    QSet<int> ids;
    int withAdvice = 0;
    for (const ErrorAEAT &row : table) {
        ids.insert(row.Id);
        withAdvice += row.Sugerir.isEmpty() ? 0 : 1;
        // The table holds no error texts; the message comes from the agency and is passed to
        // InformacionError.
        QVERIFY(row.Error.isEmpty());
    }
    // As many distinct ids as rows means that no id is repeated.
    QCOMPARE(ids.size(), 234);
    QCOMPARE(withAdvice, 16);
    for (const int absent : {1113, 1141, 1204, 1099, 1280, 2009, 3005, 3504, 4101, 4141})
        QVERIFY2(!ids.contains(absent), qPrintable(QString::number(absent)));
    for (const int present : {1100, 1112, 1114, 1140, 1142, 1203, 1205, 1279, 2000, 2008, 3000, 3004, 3500, 3503, 4102, 4140})
        QVERIFY2(ids.contains(present), qPrintable(QString::number(present)));
    // The table starts at 4102 yet also holds 1100, so it is not in ascending order and a binary
    // search would fail.
    QCOMPARE(table.first().Id, 4102);
}

void tst_CodeLists::informacionError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("1110") << 1110 << u"Revisar nombre y NIF del cliente para emitir rectificativa"_s;
    QTest::newRow("1105") << 1105 << u"Generalmente se requiere de emisión de factura rectificativa"_s;
    QTest::newRow("2004") << 2004 << u"No requiere acción posterior ni subsanar"_s;
    QTest::newRow("2001") << 2001 << u"Requiere subsanar"_s;
    QTest::newRow("3000") << 3000 << u"No requiere realizar ninguna acción"_s;
    QTest::newRow("3500") << 3500 << u"Contacte con soporte indicando el error detallado"_s;
    QTest::newRow("4120") << 4120 << u"Contacte con soporte indicando el error detallado"_s;
    // A code outside the table still gives the full text, which then ends at the heading with no
    // advice below it.
    QTest::newRow("1113 absent") << 1113 << u"Recomendaciones:"_s;
}

void tst_CodeLists::informacionError()
{
    QFETCH(int, code);
    QFETCH(QString, lastLine);
    const QString text = InformacionError(code, u"Texto de la agencia"_s);
    QVERIFY(text.startsWith(u"Error recibido: "_s + QString::number(code) + u"\r\nTexto de la agencia\r\n\r\nRecomendaciones:\r\n"_s));
    QVERIFY(text.endsWith(u"\r\n"_s));
    // The final line break is cut first, otherwise split would give an empty last element.
    QCOMPARE(text.chopped(2).split(u"\r\n"_s).last(), lastLine);
    QCOMPARE(InformacionError(std::nullopt, QString()), u"Error recibido: \r\n\r\n\r\nRecomendaciones:\r\n"_s);
}

QTEST_GUILESS_MAIN(tst_CodeLists)
#include "tst_codelists.moc"
