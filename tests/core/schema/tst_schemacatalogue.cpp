/*
 * Checks the schema description the program carries, and the data that goes with it: table and
 * column names, the defaults of the configuration row, the seed lists and the SQL literals. No
 * database is opened; the tests call the catalogue and seed functions directly and compare the
 * results with fixed values. So a deliberate change to the description or to a seed list has to be
 * made here as well. The tests share no state and can run alone or in another order.
 */
#include "core/schema/configuracioncolumns.h"
#include "core/schema/schemacatalogue.h"
#include "core/schema/schemaseeds.h"

#include <QFile>
#include <QTest>

using namespace qv::schema;

class tst_SchemaCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheEmbeddedDescription();
    void rejectsMalformedLines_data();
    void rejectsMalformedLines();
    void canonicalNames_data();
    void canonicalNames();
    void configuracionDefaults_data();
    void configuracionDefaults();
    void protectedColumns();
    void banks();
    void countriesInTheAgencyOrder();
    void provinces();
    void literalsAreQuoted();
    void everyNameHasOneSpelling();
};

void tst_SchemaCatalogue::parsesTheEmbeddedDescription()
{
    const auto tables = schemaTables();
    QVERIFY(tables.contains("CONFIGURACION"));
    QVERIFY(tables.contains("RF"));
    // A fixed count makes a column that is added to or lost from the register's table show up
    // here.
    QCOMPARE(tables.value("RF").size(), 80);
    QCOMPARE(tables.value("BANCOS"), (QStringList{"ID_BANCOS", "Nombre", "BIC"}));
    // optional columns are read when present but never created
    QVERIFY(!tables.value("CONFIGURACION").contains("Editables"));
    // Both names are given in lower case, so this also shows that the lookup ignores case.
    QVERIFY(SchemaCatalogue::instance().table(u"configuracion")->column(u"editables")->optional);
}

void tst_SchemaCatalogue::rejectsMalformedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown type") << "table T\n  A varchar(3)\n";
    QTest::newRow("column outside a table") << "  A int\n";
    QTest::newRow("unknown word") << "table T\n  A int nullable\n";
    // A and a are the same column, as the databases do not tell unquoted names apart by case.
    QTest::newRow("column twice") << "table T\n  A int\n  a text\n";
    QTest::newRow("bad default") << "table T\n  A int = x\n";
    QTest::newRow("bad table line") << "table T U\n";
}

void tst_SchemaCatalogue::rejectsMalformedLines()
{
    QFETCH(QString, text);
    QString error;
    const SchemaCatalogue catalogue = SchemaCatalogue::parse(text, &error);
    QVERIFY(!error.isEmpty());
    // One bad line spoils the whole text: the result has no tables at all, not the ones read
    // before the error.
    QVERIFY(catalogue.tables().isEmpty());
}

void tst_SchemaCatalogue::canonicalNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("canonicalTable");
    QTest::addColumn<QString>("canonicalColumn");

    QTest::newRow("folded by PostgreSQL") << "configuracion" << "smtppassword" << "CONFIGURACION" << "SMTPPassword";
    QTest::newRow("mixed") << "Ingresos_Datos" << "descripcionrtf" << "INGRESOS_DATOS" << "DescripcionRTF";
    QTest::newRow("register") << "rf" << "encahuella" << "RF" << "EncaHuella";
    QTest::newRow("upgrade column") << "ingresos" << "fecharectificacion" << "INGRESOS" << "FechaRectificacion";
    // An unknown column still gets its table's name, while an unknown table leaves both results
    // empty.
    QTest::newRow("unknown column") << "clientes" << "nada" << "CLIENTES" << "";
    QTest::newRow("unknown table") << "tpv" << "id_tpv" << "" << "";
}

void tst_SchemaCatalogue::canonicalNames()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, canonicalTable);
    QFETCH(QString, canonicalColumn);
    const SchemaCatalogue &catalogue = SchemaCatalogue::instance();
    QCOMPARE(catalogue.canonicalTableName(table), canonicalTable);
    QCOMPARE(catalogue.canonicalColumnName(table, column), canonicalColumn);
}

void tst_SchemaCatalogue::configuracionDefaults_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("since");

    QTest::newRow("Sufijo") << "Sufijo" << QVariant("000") << 32;
    QTest::newRow("FirmaCampo") << "FirmaCampo" << QVariant("QFirma") << 0;
    QTest::newRow("DBVersion") << "DBVersion" << QVariant(70) << 0;
    QTest::newRow("UpdateBlobs") << "UpdateBlobs" << QVariant(true) << 41;
    QTest::newRow("Apariencia") << "Apariencia" << QVariant("Office2019Verde") << 0;
    QTest::newRow("IVAGeneral") << "IVAGeneral" << QVariant(21.0) << 0;
    // An invalid QVariant stands for a default of NULL, which is not the same as false or an empty
    // text.
    QTest::newRow("PagadoBloquea starts empty") << "PagadoBloquea" << QVariant() << 19;
    QTest::newRow("RRSIF starts empty") << "RRSIF" << QVariant() << 58;
}

void tst_SchemaCatalogue::configuracionDefaults()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(int, since);
    // The lookup gets the name in lower case, and the column it returns must carry the canonical
    // spelling.
    const ConfigColumn *c = configuracionColumn(column.toLower());
    QVERIFY(c);
    QCOMPARE(c->name, column);
    QCOMPARE(c->defaultValue, value);
    QCOMPARE(c->since, since);
}

void tst_SchemaCatalogue::protectedColumns()
{
    QStringList names;
    for (const ConfigColumn &c : configuracionColumns()) {
        if (c.isProtected)
            names << c.name;
    }
    // The list is compared whole and in order, so a new protected column has to be added here too.
    QCOMPARE(names, (QStringList{"SMTPPassword", "FirmaCertificadoPassword"}));
    // the protected form does not fit a clear password's width
    QCOMPARE(configuracionColumn(u"FirmaCertificadoPassword")->type, QString("text"));
    const QString obligatorios = configuracionColumn(u"Obligatorios")->defaultValue.toString();
    // Twelve line ends mean twelve entries, because the last entry ends with one as well.
    QCOMPARE(obligatorios.count(QLatin1Char('\n')), 12);
    QVERIFY(obligatorios.startsWith("CLIENTES.ID_CLIENTES\nCLIENTES.Nombre\n"));
    QVERIFY(obligatorios.endsWith("INGRESOS.NIF\nINGRESOS_PROGRAMADOS.NIF\n"));
}

void tst_SchemaCatalogue::banks()
{
    const auto rows = seedRows(SeedList::Bancos);
    QCOMPARE(rows.size(), 257);
    QCOMPARE(rows.first(), (QStringList{"0003", "BANCO DE DEPOSITOS, S.A.", "BDEPESM1XXX"}));
    QCOMPARE(rows.last(), (QStringList{"8835", "SANTANDER BRASIL, E.F.C., S.A.", "SBFCESMMXXX"}));
    int codeOnly = 0;
    QString previous;
    for (const QStringList &row : rows) {
        QCOMPARE(row.size(), 3);
        // Strictly ascending codes also rule out duplicates. The comparison is between texts,
        // which works because the codes are padded with zeros; the empty start value lets the
        // first row pass.
        QVERIFY(row.at(0) > previous);
        previous = row.at(0);
        if (row.at(1).isEmpty()) {
            // A bank without a name must have no BIC either. That is the case for 51 of the 257
            // rows, so the other 206 carry a BIC of 11 characters.
            QVERIFY2(row.at(2).isEmpty(), qPrintable(row.at(0)));
            ++codeOnly;
        } else {
            QCOMPARE(row.at(2).size(), 11);
        }
    }
    QCOMPARE(codeOnly, 51);
}

void tst_SchemaCatalogue::countriesInTheAgencyOrder()
{
    // SRCDIR is a string literal set by the build, so the list is found whatever the working
    // directory is.
    QFile file(QStringLiteral(SRCDIR "/countrytype2.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList codes;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            codes << line;
    }
    QCOMPARE(codes.size(), 245);
    QStringList seeded;
    for (const QStringList &row : seedRows(SeedList::Paises)) {
        QVERIFY2(!row.at(1).isEmpty(), qPrintable(row.at(0)));
        seeded << row.at(0);
    }
    // Lists compare element by element, so the order counts here and not only the set of codes.
    QCOMPARE(seeded, codes);
}

void tst_SchemaCatalogue::provinces()
{
    const auto rows = seedRows(SeedList::Provincias);
    QCOMPARE(rows.size(), 52);
    // Madrid, code 28, stands at index 27: the rows follow the province codes, which start at 1.
    QCOMPARE(rows.at(27), (QStringList{"28", "Madrid"}));
}

void tst_SchemaCatalogue::literalsAreQuoted()
{
    QCOMPARE(sqlLiteral(QString("CAIXA D'ESTALVIS"), Backend::SQLite), QString("'CAIXA D''ESTALVIS'"));
    // On PostgreSQL the line break leaves the quoted text and comes back as chr(10), so the
    // literal stays on one line.
    QCOMPARE(sqlLiteral(QString("a\nb"), Backend::PostgreSQL), QString("'a' || chr(10) || 'b'"));
    QCOMPARE(sqlLiteral(QVariant(), Backend::SQLite), QString("NULL"));
    QCOMPARE(sqlLiteral(true, Backend::PostgreSQL), QString("TRUE"));
    QCOMPARE(sqlLiteral(5.2, Backend::SQLite), QString("5.2"));
}

// PostgreSQL gives names back in lower case: one lower-case name must map to one spelling.
void tst_SchemaCatalogue::everyNameHasOneSpelling()
{
    QHash<QString, QString> spelling;
    for (const TableDef &table : SchemaCatalogue::instance().tables()) {
        QStringList names{table.name};
        for (const ColumnDef &column : table.columns)
            names << column.name;
        for (const QString &name : names) {
            const QString folded = name.toLower();
            // Table and column names share one map. "Nombre" in two tables passes; "Nombre" in one
            // and "NOMBRE" in another both fold to "nombre" and fail, with the two spellings in
            // the message.
            QVERIFY2(!spelling.contains(folded) || spelling.value(folded) == name,
                     qPrintable(spelling.value(folded) + " / " + name));
            spelling.insert(folded, name);
        }
    }
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_SchemaCatalogue)
#include "tst_schemacatalogue.moc"
