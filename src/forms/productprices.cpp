#include "forms/productprices.h"

#include "core/datamodulemain.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

namespace qv::forms {

namespace {

// TOTAL from a price expression, with the row's own discount and rate.
QString totalOf(const QString &precio)
{
    return QStringLiteral("(%1) * ((100.0 - COALESCE(Descuento, 0)) / 100.0) * (IVA / 100.0 + 1)").arg(precio);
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
    QString cases;
    QVariantMap values;
    QVariantMap config;
    for (const CambioIVA &c : cambios) {
        if (!c.actual || !c.nuevo)
            continue;
        const QString n = QString::number(config.size());
        cases += QStringLiteral(" WHEN IVA = CAST(:a%1 AS %2) THEN CAST(:n%1 AS %2)").arg(n, number);
        values.insert(QStringLiteral("a") + n, *c.actual);
        values.insert(QStringLiteral("n") + n, *c.nuevo);
        config.insert(c.campo, *c.nuevo);
    }
    try {
        qv::data::Transaction transaction(db);
        if (!cases.isEmpty())
            db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET IVA = CASE") + cases + QStringLiteral(" ELSE IVA END"), values);
        db.execSQL(QStringLiteral("UPDATE PRODUCTOS SET TOTAL = ") + totalOf(QStringLiteral("Precio")));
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
