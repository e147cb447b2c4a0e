#pragma once

#include "platform/data/connectionparams.h"

#include <QString>

namespace qv::data {

class Query;

struct ReadOnlyLimits
{
    int rowCap = 0;     // at most this many rows; 0: all
    int timeoutMs = 0;  // cancelled after this long; 0: no limit
    QString readRole;   // PostgreSQL: a role provisioned by the operator; empty: the program's own
};

// Opens `query` (SQL and parameters already set) as one read-only statement: SQL held in the
// database, a template, a parameter file or typed by a user runs through here. Anything but a
// single SELECT is refused before it reaches the server, and the server enforces the rest
// whatever the text hides: no write (PostgreSQL: a read-only transaction; SQLite: an authoriser
// allowing reads only, and query_only) and no secret column (PostgreSQL: a role that holds no
// right on them, so the statement is refused; SQLite: the authoriser reads them as NULL). With a
// row cap the query's SQL becomes the capped form. Throws DatabaseError on refusal or failure.
void openReadOnly(Query &query, const ReadOnlyLimits &limits = {});

// A column no read-only statement may see: the users' password hashes (USUARIOS.Clave) and the
// configuration's certificate and mail secrets (FirmaCertificadoBlob, FirmaCertificadoPassword,
// SMTPPassword, in whichever table). Names without regard to case.
bool isSecretColumn(const QString &table, const QString &column);

// The text check alone, as `driver`'s server reads the text: one SELECT (or WITH ... SELECT)
// statement, a final ";" allowed, ";" inside literals and comments ignored; no SELECT ... INTO
// and no data-changing WITH.
bool isSingleSelect(const QString &sql, Driver driver);
// The same check for a text whose server is not known yet: it must pass as either server reads it.
bool isSingleSelect(const QString &sql);

// The statement with every literal blanked to '' and every quoted name to "", comments to
// spaces, so that what is left is the statement's own words and punctuation, at the same places.
// Literals, quoted names and comments end where `driver`'s server ends them: backslash escapes
// only inside PostgreSQL's E'' texts, dollar quoting and nested comments only on PostgreSQL,
// `name` and [name] only on SQLite.
QString codeOnly(const QString &sql, Driver driver);

} // namespace qv::data
