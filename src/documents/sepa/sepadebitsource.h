#pragma once

#include "documents/sepa/sepadirectdebit.h"

#include <QStringList>

namespace qv::data {
class Connection;
}

namespace qv::documents {

// The sales invoices `keys` (ID_INGRESOS), in that order, each read with its customer's stored
// mandate and with the code of its country. A key that names no invoice is an error.
QList<SepaDebit> loadSepaDebits(qv::data::Connection &db, const QStringList &keys);

// The BIC of the bank that holds `account`, never another bank's: an invoice keeps the BIC it had
// when its account is changed. A Spanish account's comes from the bank list, and none when the
// list lacks the bank (the file then says it is not provided, as SEPA allows inside the European
// Economic Area); another country's account keeps the `stored` BIC.
QString sepaBicOf(qv::data::Connection &db, const QString &account, const QString &paisCode, const QString &stored);

// ID_PAISES of the country named `name` (case and surrounding spaces ignored); empty when none.
QString sepaCountryCode(qv::data::Connection &db, const QString &name);

} // namespace qv::documents
