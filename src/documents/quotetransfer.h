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
    QString invoice;          // the invoice's final number, when `series` is empty
    QDateTime issueDate;      // the server's date, no time
    QDate operationDate;      // the date asked for in the dialog
    QString series;           // numbering series text ("F" + series): the number is taken in the transaction
};

// Writes the invoice of the quote in one transaction on `db`: the quote is first marked as
// transferred by one conditional UPDATE that must touch exactly one row (so two installations
// can never both turn it into an invoice), then the invoice with every column it shares with
// the quote, its lines in order, and its tax-register record when the register is on. With a
// series the invoice's number is taken inside that transaction, and taken again (a few times)
// when another installation wrote the same number first. Any failure rolls everything back and
// throws qv::data::DatabaseError or TaxRegisterError. Gives the invoice's number.
QString transferQuote(qv::data::Connection &db, TQVeriFactu *taxRegister, const QuoteTransfer &transfer);

// Whether an invoice was already made from the quote.
bool quoteInvoiced(qv::data::Connection &db, const QString &quote);

} // namespace qv::documents
