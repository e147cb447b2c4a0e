/*
 * Composes the script that fills an empty database at the baseline version. It creates the
 * catalogue's baseline tables, each followed by its index if it is a detail table, then inserts
 * the configuration row and the seed lists. Tables must precede rows. The pieces are joined as one
 * text and split into single statements at the end.
 */
#include "core/schema/schemabaseline.h"

#include "core/schema/schemacatalogue.h"
#include "core/schema/schemaseeds.h"
#include "core/schema/upgradetable.h"

namespace qv::schema {

namespace {

// Lines and instalments are always read by their document's key.
QString detailIndexes(const TableDef &table)
{
    for (const QString &suffix : {QStringLiteral("_DATOS"), QStringLiteral("_PLAZOS")}) {
        if (!table.name.endsWith(suffix))
            continue;
        // INGRESOS_DATOS loses its six-character suffix and gives IX_INGRESOS_DATOS_INGRESOS on
        // ID_INGRESOS, so a detail table must have a column named ID_ plus its header table.
        const QString header = table.name.chopped(suffix.size());
        return QStringLiteral("CREATE INDEX IX_%1_%2 ON %1 (ID_%2);").arg(table.name, header);
    }
    return {};
}

QString paisesRows(Backend backend)
{
    QList<QVariantList> rows;
    for (const QStringList &pais : seedRows(SeedList::Paises))
        rows << QVariantList{pais.at(0), pais.at(1), QStringLiteral("ES")};
    return insertStatements(QStringLiteral("PAISES"), {QStringLiteral("ID_PAISES"), QStringLiteral("Nombre"), QStringLiteral("ID_IDIOMAS")},
                            rows, backend);
}

QString provinciasRows(Backend backend)
{
    QList<QVariantList> rows;
    // The first ES is the province's country, the second its language; the seed list holds only
    // the key and the name.
    for (const QStringList &provincia : seedRows(SeedList::Provincias))
        rows << QVariantList{provincia.at(0), QStringLiteral("ES"), provincia.at(1), QStringLiteral("ES")};
    return insertStatements(QStringLiteral("PROVINCIAS"),
                            {QStringLiteral("ID_PROVINCIAS"), QStringLiteral("ID_PAISES"), QStringLiteral("Nombre"), QStringLiteral("ID_IDIOMAS")},
                            rows, backend);
}

// The row holds the defaults of its baseline columns; the upgrades set the rest.
QString configuracionRow(Backend backend)
{
    const TableDef *table = SchemaCatalogue::instance().table(u"CONFIGURACION");
    QStringList columns;
    QVariantList values;
    for (const ColumnDef &c : table->columns) {
        // Columns of later versions and optional ones are not in the table yet, and naming one
        // would make the INSERT fail. Columns without a default are left to start as NULL.
        if (c.since != 0 || c.optional || c.defaultValue.isNull())
            continue;
        columns << c.name;
        // DBVersion gets 13 in place of its catalogue default, so the upgrades start from the
        // baseline. It still needs some default there, or the test above would skip it.
        values << (c.name == u"DBVersion" ? QVariant(kBaselineVersion) : c.defaultValue);
    }
    return insertStatements(table->name, columns, QList<QVariantList>{values}, backend);
}

} // namespace

QStringList baselineStatements(Backend backend)
{
    const SchemaCatalogue &catalogue = SchemaCatalogue::instance();
    QStringList text;
    for (const TableDef &table : catalogue.tables()) {
        if (!table.inBaseline())
            continue;
        text << catalogue.createStatement(table, backend);
        if (const QString index = detailIndexes(table); !index.isEmpty())
            text << index;
    }
    text << configuracionRow(backend) << paisesRows(backend) << provinciasRows(backend);
    text << insertStatements(QStringLiteral("FORMAS_PAGO"), {QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Nombre")},
                             seedRows(SeedList::FormasPago), backend);
    return UpgradeTable::splitStatements(text.join(QLatin1Char('\n')));
}

} // namespace qv::schema
