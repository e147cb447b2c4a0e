#include "forms/productprices.h"

#include "core/datamodulemain.h"
#include "core/services/money.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

namespace qv::forms {

namespace {

// A money amount as the decimal it stands for; a null or unreadable one counts as 0.
qv::money::Decimal decimalOf(const QVariant &value)
{
    return value.isNull() ? qv::money::Decimal() : qv::money::Decimal::fromDouble(value.toDouble()).value_or(qv::money::Decimal());
}

// Every product's price (when `margen` is given, raised by it) and TOTAL, worked out exactly and
// stored rounded, row by row: a statement would compute them in binary doubles
// (100 × 1.11 = 111.00000000000001) and each backend would round its own way.
void recomputeProducts(qv::data::Connection &db, int decimals, const std::optional<double> &margen)
{
    qv::data::Query products(&db);
    // The rows read stay as read until the transaction ends: another installation editing a
    // product waits rather than being overwritten. A SQLite transaction that read a row another
    // one changed since cannot write at all.
    const QString lock = db.driver() == qv::data::Driver::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    products.setSQL(QStringLiteral("SELECT ID_PRODUCTOS, Precio, IVA, Descuento, TOTAL FROM PRODUCTOS") + lock);
    products.open();
    struct Row
    {
        QVariant key, precio;
        double total;
    };
    QList<Row> changed;
    for (products.first(); !products.eof(); products.next()) {
        const QVariant stored = products.value(QStringLiteral("Precio"));
        QVariant precio = stored;
        if (margen && !stored.isNull())
            precio = priceWithMargin(stored.toDouble(), *margen, decimals);
        const double total = productTotal(precio.toDouble(), products.value(QStringLiteral("IVA")).toDouble(),
                                          products.value(QStringLiteral("Descuento")), decimals);
        const QVariant oldTotal = products.value(QStringLiteral("TOTAL"));
        if (precio != stored || oldTotal.isNull() || oldTotal.toDouble() != total)
            changed << Row{products.value(QStringLiteral("ID_PRODUCTOS")), precio, total};
    }
    products.close();
    for (const Row &row : std::as_const(changed))
        db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET Precio = :precio, TOTAL = :total WHERE ID_PRODUCTOS = :id"),
                   {{QStringLiteral("precio"), row.precio}, {QStringLiteral("total"), row.total},
                    {QStringLiteral("id"), row.key}});
}

} // namespace

int productDecimals(TDataModuleMain &dm)
{
    const QVariant decimals = dm.ConfigValue(QStringLiteral("DecimalesMoneda"));
    return decimals.isNull() || !decimals.isValid() ? 2 : decimals.toInt();
}

double productTotal(double precio, double iva, const QVariant &descuento, int decimals)
{
    using qv::money::Decimal;
    const Decimal hundred = Decimal::fromInteger(100);
    const std::optional<Decimal> share = hundred.plus(decimalOf(descuento).negated());
    const std::optional<Decimal> taxed = hundred.plus(decimalOf(iva));
    std::optional<Decimal> total = share && taxed ? decimalOf(precio).times(*share) : std::nullopt;
    if (total)
        total = total->times(*taxed);
    const double r = total ? total->shifted(4).rounded(decimals).toDouble()
                           : qv::money::roundHalfAway(precio * ((100.0 - decimalOf(descuento).toDouble()) / 100.0) * (iva / 100.0 + 1.0), decimals);
    return r == 0 ? 0.0 : r;
}

double priceWithMargin(double precio, double margen, int decimals)
{
    using qv::money::Decimal;
    const std::optional<Decimal> share = Decimal::fromInteger(100).plus(decimalOf(margen));
    const std::optional<Decimal> price = share ? decimalOf(precio).times(*share) : std::nullopt;
    const double r = price ? price->shifted(2).rounded(decimals).toDouble()
                           : qv::money::roundHalfAway(precio + precio * margen / 100.0, decimals);
    return r == 0 ? 0.0 : r;
}

void ActualizarIVA(TDataModuleMain &dm, const QList<CambioIVA> &cambios)
{
    qv::data::Connection &db = *dm.Connection;
    const QString number = db.dialect().typeName(qv::data::FieldType::Float);
    // The old rate is spelt out in CASE and once more in WHERE: each use gets its own parameter name.
    QString iva, where;
    QVariantMap values;
    QVariantMap config;
    for (const CambioIVA &c : cambios) {
        if (!c.actual || !c.nuevo)
            continue;
        config.insert(c.campo, *c.nuevo);
        if (*c.actual == *c.nuevo)
            continue;
        const QString n = QString::number(values.size());
        const auto param = [&](const char *use, double value) {
            const QString name = QLatin1String(use) + n;
            values.insert(name, value);
            return QStringLiteral("CAST(:%1 AS %2)").arg(name, number);
        };
        iva += QStringLiteral(" WHEN IVA = %1 THEN %2").arg(param("a", *c.actual), param("n", *c.nuevo));
        where += (where.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("IVA = ") + param("w", *c.actual);
    }
    try {
        qv::data::Transaction transaction(db);
        // One statement, so each product moves by the rate it had before.
        if (!where.isEmpty())
            db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET IVA = CASE") + iva + QStringLiteral(" END WHERE ") + where, values);
        dm.SetConfigValues(config);
        // Every TOTAL follows its product's price and rate, also those a former run left stale.
        recomputeProducts(db, productDecimals(dm), std::nullopt);
        transaction.commit();
    } catch (const qv::data::DatabaseError &) {
        // The configuration row shows what the database holds again.
        dm.QueryConfiguracion->refresh();
        throw;
    }
}

void ActualizarPrecios(TDataModuleMain &dm, double margen)
{
    qv::data::Connection &db = *dm.Connection;
    qv::data::Transaction transaction(db);
    recomputeProducts(db, productDecimals(dm), margen);
    transaction.commit();
}

} // namespace qv::forms
