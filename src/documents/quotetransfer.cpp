#include "documents/quotetransfer.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

#include <QSet>

namespace qv::documents {

namespace {

// The columns of `to` that `from` also has, identities and the excluded ones left out.
QStringList sharedColumns(qv::data::Connection &db, const QString &from, const QString &to, const QStringList &excluded)
{
    QSet<QString> source;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, from))
        source.insert(def.name.toLower());
    QStringList shared;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, to)) {
        if (def.autoIncrement || !source.contains(def.name.toLower()))
            continue;
        if (excluded.contains(def.name, Qt::CaseInsensitive))
            continue;
        shared << qv::data::Dialect::checkedIdentifier(def.name);
    }
    return shared;
}

void copyHeader(qv::data::Connection &db, const QuoteTransfer &t)
{
    const QStringList columns = sharedColumns(db, QStringLiteral("PRESUPUESTOS"), QStringLiteral("INGRESOS"),
                                              {QStringLiteral("ID_INGRESOS")});
    const QString list = columns.join(QStringLiteral(", "));
    db.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, %1) SELECT CAST(:n AS VARCHAR(50)), %1 "
                              "FROM PRESUPUESTOS WHERE ID_PRESUPUESTOS = :k")
                   .arg(list),
               {{QStringLiteral("n"), t.invoice}, {QStringLiteral("k"), t.quote}});
    db.execSQL(QStringLiteral("UPDATE INGRESOS SET ID_PRESUPUESTOS = :k, Fecha = :d, FechaOperacion = :o "
                              "WHERE ID_INGRESOS = :n"),
               {{QStringLiteral("k"), t.quote},
                {QStringLiteral("d"), t.issueDate},
                {QStringLiteral("o"), QDateTime(t.operationDate, QTime(0, 0))},
                {QStringLiteral("n"), t.invoice}});
}

void copyLines(qv::data::Connection &db, const QuoteTransfer &t)
{
    const QStringList columns = sharedColumns(db, QStringLiteral("PRESUPUESTOS_DATOS"), QStringLiteral("INGRESOS_DATOS"),
                                              {QStringLiteral("ID_INGRESOS"), QStringLiteral("ID_PRESUPUESTOS")});
    const QString list = columns.join(QStringLiteral(", "));
    qv::data::Query lines(&db);
    lines.setSQL(QStringLiteral("SELECT %1 FROM PRESUPUESTOS_DATOS WHERE ID_PRESUPUESTOS = :k ORDER BY Posicion").arg(list));
    lines.setParam(QStringLiteral("k"), t.quote);
    lines.open();
    // One line at a time, in order, so the new lines' keys follow the quote's order.
    QStringList params;
    for (int i = 0; i < columns.size(); ++i)
        params << QStringLiteral(":c%1").arg(i);
    const QString insert = QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, %1) VALUES (:n, %2)")
                               .arg(list, params.join(QStringLiteral(", ")));
    for (lines.first(); !lines.eof(); lines.next()) {
        QVariantMap values{{QStringLiteral("n"), t.invoice}};
        for (int i = 0; i < columns.size(); ++i)
            values.insert(QStringLiteral("c%1").arg(i), lines.field(i)->value());
        db.execSQL(insert, values);
    }
}

} // namespace

bool quoteInvoiced(qv::data::Connection &db, const QString &quote)
{
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_PRESUPUESTOS = :k"),
                          {{QStringLiteral("k"), quote}})
               .toInt()
           > 0;
}

void transferQuote(qv::data::Connection &db, TQVeriFactu *taxRegister, const QuoteTransfer &t)
{
    qv::data::Transaction transaction(db);
    // The mark comes first: it locks the quote's row, and only one transaction finds it unmarked.
    const int marked = db.execSQL(QStringLiteral("UPDATE PRESUPUESTOS SET Traspasado = :si WHERE ID_PRESUPUESTOS = :k "
                                                 "AND (Traspasado IS NULL OR Traspasado <> :si)"),
                                  {{QStringLiteral("si"), true}, {QStringLiteral("k"), t.quote}});
    if (marked != 1)
        throw qv::data::DatabaseError(qv::i18n::tr("Este presupuesto ya ha sido traspasado."));
    copyHeader(db, t);
    copyLines(db, t);
    if (taxRegister) {
        qv::data::Query invoice(&db);
        invoice.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :n"));
        invoice.setParam(QStringLiteral("n"), t.invoice);
        invoice.open();
        taxRegister->GenerarRegistro(verifactu::DataSetDocumento(invoice), false, QString(), QString(), 0);
    }
    transaction.commit();
}

} // namespace qv::documents
