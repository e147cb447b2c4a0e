#include "documentstestkit.h"

#include "platform/data/dialect.h"
#include "platform/data/query.h"

#include <QTest>

namespace qv::test {

void addBackendRows()
{
    addBackendColumn();
    for (const QString &b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

void addDocument(FormsFixture &f, const QString &table, const QString &key, const QList<LineSpec> &lines,
                 const QDate &fecha)
{
    const QString t = qv::data::Dialect::checkedIdentifier(table);
    const QString party = table == QLatin1String("GASTOS") ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES");
    f.exec(QStringLiteral("INSERT INTO %1 (ID_%1, Fecha, %2, Nombre, NIF, Pais, TOTAL) "
                          "VALUES (:k, :f, '0001', 'Cliente Nacional SA', 'A12345674', 'España', 0)")
               .arg(t, party),
           {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(fecha, QTime(0, 0))}});
    for (const LineSpec &line : lines)
        f.exec(QStringLiteral("INSERT INTO %1_DATOS (ID_%1, Posicion, Descripcion, Cantidad, Precio, IVA) "
                              "VALUES (:k, :p, 'línea', :c, :pr, :iva)")
                   .arg(t),
               {{QStringLiteral("k"), key}, {QStringLiteral("p"), line.posicion}, {QStringLiteral("c"), line.cantidad},
                {QStringLiteral("pr"), line.precio}, {QStringLiteral("iva"), line.iva}});
}

QList<double> lineValues(FormsFixture &f, const QString &table, const QString &key, const QString &column)
{
    const QString t = qv::data::Dialect::checkedIdentifier(table);
    qv::data::Query q(&f.db());
    q.setSQL(QStringLiteral("SELECT %2 FROM %1_DATOS WHERE ID_%1 = :k ORDER BY ID_%1_DATOS")
                 .arg(t, qv::data::Dialect::checkedIdentifier(column)));
    q.setParam(QStringLiteral("k"), key);
    q.open();
    QList<double> values;
    for (q.first(); !q.eof(); q.next())
        values << q.value(column).toDouble();
    return values;
}

} // namespace qv::test
