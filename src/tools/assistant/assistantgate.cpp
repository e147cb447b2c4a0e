/*
 * Decides whether a SQL text may run, by looking at its words rather than parsing it fully.
 * refusalReason() first demands a single SELECT, then cuts the code into tokens that know their
 * parenthesis depth and clause. Three checks follow in order: reserved words, qualified names, and
 * whole-row reads of tables with secret columns. The last two rely on the names and aliases that
 * declaredNames() collects from the same tokens. The first check that objects gives the reason,
 * and an empty string means the query may run.
 */
#include "tools/assistant/assistantgate.h"

#include "platform/data/readonlyselect.h"

#include <QRegularExpression>
#include <QStringList>

namespace qv::assistant {

namespace {

const QString kUsers = QStringLiteral("USUARIOS");

// Server functions and catalogues that read outside the account's tables, run SQL given as
// text, or change the session.
const QStringList kForbiddenPrefixes = {
    QStringLiteral("PG_"),         QStringLiteral("SQLITE_"),   QStringLiteral("PRAGMA_"),
    QStringLiteral("INFORMATION_SCHEMA"), QStringLiteral("DBLINK"), QStringLiteral("LO_"),
    QStringLiteral("QUERY_TO"),    QStringLiteral("TABLE_TO"),  QStringLiteral("SCHEMA_TO"),
    QStringLiteral("DATABASE_TO"), QStringLiteral("CURSOR_TO"), QStringLiteral("SET_CONFIG"),
    QStringLiteral("CURRENT_SETTING"), QStringLiteral("LOAD_EXTENSION"), QStringLiteral("READFILE"),
    QStringLiteral("WRITEFILE"),   QStringLiteral("FTS3_TOKENIZER")};

// The latest of these at a given depth tells what a comma means there: in FROM it separates row
// sources, in SELECT it separates columns.
const QSet<QString> kClauseWords = {
    QStringLiteral("SELECT"), QStringLiteral("FROM"),   QStringLiteral("WHERE"),  QStringLiteral("JOIN"),
    QStringLiteral("ON"),     QStringLiteral("USING"),  QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
    QStringLiteral("HAVING"), QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"), QStringLiteral("UNION"),
    QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("WINDOW"), QStringLiteral("WITH")};

// Words that can follow a table or a closing parenthesis without naming it. If one were absent,
// "CLIENTES WHERE" would declare WHERE as an alias of CLIENTES.
const QSet<QString> kNotAliases = {
    QStringLiteral("WHERE"), QStringLiteral("JOIN"),   QStringLiteral("INNER"),  QStringLiteral("LEFT"),
    QStringLiteral("RIGHT"), QStringLiteral("FULL"),   QStringLiteral("CROSS"),  QStringLiteral("OUTER"),
    QStringLiteral("ON"),    QStringLiteral("USING"),  QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
    QStringLiteral("HAVING"), QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("UNION"),
    QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("WINDOW"), QStringLiteral("NATURAL"),
    QStringLiteral("AS"),    QStringLiteral("FETCH"),  QStringLiteral("FOR"),    QStringLiteral("LATERAL"),
    QStringLiteral("TABLESAMPLE"), QStringLiteral("SELECT"), QStringLiteral("FROM")};

struct Token
{
    QString text; // words in capitals
    bool word = false;
    int depth = 0;     // parentheses around it
    QString clause;    // the last clause word at its depth
};

// Keeps a stack with the current clause of each open parenthesis. In "FROM T, (SELECT A FROM U) X"
// the comma has depth 0 and clause FROM, A has depth 1 and clause SELECT, and X is back at depth 0
// in FROM. A clause word itself still carries the clause before it.
QList<Token> tokenize(const QString &code)
{
    // A pair of adjacent quotes comes out as one token, which is what checkWords() looks for.
    // Other symbols come out one character at a time.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*|[0-9][0-9.]*|''|\"\"|\\S"));
    QList<Token> tokens;
    QStringList clauses{QString()};
    for (auto it = pattern.globalMatch(code); it.hasNext();) {
        const QString text = it.next().captured(0);
        Token t{text.toUpper(), text.at(0).isLetter() || text.at(0) == QLatin1Char('_'), int(clauses.size()) - 1,
                clauses.last()};
        // The level is dropped before the token is stored, so a closing parenthesis belongs to the
        // outer level, like its opening one. The size test keeps the bottom level in place when
        // there are more closings than openings.
        if (text == QLatin1String(")") && clauses.size() > 1) {
            clauses.removeLast();
            t.depth = int(clauses.size()) - 1;
            t.clause = clauses.last();
        }
        if (t.word && kClauseWords.contains(t.text))
            clauses.last() = t.text;
        // Pushed after the token took its depth, so the new level starts with the next token and
        // has no clause yet.
        if (text == QLatin1String("("))
            clauses.append(QString());
        tokens.append(t);
    }
    return tokens;
}

// Out of range gives an empty token that equals no symbol, so the checks can look several places
// back or ahead without testing bounds.
const Token &at(const QList<Token> &tokens, qsizetype i)
{
    static const Token none;
    return i >= 0 && i < tokens.size() ? tokens.at(i) : none;
}

bool isAlias(const Token &t)
{
    return t.word && !kNotAliases.contains(t.text);
}

// The names a query gives its row sources: the aliases after a table or a closing parenthesis
// and the names of its WITH parts. `aliasOf` maps an alias to the table it stands for.
QSet<QString> declaredNames(const QList<Token> &tokens, const AccountSchema &account, QHash<QString, QString> &aliasOf)
{
    QSet<QString> names;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        // A WITH part, as in "V AS (". Its name is recorded as the scan goes, so a later "FROM V
        // W" finds V as a source and takes W as its alias.
        if (t.word && at(tokens, i + 1).text == QLatin1String("AS") && at(tokens, i + 2).text == QLatin1String("("))
            names.insert(t.text);
        const bool source = (t.word && (account.tables.contains(t.text) || names.contains(t.text))
                             && at(tokens, i - 1).text != QLatin1String("."))
                            || t.text == QLatin1String(")");
        if (!source)
            continue;
        qsizetype next = i + 1;
        if (at(tokens, next).text == QLatin1String("AS"))
            ++next;
        // A word followed by "(" is read as a call, not an alias.
        if (isAlias(at(tokens, next)) && at(tokens, next + 1).text != QLatin1String("(")) {
            names.insert(at(tokens, next).text);
            // After a closing parenthesis there is no table to point to, so such an alias is
            // declared but gets no entry in aliasOf.
            if (t.word)
                aliasOf.insert(at(tokens, next).text, t.text);
        }
    }
    return names;
}

QString checkWords(const QList<Token> &tokens)
{
    // Looked up over the whole query first, because a column may be written before the table it
    // belongs to, as in "SELECT X FROM USUARIOS".
    const bool namesUsers = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.text == kUsers; });
    for (const Token &t : tokens) {
        if (t.text == QLatin1String("\"\""))
            return QStringLiteral("Los nombres entre comillas no se admiten.");
        if (!t.word)
            continue;
        if (qv::data::isSecretColumn(namesUsers ? kUsers : QString(), t.text))
            return QStringLiteral("La consulta nombra una columna reservada.");
        // A prefix refuses the whole family: "PG_" covers PG_SLEEP and PG_CATALOG alike. The
        // account's own tables and columns are held to it too.
        for (const QString &prefix : kForbiddenPrefixes)
            if (t.text.startsWith(prefix))
                return QStringLiteral("La consulta usa una función o un catálogo del servidor.");
    }
    return {};
}

// Qualified names: a row source after FROM or JOIN qualified only by the account's schema, any
// other qualifier a table or name of the query itself, and no qualified function.
QString checkQualifiedNames(const QList<Token> &tokens, const AccountSchema &account, const QSet<QString> &declared)
{
    const QString schema = account.schema.toUpper();
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        // Looks just at the first part of a dotted name; in A.B.C the work is done at A, and B is
        // passed over because a dot precedes it.
        if (!t.word || tokens.at(i + 1).text != QLatin1String(".") || at(tokens, i - 1).text == QLatin1String("."))
            continue;
        const bool ofAccount = !schema.isEmpty() && t.text == schema;
        const QString previous = at(tokens, i - 1).text;
        const bool sourcePlace = previous == QLatin1String("FROM") || previous == QLatin1String("JOIN")
                                 || (previous == QLatin1String(",") && t.clause == QLatin1String("FROM"));
        // With A.B.C the second dot is three tokens after A, so A must be the schema. With T.C, T
        // may be a table or a declared name instead.
        const bool threeParts = at(tokens, i + 3).text == QLatin1String(".");
        if ((sourcePlace || threeParts) && !ofAccount)
            return QStringLiteral("La consulta nombra tablas de otro esquema.");
        if (!ofAccount && !account.tables.contains(t.text) && !declared.contains(t.text))
            return QStringLiteral("La consulta nombra tablas de otro esquema.");
        if (ofAccount && !account.tables.contains(at(tokens, i + 2).text))
            return QStringLiteral("La consulta nombra tablas de otro esquema.");
        // Catches SCHEMA.NAME( where NAME matches a table, which the test above lets through.
        if (at(tokens, i + 3).text == QLatin1String("("))
            return QStringLiteral("La consulta usa una función o un catálogo del servidor.");
    }
    return {};
}

// A table that holds a secret column is read column by column: no "*" and no whole row (a bare
// table name or alias outside its declaration would hand the server the whole row, secrets too).
QString checkSecretTables(const QList<Token> &tokens, const AccountSchema &account, const QHash<QString, QString> &aliasOf)
{
    QSet<QString> guarded;
    for (const Token &t : tokens)
        if (t.word && account.secretTables.contains(t.text))
            guarded.insert(t.text);
    if (guarded.isEmpty())
        return {};
    // An alias gives the same access to the row as its table, so it is guarded too: after
    // "USUARIOS U", a bare U counts like a bare USUARIOS.
    for (auto it = aliasOf.cbegin(); it != aliasOf.cend(); ++it)
        if (guarded.contains(it.value()))
            guarded.insert(it.key());
    const QString wholeRow = QStringLiteral("Las tablas con columnas reservadas se leen nombrando sus columnas.");
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        static const QSet<QString> beforeStar = {QStringLiteral("SELECT"), QStringLiteral("DISTINCT"),
                                                 QStringLiteral("ALL"), QStringLiteral(","), QStringLiteral(".")};
        // What stands before the star tells a column list from other uses. "SELECT *" and "U.*"
        // are refused, while COUNT(*) and a product such as "A * 2" pass.
        if (t.text == QLatin1String("*") && beforeStar.contains(at(tokens, i - 1).text))
            return wholeRow;
        if (!t.word || !guarded.contains(t.text) || at(tokens, i - 1).text == QLatin1String("."))
            continue;
        if (at(tokens, i + 1).text == QLatin1String("."))
            continue;
        const QString previous = at(tokens, i - 1).text;
        const bool tableDeclared = account.secretTables.contains(t.text)
                                   && (previous == QLatin1String("FROM") || previous == QLatin1String("JOIN")
                                       || (previous == QLatin1String(",") && t.clause == QLatin1String("FROM")));
        // Steps back over an optional AS to reach the table. In "USUARIOS AS U" the token two
        // before U is USUARIOS, which matches aliasOf, so this is the declaration and not a use.
        const qsizetype before = previous == QLatin1String("AS") ? i - 2 : i - 1;
        const bool aliasDeclared = aliasOf.contains(t.text) && at(tokens, before).text == aliasOf.value(t.text)
                                   && at(tokens, i + 1).text != QLatin1String("(");
        if (!tableDeclared && !aliasDeclared)
            return wholeRow;
        if (tableDeclared && at(tokens, i + 1).text == QLatin1String("("))
            return wholeRow;
    }
    return {};
}

} // namespace

bool isSecretColumn(const QString &table, const QString &column)
{
    return qv::data::isSecretColumn(table, column);
}

// The source table of a result column is not known here, so the name is judged as if it came from
// USUARIOS whenever the query mentions that table.
bool isWithheldResultColumn(const QString &column, bool namesUsers)
{
    return isSecretColumn(namesUsers ? kUsers : QString(), column);
}

QString refusalReason(const QString &sql, const AccountSchema &account)
{
    if (!qv::data::isSingleSelect(sql, account.driver))
        return QStringLiteral("Solo se admite una única consulta SELECT, que no modifique datos.");
    // Tokens come from codeOnly() for the account's driver, not from the raw text, so the checks
    // and the single-SELECT test read the query under the same server's rules.
    const QList<Token> tokens = tokenize(qv::data::codeOnly(sql, account.driver));
    QString reason = checkWords(tokens);
    if (!reason.isEmpty())
        return reason;
    QHash<QString, QString> aliasOf;
    const QSet<QString> declared = declaredNames(tokens, account, aliasOf);
    reason = checkQualifiedNames(tokens, account, declared);
    if (!reason.isEmpty())
        return reason;
    return checkSecretTables(tokens, account, aliasOf);
}

} // namespace qv::assistant
