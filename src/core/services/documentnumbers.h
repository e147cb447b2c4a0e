#pragma once

#include <QDateTime>
#include <QString>

namespace qv::data {
class Connection;
}

// The next identifier of `sField` in `sTable`: the greatest among the longest existing values
// (restricted to those matching the LIKE pattern `sContains` when given), counted up with
// IncrementId. Empty when no row matches. Table and field must exist in the catalogue; any
// failure throws qv::data::DatabaseError.
QString qGetNextDataBaseId(qv::data::Connection &db, const QString &sTable, const QString &sField,
                           const QString &sContains = {});

// The next document number: two-digit year of `dDate` (invalid: now), series and counter; the
// first of a year and series is "00001", later ones keep the greatest's width and grow by a digit
// when it is full. For a draft series ("Borr..."), the series, "-" and a five-letter draft code
// that no row of the table holds yet. Throws qv::data::DatabaseError.
QString GetInvoicingID(qv::data::Connection &db, const QString &sTabla, const QString &sClave, const QString &sSerie,
                       const QDateTime &dDate = {});

// The database server's clock in Central European time, and its date at 00:00: the dates that
// the scheduled-invoice run and the quote transfer number with.
QDateTime GetServerDateTime(qv::data::Connection &db);
QDateTime GetServerDate(qv::data::Connection &db);

// `text` with the LIKE wildcards "%" and "_" and the escape "\" escaped, for "LIKE ... ESCAPE '\'".
QString EscapeLike(const QString &text);
