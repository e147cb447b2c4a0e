#include "forms/productprices.h"

#include "core/datamodulemain.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

namespace qv::forms {

namespace {

// TOTAL from a price and a rate expression, with the row's own discount.
QString totalOf(const QString &precio, const QString &iva = QStringLiteral("IVA"))
{
    return QStringLiteral("(%1) * ((100.0 - COALESCE(Descuento, 0)) / 100.0) * ((%2) / 100.0 + 1)").arg(precio, iva);
}

} // namespace

double productTotal(double precio, double iva, const QVariant &descuento)
{
    const double d = descuento.isNull() ? 0.0 : descuento.toDouble();
    return precio * ((100.0 - d) / 100.0) * (iva / 100.0 + 1.0);
}

void ActualizarIVA(TDataModuleMain &dm, const QList<CambioIVA> &cambios)
{
    qv::data::Connection &db = *dm.Connection;
    const QString number = db.dialect().typeName(qv::data::FieldType::Float);
    // The new rate is spelt out twice (for IVA and for TOTAL) and the old one once more in WHERE:
    // each use gets its own parameter name.
    QString iva, total, where;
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
        total += QStringLiteral(" WHEN IVA = %1 THEN %2").arg(param("b", *c.actual), param("m", *c.nuevo));
        where += (where.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("IVA = ") + param("w", *c.actual);
    }
    try {
        qv::data::Transaction transaction(db);
        // One statement, so each product moves by the rate it had before and TOTAL follows the
        // new rate; products at any other rate (or none) keep both columns untouched.
        if (!where.isEmpty())
            db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET IVA = CASE") + iva + QStringLiteral(" END, TOTAL = ")
                           + totalOf(QStringLiteral("Precio"), QStringLiteral("CASE") + total + QStringLiteral(" END"))
                           + QStringLiteral(" WHERE ") + where,
                       values);
        dm.SetConfigValues(config);
        transaction.commit();
    } catch (const qv::data::DatabaseError &) {
        // The configuration row shows what the database holds again.
        dm.QueryConfiguracion->refresh();
        throw;
    }
}

void ActualizarPrecios(qv::data::Connection &db, double margen)
{
    const QString number = db.dialect().typeName(qv::data::FieldType::Float);
    const QString nuevo = QStringLiteral("Precio + Precio * CAST(:%1 AS ") + number + QStringLiteral(") / 100.0");
    db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET Precio = ") + nuevo.arg(QStringLiteral("m1"))
                   + QStringLiteral(", TOTAL = ") + totalOf(nuevo.arg(QStringLiteral("m2"))),
               {{QStringLiteral("m1"), margen}, {QStringLiteral("m2"), margen}});
}

} // namespace qv::forms
