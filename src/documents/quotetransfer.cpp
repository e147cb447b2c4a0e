/*
 * Turns a quote into a sales invoice inside one database transaction. The quote's row is marked,
 * its header is copied under an invoice number, the invoice's own columns are set, the lines are
 * copied, and a given tax register builds its record from the new row. The order matters, because
 * each step reads or changes what the one before wrote. An exception on the way skips the final
 * commit.
 */
#include "documents/quotetransfer.h"

#include "core/services/documentcopy.h"
#include "core/services/documentnumbers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

namespace qv::documents {

// Looks for the link transferQuote writes into the invoice, not for the quote's Traspasado mark,
// so a quote that is marked but has no invoice gives false.
bool quoteInvoiced(qv::data::Connection &db, const QString &quote)
{
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_PRESUPUESTOS = :k"),
                          {{QStringLiteral("k"), quote}})
               .toInt()
           > 0;
}

namespace {

// Attempts 1 to 4 may go round again after a collision; a collision on attempt 5 is reported.
constexpr int kNumberAttempts = 5;

// Lets the catch block in transferQuote tell a taken number from any other database error.
bool invoiceExists(qv::data::Connection &db, const QString &invoice)
{
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = :n"), {{QStringLiteral("n"), invoice}})
               .toInt()
           > 0;
}

} // namespace

QString transferQuote(qv::data::Connection &db, TQVeriFactu *taxRegister, const QuoteTransfer &transfer)
{
    // A working copy, because the loop below writes each number it takes into `invoice`.
    QuoteTransfer t = transfer;
    qv::data::Transaction transaction(db);
    // The mark comes first: it locks the quote's row, and only one transaction finds it unmarked.
    const int marked = db.execSQL(QStringLiteral("UPDATE PRESUPUESTOS SET Traspasado = :si WHERE ID_PRESUPUESTOS = :k "
                                                 "AND (Traspasado IS NULL OR Traspasado <> :si)"),
                                  {{QStringLiteral("si"), true}, {QStringLiteral("k"), t.quote}});
    // No row touched means the quote is marked already or its key does not exist; both end with
    // this message.
    if (marked != 1)
        throw qv::data::DatabaseError(qv::i18n::tr("Este presupuesto ya ha sido traspasado."));
    qv::documents::DocumentCopier copier(db, QStringLiteral("PRESUPUESTOS"), QStringLiteral("INGRESOS"));
    for (int attempt = 1;; ++attempt) {
        // Inside the loop, so each retry asks for a number again. Without a series the caller's
        // number is used as it stands.
        if (!t.series.isEmpty())
            t.invoice = GetInvoicingID(db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), t.series, t.issueDate);
        try {
            // A savepoint: a number another installation wrote first undoes only this insert.
            qv::data::Transaction insert(db);
            copier.copyHeader(t.quote, t.invoice);
            insert.commit();
            break;
        } catch (const qv::data::DatabaseError &) {
            // A retry helps only when the number came from a series and is now in the table.
            // Otherwise the original error goes on to the caller.
            if (t.series.isEmpty() || !invoiceExists(db, t.invoice))
                throw;
            if (attempt >= kNumberAttempts)
                throw qv::data::DatabaseError(
                    qv::i18n::tr("No se ha podido dar un número libre a la factura: otros puestos están facturando a la vez. "
                                 "Vuelva a intentarlo."));
        }
    }
    // Must follow the header copy: the row has to exist, and these values replace whatever was
    // copied into the same columns.
    db.execSQL(QStringLiteral("UPDATE INGRESOS SET ID_PRESUPUESTOS = :k, Fecha = :d, FechaOperacion = :o "
                              "WHERE ID_INGRESOS = :n"),
               {{QStringLiteral("k"), t.quote},
                {QStringLiteral("d"), t.issueDate},
                {QStringLiteral("o"), QDateTime(t.operationDate, QTime(0, 0))},
                {QStringLiteral("n"), t.invoice}});
    copier.copyLines(t.quote, t.invoice);
    // The row is read back only now, after header, dates and lines are written and before the
    // commit, so a register failure also undoes the invoice.
    if (taxRegister) {
        qv::data::Query invoice(&db);
        invoice.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :n"));
        invoice.setParam(QStringLiteral("n"), t.invoice);
        invoice.open();
        taxRegister->GenerarRegistro(verifactu::DataSetDocumento(invoice), false, QString(), QString(), 0);
    }
    transaction.commit();
    return t.invoice;
}

} // namespace qv::documents
