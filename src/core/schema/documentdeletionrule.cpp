/*
 * Writes the SQL by which the database itself refuses to delete protected invoices and their
 * lines. The two conditions are kept once, as text over a key expression, and placed in triggers
 * on SQLite and in trigger functions on PostgreSQL. createStatements gives the permanent rule for
 * a backend. nameDocumentsInRefusals then adds temporary triggers to one SQLite connection, built
 * from the same body with another way of failing, so both sets test the same conditions.
 */
#include "core/schema/documentdeletionrule.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"

#include <functional>

namespace qv::schema {

namespace {

using qv::data::Dialect;

// The rule's conditions on a document key expression.
QString registered(const QString &key)
{
    // The key goes in unquoted: it must be an SQL expression such as old.ID_INGRESOS or clave, not
    // a document's value.
    return QStringLiteral("EXISTS (SELECT 1 FROM RF WHERE NumSerieFactura = %1)").arg(key);
}

// An issued invoice is locked unless the configuration says otherwise; a draft code is never
// locked. FALSE and TRUE are keywords on both databases.
QString issuedAndLocked(const QString &key)
{
    // A key such as 'Borr12' starts with 'Borr' and so is not locked. COALESCE covers both a null
    // PagadoBloquea and an empty CONFIGURACION, which lock like TRUE; only a stored FALSE unlocks.
    return QStringLiteral("substr(%1, 1, 4) <> 'Borr' AND COALESCE((SELECT PagadoBloquea FROM CONFIGURACION LIMIT 1), TRUE) <> FALSE")
        .arg(key);
}

// Lines of no document are nobody's.
const QString LinesOfADocument = QStringLiteral("EXISTS (SELECT 1 FROM INGRESOS WHERE ID_INGRESOS = old.ID_INGRESOS)");

// SQLite: the body of a trigger before the delete of an invoice or a line, `refuse` giving the
// expression that fails the statement with a message.
QString sqliteRefusals(const std::function<QString(const QString &)> &refuse)
{
    const QString key = QStringLiteral("old.ID_INGRESOS");
    // Each SELECT evaluates its refusal only when its WHERE holds, and the registered test comes
    // first, so a document meeting both conditions gets that message. The four texts go through
    // one arg() call because it does not scan what it inserts: a %1 kept inside a refusal
    // survives.
    return QStringLiteral("BEGIN SELECT %1 WHERE %2; SELECT %3 WHERE %4; END")
        .arg(refuse(DocumentDeletionRule::registeredRefusal()), registered(key),
             refuse(DocumentDeletionRule::issuedInvoiceRefusal()), issuedAndLocked(key));
}

QStringList sqliteStatements()
{
    // RAISE takes fixed text only: the database's message leaves the key out.
    const auto raise = [](const QString &refusal) {
        // The space goes with the marker: "El documento %1 tiene" becomes "El documento tiene".
        return QStringLiteral("RAISE(ABORT, %1)").arg(Dialect::quotedLiteral(QString(refusal).remove(QStringLiteral("%1 "))));
    };
    const QString body = sqliteRefusals(raise);
    // The trigger on lines has a WHEN, so lines whose invoice row is gone can still be deleted.
    return {
        QStringLiteral("CREATE TRIGGER QVR_INGRESOS_BAJA BEFORE DELETE ON INGRESOS %1;").arg(body),
        QStringLiteral("CREATE TRIGGER QVR_INGRESOS_DATOS_BAJA BEFORE DELETE ON INGRESOS_DATOS WHEN %1 %2;").arg(LinesOfADocument, body),
    };
}

// PostgreSQL: format() templates of the refusals.
QString formatTemplate(const QString &refusal)
{
    // Percent signs are doubled first so that format() prints them as they are. That turns %1 into
    // %%1, which the second replacement makes the %s that takes the key.
    return Dialect::quotedLiteral(QString(refusal).replace(QLatin1Char('%'), QLatin1String("%%")).replace(QLatin1String("%%1"), QLatin1String("%s")));
}

QStringList postgresStatements()
{
    // The functions keep the search path they were made under, so a session with another one
    // (another tool) still reads this schema's register and configuration.
    const QString pinned = QStringLiteral("SET search_path FROM CURRENT");
    // The CASE has no ELSE, so NULL means the document may be deleted; the trigger functions rely
    // on that.
    const QString refusal = QStringLiteral("SELECT CASE WHEN %1 THEN format(%2, clave) WHEN %3 THEN format(%4, clave) END")
                                .arg(registered(QStringLiteral("clave")), formatTemplate(DocumentDeletionRule::registeredRefusal()),
                                     issuedAndLocked(QStringLiteral("clave")), formatTemplate(DocumentDeletionRule::issuedInvoiceRefusal()));
    // The message is passed as a parameter, so a percent sign within it is not read as a
    // placeholder.
    const QString raise = QStringLiteral("IF m IS NOT NULL THEN RAISE EXCEPTION '%', m; END IF;");
    // One function serves both tables. TG_TABLE_NAME is compared in lower case because PostgreSQL
    // folds the unquoted table names. It returns OLD because a NULL from a BEFORE row trigger
    // would silently skip the delete.
    const QString row = QStringLiteral("DECLARE m text; BEGIN IF TG_TABLE_NAME = 'ingresos' OR %1 THEN "
                                       "m = qv_ingreso_no_eliminable(OLD.ID_INGRESOS); %2 END IF; RETURN OLD; END")
                            .arg(LinesOfADocument, raise);
    // TRUNCATE fires no row triggers and offers no OLD, so this looks for one protected document
    // and names it. On the lines table, only documents that have lines count.
    const QString truncate = QStringLiteral("DECLARE m text; BEGIN SELECT qv_ingreso_no_eliminable(I.ID_INGRESOS) INTO m FROM INGRESOS I "
                                            "WHERE qv_ingreso_no_eliminable(I.ID_INGRESOS) IS NOT NULL AND (TG_TABLE_NAME = 'ingresos' "
                                            "OR EXISTS (SELECT 1 FROM INGRESOS_DATOS D WHERE D.ID_INGRESOS = I.ID_INGRESOS)) LIMIT 1; "
                                            "%1 RETURN NULL; END")
                                 .arg(raise);
    QStringList statements{
        QStringLiteral("CREATE OR REPLACE FUNCTION qv_ingreso_no_eliminable(clave text) RETURNS text LANGUAGE sql STABLE %1 AS %2;")
            .arg(pinned, Dialect::quotedLiteral(refusal)),
        QStringLiteral("CREATE OR REPLACE FUNCTION qv_ingresos_baja() RETURNS trigger LANGUAGE plpgsql %1 AS %2;")
            .arg(pinned, Dialect::quotedLiteral(row)),
        QStringLiteral("CREATE OR REPLACE FUNCTION qv_ingresos_vaciado() RETURNS trigger LANGUAGE plpgsql %1 AS %2;")
            .arg(pinned, Dialect::quotedLiteral(truncate)),
    };
    // The triggers come after the functions they execute. They have no OR REPLACE, unlike the
    // functions, so running the statements twice fails here.
    for (const char *table : {"INGRESOS", "INGRESOS_DATOS"}) {
        const QString t = QString::fromLatin1(table);
        statements << QStringLiteral("CREATE TRIGGER QVR_%1_BAJA BEFORE DELETE ON %1 FOR EACH ROW EXECUTE PROCEDURE qv_ingresos_baja();").arg(t)
                   << QStringLiteral("CREATE TRIGGER QVR_%1_VACIADO BEFORE TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE PROCEDURE qv_ingresos_vaciado();").arg(t);
    }
    return statements;
}

} // namespace

QString DocumentDeletionRule::registeredRefusal()
{
    return QStringLiteral("El documento %1 tiene registro de facturación y no se puede eliminar. Para corregirlo, "
                          "cree un abono o una factura rectificativa.");
}

QString DocumentDeletionRule::issuedInvoiceRefusal()
{
    return QStringLiteral("La factura %1 está expedida y no se puede eliminar: su número quedaría sin factura. "
                          "Para anularla, cree un abono.");
}

QStringList DocumentDeletionRule::createStatements(Backend backend)
{
    return backend == Backend::PostgreSQL ? postgresStatements() : sqliteStatements();
}

void DocumentDeletionRule::nameDocumentsInRefusals(qv::data::Connection &connection)
{
    // Without the permanent trigger there is no rule to word, and temporary triggers would impose
    // one on a database that lacks it.
    if (connection.driver() != qv::data::Driver::SQLite
        || connection.selectValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'QVR_INGRESOS_BAJA'")).toInt() == 0)
        return;
    const auto refuse = [](const QString &refusal) {
        // The second argument puts a literal %1 back, giving replace('... %1 ...', '%1',
        // old.ID_INGRESOS), so SQLite fills in the key when the trigger fires. qv_error is no
        // SQLite built-in: the connection must have it registered.
        return QStringLiteral("qv_error(replace(%1, '%2', old.ID_INGRESOS))").arg(Dialect::quotedLiteral(refusal), QStringLiteral("%1"));
    };
    const QString body = sqliteRefusals(refuse);
    // Dropping first lets this run again on the same connection; the temp prefix keeps the
    // permanent triggers out of reach.
    connection.execSQL(QStringLiteral("DROP TRIGGER IF EXISTS temp.QVR_INGRESOS_BAJA_CLAVE"));
    connection.execSQL(QStringLiteral("DROP TRIGGER IF EXISTS temp.QVR_INGRESOS_DATOS_BAJA_CLAVE"));
    connection.execSQL(QStringLiteral("CREATE TEMP TRIGGER QVR_INGRESOS_BAJA_CLAVE BEFORE DELETE ON main.INGRESOS %1").arg(body));
    connection.execSQL(QStringLiteral("CREATE TEMP TRIGGER QVR_INGRESOS_DATOS_BAJA_CLAVE BEFORE DELETE ON main.INGRESOS_DATOS WHEN %1 %2")
                           .arg(LinesOfADocument, body));
}

} // namespace qv::schema
