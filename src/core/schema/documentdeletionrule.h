#pragma once

#include "core/schema/schematypes.h"

#include <QString>
#include <QStringList>

namespace qv::data {
class Connection;
}

namespace qv::schema {

// Issued sales invoices stay, whatever deletes them: one with a tax-register record always, one
// issued (its key not a draft code) while the configuration's PagadoBloquea is null or true, and
// the lines of both. The database itself refuses the delete, so a stored script's own statement,
// another dataset over the table or another tool is refused as the invoice list refuses it.
class DocumentDeletionRule
{
public:
    // The refusals in Spanish, %1 standing for the document's key.
    static QString registeredRefusal();
    static QString issuedInvoiceRefusal();

    // The statements that make the rule, one a line (the upgrade that brings it).
    static QStringList createStatements(Backend backend);

    // SQLite words a trigger's refusal with fixed text only: this connection's refusals name the
    // document as the list does (temporary triggers of its own, which SQLite runs before the
    // database's). Nothing on PostgreSQL, whose rule names it itself, nor where the database
    // does not hold the rule.
    static void nameDocumentsInRefusals(qv::data::Connection &connection);
};

} // namespace qv::schema
