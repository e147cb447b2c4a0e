#pragma once

#include "platform/data/connectionparams.h"
#include "platform/data/fielddef.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>

class QSqlQuery;

namespace qv::data {

class Connection;

// What differs between the backends, so the program's SQL is written once. Identifiers stay
// unquoted: PostgreSQL folds them to lower case and the connection gives them back their
// canonical spelling.
class Dialect
{
public:
    virtual ~Dialect() = default;
    static std::unique_ptr<Dialect> create(Driver driver);

    virtual Driver driver() const = 0;

    // Column types for CREATE TABLE and ALTER TABLE.
    virtual QString typeName(FieldType type, int size = 0, int scale = 0) const = 0;
    // The whole definition of an integer identity key column, after its name.
    virtual QString identityColumn() const = 0;
    // " LIMIT n" (and " OFFSET m"), to append to a SELECT.
    QString limitClause(qint64 rows, qint64 offset = 0) const;
    // The operator of a LIKE that ignores case, accented capitals and Ñ included.
    virtual QString likeOperator() const = 0;
    // A condition true when the text expression is one or more of the digits 0 to 9 and nothing else.
    virtual QString digitsOnly(const QString &expression) const = 0;
    // Concatenation of SQL expressions.
    QString concat(const QStringList &expressions) const;
    // The text form of any expression (numbers as the backend writes them: "5", "2.5").
    QString castToText(const QString &expression) const;
    // A text expression in lower case with the accents of vowels and the cedilla removed (Ñ
    // stays ñ, a letter of its own), as foldText() does on the client: searches that ignore
    // case and accents compare foldedText(column) with a folded pattern.
    virtual QString foldedText(const QString &expression) const = 0;
    static QString foldText(const QString &text);
    // The statements that change a column's type; none on SQLite, whose columns take any value.
    virtual QStringList alterColumnType(const QString &table, const QString &column, const QString &type) const = 0;

    // Catalogue of the connection's database (PostgreSQL: the account's schema), names in
    // their canonical spelling.
    virtual QStringList tables(Connection &connection) const = 0;
    virtual QStringList views(Connection &connection) const = 0;
    virtual QList<FieldDef> columns(Connection &connection, const QString &table) const = 0;
    bool hasTable(Connection &connection, const QString &table) const;

    // Values on their way in and out of the database (see FieldType).
    virtual QVariant toDatabase(const QVariant &value) const = 0;
    // Inline: a grid page converts every value it shows, and most arrive in their form already.
    QVariant fromDatabase(QVariant value, FieldType type) const
    {
        const int id = value.metaType().id();
        if (arrivesAsKept(id, type))
            return value.isNull() ? QVariant() : std::move(value);
        // SQLite gives every integer as a 64-bit one.
        if (id == QMetaType::LongLong && type == FieldType::Integer && !value.isNull()) {
            const qlonglong n = *static_cast<const qlonglong *>(value.constData());
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return QVariant(int(n));
        }
        return converted(std::move(value), type);
    }
    // The fields of an executed query, types and sizes as the backend reports them.
    virtual QList<FieldDef> describe(const QSqlQuery &query) const = 0;

    // What stops the statement the connection runs at that moment, for a session read on another
    // thread: any thread may call it while the session stays open, so made on the session's thread
    // after it opened; a statement not yet begun when it is called runs on.
    virtual std::function<void()> interrupter(Connection &connection) const = 0;

    // Session set-up right after the connection opens (and after a reconnection).
    virtual void prepareSession(Connection &connection, const ConnectionParams &params) const = 0;
    // The database server's clock as a UTC instant, read when the statement runs (not when its
    // transaction began): the records of one save or batch each get their own time.
    virtual QDateTime serverInstant(Connection &connection) const = 0;
    // A row went in with a value of its own in an identity column: the values the database
    // generates from then on must come after it. SQLite's AUTOINCREMENT sees to it itself.
    virtual void identityValueGiven(Connection &, const QString & /*table*/, const QString & /*column*/,
                                    qlonglong /*value*/) const
    {
    }

    // Inside a transaction: waits while another transaction holds `name`, then holds it until this
    // one ends, so work that reads the greatest value and writes the next (document numbers) runs
    // one installation at a time. PostgreSQL holds the name's row of QV_SERIES_BLOQUEO, which no
    // read-only statement can lock; SQLite needs nothing: its transactions write one at a time.
    virtual void holdUntilTransactionEnds(Connection &, const QString & /*name*/) const {}

    // Whether the value the database gave an identity column on the last INSERT of the
    // connection can be read as its last row id instead of returned by the statement.
    virtual bool identityIsRowId(Connection &, const QString & /*table*/, const QString & /*column*/) const
    {
        return false;
    }

    // Table and column names that come from data pass this check before they reach SQL: letters
    // (accented ones too), digits and underscores, not starting with a digit, at most 63.
    static bool isValidIdentifier(const QString &name);
    // The name itself; throws DatabaseError when it is not a plain identifier.
    static QString checkedIdentifier(const QString &name);
    // A standard SQL string literal of `text`, for the few statements that take no bound value
    // (a DDL body, a role's password or comment).
    static QString quotedLiteral(QString text);

protected:
    // The lower-case letters foldText() replaces, and what it puts in their place, one for one.
    static const QString &accentedLetters();
    static const QString &plainLetters();
private:
    static bool arrivesAsKept(int typeId, FieldType type)
    {
        switch (type) {
        case FieldType::String:
        case FieldType::Memo:
            return typeId == QMetaType::QString;
        case FieldType::Float:
            return typeId == QMetaType::Double;
        case FieldType::LargeInt:
            return typeId == QMetaType::LongLong;
        case FieldType::Integer:
            return typeId == QMetaType::Int;
        case FieldType::Date:
            return typeId == QMetaType::QDate;
        case FieldType::Boolean:
            return typeId == QMetaType::Bool;
        default:
            return false;
        }
    }
    QVariant converted(QVariant value, FieldType type) const;
};

} // namespace qv::data
