/*
 * Reads the invoices to be collected and turns each into a SepaDebit for the file builder.
 * loadSepaDebits runs one query per key and completes each row with a country code looked up by
 * name and a BIC worked out from the account. It only gathers values; the one thing it refuses is
 * a key without an invoice.
 */
#include "documents/sepa/sepadebitsource.h"

#include "core/services/bankhelpers.h"
#include "core/services/datasethelpers.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"

#include <cmath>

namespace qv::documents {


QString sepaBicOf(qv::data::Connection &db, const QString &account, const QString &paisCode, const QString &stored)
{
    // Only the first line of a multi-line account counts here. Going through the IBAN lets an
    // account typed without its country be recognised as Spanish through `paisCode`.
    const QString iban = qSEPAIBAN(account.section(QLatin1Char('\n'), 0, 0).trimmed(), paisCode).toUpper();
    if (!iban.startsWith(QLatin1String("ES")))
        return stored;
    const std::optional<SpanishBank> bank = SpanishBankOf(db, iban);
    return bank ? bank->bic : QString();
}

QString sepaCountryCode(qv::data::Connection &db, const QString &name)
{
    qv::data::Query q(&db);
    q.setSQL(QStringLiteral("SELECT ID_PAISES, Nombre FROM PAISES"));
    q.open();
    // The comparison is done here and not in SQL, so case and outer spaces are ignored whatever
    // the database's collation.
    const QString wanted = name.trimmed();
    for (q.first(); !q.eof(); q.next()) {
        if (q.fieldByName(QStringLiteral("Nombre")).asString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return q.fieldByName(QStringLiteral("ID_PAISES")).asString().trimmed();
    }
    return {};
}

QList<SepaDebit> loadSepaDebits(qv::data::Connection &db, const QStringList &keys)
{
    qv::data::Query q(&db);
    q.setSQL(QStringLiteral("SELECT I.ID_INGRESOS, I.Fecha, I.TOTAL, I.Nombre, I.NumeroCuenta, I.BIC, I.Pais, "
                            "I.ID_CLIENTES, C.SEPAMndId, C.SEPAMndDate "
                            "FROM INGRESOS I LEFT JOIN CLIENTES C ON C.ID_CLIENTES = I.ID_CLIENTES "
                            "WHERE I.ID_INGRESOS = :clave"));
    // Remembers the code of each country name, an empty one included, so the country table is read
    // once per distinct name.
    QHash<QString, QString> codes;
    QList<SepaDebit> debits;
    for (const QString &key : keys) {
        // The same query object serves each key, so it is closed before its parameter changes.
        q.close();
        q.setParam(QStringLiteral("clave"), key);
        q.open();
        if (q.eof())
            throw SepaError(qv::i18n::tr("La factura %1 no existe.").arg(key));
        auto text = [&q](const char *field) { return q.fieldByName(QString::fromLatin1(field)).asString(); };
        SepaDebit d;
        d.key = text("ID_INGRESOS");
        d.fecha = q.fieldByName(QStringLiteral("Fecha")).value().toDate();
        // Rounded, not truncated: 4.35 * 100.0 falls just under 435 in binary and would otherwise
        // lose a cent.
        d.totalCents = std::llround(q.fieldByName(QStringLiteral("TOTAL")).value().toDouble() * 100.0);
        d.nombre = text("Nombre");
        d.numeroCuenta = text("NumeroCuenta");
        d.pais = text("Pais");
        if (!codes.contains(d.pais))
            codes.insert(d.pais, sepaCountryCode(db, d.pais));
        d.paisCode = codes.value(d.pais);
        d.bic = sepaBicOf(db, d.numeroCuenta, d.paisCode, text("BIC"));
        d.clienteId = text("ID_CLIENTES");
        d.mandateId = text("SEPAMndId");
        d.mandateDate = q.fieldByName(QStringLiteral("SEPAMndDate")).value().toDate();
        debits.append(d);
    }
    return debits;
}

} // namespace qv::documents
