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

// ID_PAISES of the country named `name` (case and surrounding spaces ignored); empty when none.
QString sepaCountryCode(qv::data::Connection &db, const QString &name);

} // namespace qv::documents
