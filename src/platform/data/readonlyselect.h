#pragma once

#include "platform/data/connectionparams.h"

#include <QString>

#include <functional>

class QEventLoop;

namespace qv::data {

class Query;

// How long a read-only statement may run when its caller names no limit of its own.
inline constexpr int kReadOnlyTimeoutMs = 30000;

struct ReadOnlyLimits
{
    int rowCap = 0;                         // at most this many rows; 0: all
    int timeoutMs = kReadOnlyTimeoutMs;     // cancelled after this long; 0: no limit
    // PostgreSQL: a read role an administrator made and its password; empty: the connection's
    // (ConnectionParams::readRole), else the role the program makes for its login.
    QString readRole;
    QString readPassword;
};

// Opens `query` (SQL and parameters already set) as one read-only statement: SQL held in the
// database, a template, a parameter file or typed by a user runs through here. The text check
// refuses anything but a single SELECT with a clear message, but the server itself keeps the
// statement read-only whatever the text hides: on PostgreSQL a session of its own logged in as a
// read role that holds no right on the secret columns, one statement through the extended protocol
// in a READ ONLY transaction (ReadSession); on SQLite an authoriser allowing reads only, reading
// secret columns as NULL, and query_only. It sees what is committed on PostgreSQL, the
// connection's own transaction too on SQLite. A statement stopped by its time limit or failing
// midway is an error, never a short result. With a row cap the query's SQL becomes the capped
// form; the query reads so again when refreshed. Throws DatabaseError on refusal or failure.
void openReadOnly(Query &query, const ReadOnlyLimits &limits = {});

// How the program waits for a read-only statement: `loop` answers events until the read ends
// (which quits it); the wait may offer a way to stop the read, quitting the loop at once, and the
// statement is then stopped on the server ("Consulta cancelada."). While one is installed,
// read-only statements run on the connection's second session (BackgroundReader), unless the
// connection is inside a transaction; without one they run on the caller's thread, stopped by their
// time limit only.
using ReadOnlyWait = std::function<void(QEventLoop &loop)>;
void setReadOnlyWait(ReadOnlyWait wait);

// A column no read-only statement may see: the users' password hashes (USUARIOS.Clave) and the
// configuration's certificate and mail secrets (FirmaCertificadoBlob, FirmaCertificadoPassword,
// SMTPPassword, in whichever table). Names without regard to case.
bool isSecretColumn(const QString &table, const QString &column);
// Every name a secret column has in some table: what a catalogue search for them looks for.
QStringList secretColumnNames();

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
