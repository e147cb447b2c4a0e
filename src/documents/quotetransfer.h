#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TQVeriFactu;

namespace qv::data {
class Connection;
}

namespace qv::documents {

// What a quote transfer writes: the issued sales invoice made from the quote.
struct QuoteTransfer
{
    QString quote;            // PRESUPUESTOS key
    QString invoice;          // the invoice's final number
    QDateTime issueDate;      // the server's date, no time
    QDate operationDate;      // the date asked for in the dialog
};

// Writes the invoice of the quote in one transaction on `db`: the quote is first marked as
// transferred by one conditional UPDATE that must touch exactly one row (so two installations
// can never both turn it into an invoice), then the invoice with every column it shares with
// the quote, its lines in order, and its tax-register record when the register is on. Any
// failure rolls everything back and throws qv::data::DatabaseError or TaxRegisterError.
void transferQuote(qv::data::Connection &db, TQVeriFactu *taxRegister, const QuoteTransfer &transfer);

// Whether an invoice was already made from the quote.
bool quoteInvoiced(qv::data::Connection &db, const QString &quote);

} // namespace qv::documents
