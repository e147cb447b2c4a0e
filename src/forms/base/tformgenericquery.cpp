/*
 * Asks for a search text and narrows a list to the rows that match it. PrepareQuery must come
 * first: it keeps the list, its SQL, the searchable fields and the extra condition that later
 * steps read. ExecuteQuery then finds the column types, has BuildCondition turn the text into one
 * SQL condition with bound values, puts it into the list's ListSql and reopens the list. The
 * reopening runs in the background when the list can do so, otherwise on the list's own
 * connection. If it is refused or cancelled, the former base and condition are put back.
 */
#include "forms/base/tformgenericquery.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/field.h"
#include "platform/data/metadatacache.h"
#include "platform/data/query.h"
#include "platform/data/sqlstatement.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

using qv::data::Dialect;
using qv::data::FieldType;
using qv::forms::SqlCondition;

namespace {

constexpr int NormalHeight = 120;
constexpr int AdvancedHeight = 300;
// Follows the LIKE tests whose value comes from containsPattern, so that a backslash in the
// pattern makes the next character literal.
const QLatin1String LikeEscape(" ESCAPE '\\'");

QString containsPattern(const QString &text)
{
    return qv::data::SearchIndex::containsPattern(text);
}

// "sí", "si", "no" and their beginnings, as the yes/no columns answer them; none otherwise.
std::optional<bool> yesNo(const QString &text)
{
    // With the Spanish words, "s" is found in "SÍSINO" but not in "NO" and gives true, "n" is
    // found in both and gives false, and "x" gives none, so the column is left out of the search.
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty() || !qv::i18n::tr("SÍSINO").toUpper().contains(upper))
        return std::nullopt;
    return !qv::i18n::tr("NO").toUpper().contains(upper);
}

// A column name as the list's SQL may write it (a plain or table-qualified name); empty when
// it is neither.
QString checkedColumn(const QString &name)
{
    // Column names are joined into the SQL as text and cannot be bound as values, so each part
    // must be a plain identifier: "t.name" passes, "a.b.c" comes back empty.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 2 || !std::all_of(parts.cbegin(), parts.cend(), &Dialect::isValidIdentifier))
        return {};
    return name;
}

// Drops the "LIMIT 0" a list may open with to show no rows until searched.
QString withoutEmptyLimit(const QString &sql)
{
    // The lookahead demands a blank, a semicolon or the end after the 0, so "LIMIT 0" goes while
    // "LIMIT 10" and "LIMIT 0,20" stay.
    static const QRegularExpression limitZero(QStringLiteral("\\s+LIMIT\\s+0(?=\\s|;|$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return QString(sql).replace(limitZero, QStringLiteral(" ")).trimmed();
}

} // namespace

TFormGenericQuery::TFormGenericQuery(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormGenericQuery"));
    setWindowTitle(QStringLiteral("Buscar..."));

    Label2 = new QLabel(QStringLiteral("Introduzca los parámetros de búsqueda:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    EditFields = new QLineEdit(this);
    EditFields->setObjectName(QStringLiteral("EditFields"));
    ButtonBuscar = new QPushButton(QStringLiteral("Buscar"), this);
    ButtonBuscar->setObjectName(QStringLiteral("ButtonBuscar"));
    // Enter in the text field starts the search.
    ButtonBuscar->setDefault(true);
    LabelBusqueda = new QLabel(QStringLiteral("» Búsqueda avanzada"), this);
    LabelBusqueda->setObjectName(QStringLiteral("LabelBusqueda"));
    LabelBusqueda->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter supplies the click and the underline under
    // the pointer.
    LabelBusqueda->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("Buscar por:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBoxFields = new QListWidget(this);
    ListBoxFields->setObjectName(QStringLiteral("ListBoxFields"));
    ListBoxFields->setSelectionMode(QAbstractItemView::MultiSelection);

    auto *row = new QHBoxLayout;
    row->addWidget(EditFields, 1);
    row->addWidget(ButtonBuscar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(row);
    layout->addWidget(LabelBusqueda);
    layout->addWidget(Label1);
    layout->addWidget(ListBoxFields, 1);

    connect(ButtonBuscar, &QPushButton::clicked, this, &TFormGenericQuery::ButtonBuscarClick);
    // Must stay last: it shows, hides and sizes the widgets made above.
    FormCreate();
}

void TFormGenericQuery::FormCreate()
{
    resize(420, height());
    // Fixes the height before the window is centred, since the centring uses the current rect().
    setAdvancedView(false);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
}

int TFormGenericQuery::viewHeight(bool advanced, qreal dpi)
{
    const int height = advanced ? AdvancedHeight : NormalHeight;
    // At 192 dpi the advanced view is 600 high; at exactly 150 dpi it is still 300.
    return dpi > 150 ? 2 * height : height;
}

// The field list is uncovered by the taller view only.
void TFormGenericQuery::setAdvancedView(bool advanced)
{
    Label1->setVisible(advanced);
    ListBoxFields->setVisible(advanced);
    // The height is fixed, so the user can change only the width; 96 dpi is assumed when the
    // window has no screen.
    setFixedHeight(viewHeight(advanced, screen() ? screen()->logicalDotsPerInch() : 96));
}

void TFormGenericQuery::PrepareQuery(qv::forms::ListSource *pQuery, const QString &sSQL,
                                     const QList<qv::forms::SearchField> &pFieldList, const QString &sFields,
                                     const QString &sCondition)
{
    // Nothing is searched here. The arguments are kept until ExecuteQuery, which returns false at
    // once when there is no list.
    QueryRef = pQuery;
    sSQLRef = sSQL;
    FieldListRef = pFieldList;
    sConditionRef = sCondition;
    ListBoxFields->clear();
    StringListFieldNames.clear();
    if (sFields.isEmpty()) {
        for (const qv::forms::SearchField &field : pFieldList) {
            if (!field.visible)
                continue;
            ListBoxFields->addItem(field.displayLabel.isEmpty() ? field.name : field.displayLabel);
            // Row i of ListBoxFields and entry i of StringListFieldNames are the same field, and
            // BuildCondition relies on that. A field that is not visible is therefore left out of
            // both.
            StringListFieldNames << field.name;
        }
    }
    // Every listed field starts selected, so a user who never opens the advanced view searches
    // them all.
    ListBoxFields->selectAll();
    const QString table = pQuery ? pQuery->searchTable() : QString();
    m_index = table.isEmpty() ? std::nullopt : searchIndexOf(pQuery->connection(), table);
    m_lookedUp = pQuery ? pQuery->lookedUpNames() : QList<qv::forms::LookedUpName>();
}

// Which columns a table's search copy holds changes only with the schema: asked once per connection.
std::optional<qv::data::SearchIndexColumns> TFormGenericQuery::searchIndexOf(qv::data::Connection &connection,
                                                                            const QString &table)
{
    using Columns = std::optional<qv::data::SearchIndexColumns>;
    // The upper-cased name gives "clients" and "CLIENTS" one cache entry.
    return qv::data::MetadataCache::of(connection).value<Columns>(
        QStringLiteral("QV_BUSQUEDA ") + table.toUpper(), [&] { return qv::data::SearchIndex::of(connection, table); });
}

std::optional<FieldType> TFormGenericQuery::typeOf(const QString &fieldName) const
{
    // A type declared with the field wins over the one read from the database. Without either the
    // result is none, and BuildCondition passes the column over.
    for (const qv::forms::SearchField &field : FieldListRef)
        if (field.name.compare(fieldName, Qt::CaseInsensitive) == 0 && field.type)
            return field.type;
    const auto found = m_columnTypes.constFind(fieldName.toLower());
    return found == m_columnTypes.cend() ? std::nullopt : std::optional<FieldType>(*found);
}

bool TFormGenericQuery::typesKnown() const
{
    // True for an empty field list as well, so no query is spent on column types then.
    return std::all_of(FieldListRef.cbegin(), FieldListRef.cend(),
                       [](const qv::forms::SearchField &field) { return field.type.has_value(); });
}

// The list's columns without a row: their types, not their values. Throws DatabaseError.
QHash<QString, FieldType> TFormGenericQuery::columnTypes() const
{
    // Works on a copy, so clearing the search condition here leaves the list's own SQL as it was.
    qv::forms::ListSql unsearched = QueryRef->listSql();
    unsearched.setSearchCondition({});
    qv::data::Query q(&QueryRef->connection());
    // The list's SQL becomes a subquery under a condition that is never true: the database
    // describes the columns and returns no row.
    q.setSQL(QStringLiteral("SELECT * FROM (") + unsearched.sqlWithoutOrder() + QStringLiteral(") qv_columns WHERE 1 = 0"));
    // The parameters of the base SQL are still in the subquery and need their values, even though
    // no row comes back.
    const QVariantMap values = unsearched.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QHash<QString, FieldType> types;
    // Keys are lower case because typeOf looks them up that way.
    for (const QString &name : q.fieldNames())
        types.insert(name.toLower(), q.fieldByName(name).dataType());
    return types;
}

SqlCondition TFormGenericQuery::BuildCondition(const Dialect &dialect, const QString &text) const
{
    // The text and number columns the table's search copy holds are searched only among the rows
    // the copy keeps; every other test runs as it is.
    QStringList copied, alternatives, copiedTexts;
    QVariantMap values;
    // Tells whether the search copy holds the column; without a search copy it is false for every
    // column.
    auto inCopy = [&](const QString &column, const QStringList &names) {
        return m_index && names.contains(column, Qt::CaseInsensitive);
    };
    const QString like = QLatin1Char(' ') + dialect.likeOperator() + QLatin1Char(' ');
    for (int i = 0; i < ListBoxFields->count(); ++i) {
        if (!ListBoxFields->item(i)->isSelected())
            continue;
        // A selected column without a known type or with an unusable name is skipped, and the
        // other columns are still searched.
        const std::optional<FieldType> type = typeOf(StringListFieldNames.value(i));
        const QString column = checkedColumn(StringListFieldNames.value(i));
        if (!type || column.isEmpty())
            continue;
        switch (*type) {
        case FieldType::String:
        case FieldType::Memo: {
            const QString folded = Dialect::foldText(text);
            // Three outcomes: none falls through to the LIKE test below, an empty condition means
            // no name matches and the column adds nothing, and a filled one replaces the LIKE with
            // a test on the key.
            if (const std::optional<SqlCondition> keys = lookedUpKeys(dialect, column, folded, i)) {
                if (!keys->isEmpty()) {
                    alternatives << keys->text;
                    values.insert(keys->values);
                }
                break;
            }
            const bool copy = inCopy(column, m_index ? m_index->texts : QStringList());
            (copy ? copied : alternatives) << dialect.foldedText(column) + like + QStringLiteral(":text") + LikeEscape;
            // All text columns share the one :text parameter. Inserting it again is harmless, as
            // the value is the same each time.
            values.insert(QStringLiteral("text"), containsPattern(folded));
            // The distinct texts searched in the copy are gathered here for the narrowing; a
            // number typed with a comma can add a second one, "12.5" beside "12,5".
            if (copy && !copiedTexts.contains(folded))
                copiedTexts << folded;
            break;
        }
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Decimal: {
            // The Spanish decimal comma is the point of the number's text.
            const QString number = QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
            // A number's text has no accents, so the copy, which ignores case, holds the folded one.
            const QString foldedNumber = Dialect::foldText(number);
            const bool copy = inCopy(column, m_index ? m_index->numbers : QStringList());
            (copy ? copied : alternatives) << dialect.castToText(column) + QStringLiteral(" LIKE :number") + LikeEscape;
            values.insert(QStringLiteral("number"), containsPattern(number));
            if (copy && !copiedTexts.contains(foldedNumber))
                copiedTexts << foldedNumber;
            break;
        }
        case FieldType::Boolean:
            // Text that is no yes or no adds no test, so a boolean column does not stand in the
            // way of the others. The date cases below work alike.
            if (const std::optional<bool> yes = yesNo(text)) {
                alternatives << column + QStringLiteral(" = :yes");
                values.insert(QStringLiteral("yes"), *yes);
            }
            break;
        case FieldType::Date:
            if (const QDate day = qv::forms::typedDate(text); day.isValid()) {
                alternatives << column + QStringLiteral(" = :day");
                values.insert(QStringLiteral("day"), day);
            }
            break;
        case FieldType::DateTime:
            // The whole day, whatever the time of the record (AND binds before the OR around it).
            if (const QDate day = qv::forms::typedDate(text); day.isValid()) {
                // The end is exclusive: 5 March becomes from 5 March 00:00 up to but not including
                // 6 March 00:00, which also takes in 23:59:59.
                alternatives << column + QStringLiteral(" >= :dayStart AND ") + column + QStringLiteral(" < :dayEnd");
                values.insert(QStringLiteral("dayStart"), QDateTime(day, QTime(0, 0)));
                values.insert(QStringLiteral("dayEnd"), QDateTime(day.addDays(1), QTime(0, 0)));
            }
            break;
        default:
            break;
        }
    }
    // With tests a and b in the copy and c outside it, the result reads "narrowing AND (a OR b) OR
    // c". The brackets are needed, since AND would otherwise bind to a alone. When no narrowing
    // comes back, a and b run as plain alternatives.
    if (!copied.isEmpty()) {
        const QString narrowing = qv::data::SearchIndex::narrowing(dialect, *m_index, copiedTexts, values);
        if (narrowing.isEmpty())
            alternatives = copied + alternatives;
        else
            alternatives.prepend(narrowing + QStringLiteral(" AND (") + copied.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }

    // A row the extra condition keeps is found too. OR binds last, so no part needs brackets.
    const SqlCondition extra = extraCondition(text);
    if (!extra.isEmpty()) {
        alternatives << extra.text;
        values.insert(extra.values);
    }
    return {alternatives.join(QStringLiteral(" OR ")), values};
}

// A looked-up name column matches where the row's key is one of the keys whose name matches: asked
// of the (small) named table once, instead of folding the joined name on every row. None when the
// column is no looked-up name or its names match too many keys; an empty condition when none match.
std::optional<SqlCondition> TFormGenericQuery::lookedUpKeys(const Dialect &dialect, const QString &column,
                                                            const QString &folded, int n) const
{
    // More matches than this would make a long IN list, so the caller uses its LIKE test instead.
    constexpr int MostKeys = 50;
    const auto name = std::find_if(m_lookedUp.cbegin(), m_lookedUp.cend(), [&](const qv::forms::LookedUpName &l) {
        return l.column.compare(column, Qt::CaseInsensitive) == 0;
    });
    // These names are written into the SQL text, so one that is not a plain identifier rules out
    // the key lookup.
    if (name == m_lookedUp.cend() || !QueryRef || !Dialect::isValidIdentifier(name->keyField)
        || !Dialect::isValidIdentifier(name->table) || !Dialect::isValidIdentifier(name->nameField))
        return std::nullopt;
    QVariantList keys;
    try {
        qv::data::Connection &c = QueryRef->connection();
        QSqlQuery &q = c.execute(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 %4 :p ESCAPE '\\' AND %1 IS NOT NULL")
                                     .arg(name->keyField, name->table, dialect.foldedText(name->nameField), dialect.likeOperator()),
                                 {{QStringLiteral("p"), containsPattern(folded)}});
        // Reads at most 51 keys: the 51st is enough to prove that there are too many, and the test
        // after the block then returns none.
        while (q.next() && keys.size() <= MostKeys)
            keys << q.value(0);
        // The loop may stop with rows unread, so the result is released explicitly.
        q.finish();
    } catch (const qv::data::DatabaseError &e) {
        qWarning("The looked-up names of %s could not be read: %s", qPrintable(column), qPrintable(e.message()));
        // A failed lookup does not fail the search; the column is matched by LIKE.
        return std::nullopt;
    }
    if (keys.size() > MostKeys)
        return std::nullopt;
    SqlCondition out;
    QStringList markers;
    for (const QVariant &key : keys) {
        // The row number n keeps two looked-up columns apart: row 3 yields :lk3_0 and :lk3_1, row
        // 4 starts at :lk4_0.
        const QString marker = QStringLiteral("lk%1_%2").arg(n).arg(markers.size());
        markers << QLatin1Char(':') + marker;
        out.values.insert(marker, key);
    }
    // Without keys the text stays empty, because "IN ()" is not standard SQL.
    if (!markers.isEmpty())
        out.text = name->keyField + QStringLiteral(" IN (") + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
    return out;
}

// The extra condition with "szText" bound: a quoted literal that holds it becomes one parameter
// (a LIKE pattern's wildcards around it kept, the text's own taken literally), a bare szText
// becomes the text.
SqlCondition TFormGenericQuery::extraCondition(const QString &text) const
{
    static const QLatin1String placeholder("szText");
    static const QRegularExpression likeBefore(QStringLiteral("\\bI?LIKE\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escapeAfter(QStringLiteral("^\\s*ESCAPE\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString &s = sConditionRef;
    SqlCondition out;
    qsizetype i = 0;
    while (i < s.size()) {
        // An end equal to i means that no quoted piece or comment starts here, and the character
        // is handled below.
        const qsizetype end = qv::data::skipSqlQuotedOrComment(s, i);
        if (end != i) {
            const QString piece = s.mid(i, end - i);
            if (piece.startsWith(QLatin1Char('\'')) && piece.contains(placeholder)) {
                // Looks at the output written so far: a literal is a pattern when LIKE or ILIKE
                // stands directly before it.
                const bool pattern = likeBefore.match(out.text).hasMatch();
                // Removes the outer quotes and turns doubled ones into single ones, since a bound
                // value is not SQL text.
                QString value = piece.mid(1, piece.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
                // containsPattern's first and last characters are cut off, so the literal's own
                // wildcards decide. With the text "ab", "name LIKE 'szText%'" becomes "name LIKE
                // :cond1 ESCAPE '\'" with the value "ab%".
                value.replace(placeholder, pattern ? containsPattern(text).mid(1).chopped(1) : text);
                const QString name = QStringLiteral("cond%1").arg(out.values.size() + 1);
                out.values.insert(name, value);
                out.text += QLatin1Char(':') + name;
                // A condition that brings its own ESCAPE clause keeps it, as a second one would be
                // a syntax error.
                if (pattern && !escapeAfter.match(s.mid(end)).hasMatch())
                    out.text += LikeEscape;
            } else {
                out.text += piece;
            }
            i = end;
            continue;
        }
        // Only the whole word counts: "szTextual" and "myszText" are copied as they stand.
        const bool wordStart = i == 0 || !qv::data::isSqlNameChar(s.at(i - 1));
        const qsizetype after = i + placeholder.size();
        if (wordStart && QStringView(s).mid(i).startsWith(placeholder)
            && (after >= s.size() || !qv::data::isSqlNameChar(s.at(after)))) {
            out.text += QStringLiteral(":condText");
            // Repeated bare uses share this one parameter.
            out.values.insert(QStringLiteral("condText"), text);
            i = after;
            continue;
        }
        out.text += s.at(i);
        ++i;
    }
    out.text = out.text.trimmed();
    return out;
}

bool TFormGenericQuery::ExecuteQuery()
{
    if (!QueryRef)
        return false;
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->qShowAnimate(true);
    qv::forms::ListSql &list = QueryRef->listSql();
    const QString text = EditFields->text();
    try {
        // The extra query for the types runs only when some field came without one. If it fails,
        // the list has not been touched yet and needs no restoring.
        m_columnTypes = typesKnown() ? QHash<QString, FieldType>() : columnTypes();
    } catch (const qv::data::DatabaseError &e) {
        qWarning("The list's columns could not be read: %s", qPrintable(e.message()));
        refuse();
        return false;
    }
    const SqlCondition condition = BuildCondition(QueryRef->connection().dialect(), text);
    // An empty condition for a typed text means that no selected column could take it, such as
    // "abc" with date columns only; it is refused rather than showing every row. An empty text
    // without a condition may go on and lifts the search.
    if (condition.isEmpty() && !text.isEmpty()) {
        refuse();
        return false;
    }

    // Both are kept before the list is changed, so that restoreList can undo a search that fails
    // or is stopped.
    const QString oldBase = list.base();
    const SqlCondition oldSearch = list.searchCondition();
    const QString base = withoutEmptyLimit(sSQLRef.isEmpty() ? oldBase : sSQLRef);
    if (base != oldBase)
        list.setBase(base, list.baseValues());
    list.setSearchCondition(condition);
    const Found found = showFoundRows(oldBase, oldSearch);
    if (found == Found::Shown)
        return true;
    // The list gets its former SQL back before the message opens. A cancelled search is undone the
    // same way, but without a message.
    restoreList(oldBase, oldSearch);
    if (found == Found::Refused)
        refuse();
    return false;
}

// A search that folds every row of a long table takes seconds: it runs on the connection's
// background session while this window goes on answering, and the user may stop it.
TFormGenericQuery::Found TFormGenericQuery::showFoundRows(const QString &oldBase, const SqlCondition &oldSearch)
{
    // Shared with the callback, which may still run after a cancelled search has left this method;
    // the QPointer is null by then and the finished loop is not touched.
    auto outcome = std::make_shared<std::optional<qv::data::BackgroundReader::Outcome>>();
    QEventLoop loop;
    const quint64 number = QueryRef->reopenInBackground([outcome, waiting = QPointer<QEventLoop>(&loop)](const auto &o) {
        *outcome = o;
        if (waiting)
            waiting->quit();
    });
    // Zero means that no background read was started.
    if (number == 0)
        return showFoundRowsHere(oldBase, oldSearch);
    // The outcome may already be there. Entering the loop then would wait for a quit that has
    // already been given.
    if (!*outcome) {
        // Most searches end before it would show: the progress window is built only for one that does not.
        constexpr int ShownAfterMs = 400;
        std::unique_ptr<QProgressDialog> progress;
        QTimer later;
        later.setSingleShot(true);
        connect(&later, &QTimer::timeout, &loop, [&] { progress = searchProgress(loop); });
        later.start(ShownAfterMs);
        loop.exec();
    }
    // The loop ended without an outcome, so the user pressed "Cancelar" and the read still running
    // is told to stop.
    if (!*outcome) {
        qv::data::BackgroundReader::of(QueryRef->connection()).cancel(number);
        return Found::Cancelled;
    }
    const qv::data::BackgroundReader::Outcome &ended = **outcome;
    // Having no second session says nothing about the search itself, so it is tried again on the
    // list's own connection.
    if (ended.noSession) {
        qWarning("No second session for the search: %s", qPrintable(ended.error));
        return showFoundRowsHere(oldBase, oldSearch);
    }
    if (ended.cancelled)
        return Found::Cancelled;
    if (!ended.error.isEmpty()) {
        qWarning("Search refused by the database: %s", qPrintable(ended.error));
        return Found::Refused;
    }
    return Found::Shown;
}

// The window that offers to stop a search taking long; "Cancelar" ends `loop`.
std::unique_ptr<QProgressDialog> TFormGenericQuery::searchProgress(QEventLoop &loop)
{
    // The range 0 to 0 shows a busy bar, as the length of the search is unknown. A search started
    // without showing this dialog hangs the window on the parent instead.
    auto progress = std::make_unique<QProgressDialog>(qv::i18n::tr("Buscando…"), qv::i18n::tr("Cancelar"), 0, 0,
                                                      isVisible() ? this : parentWidget());
    progress->setObjectName(QStringLiteral("SearchProgress"));
    progress->setWindowTitle(windowTitle());
    progress->setWindowModality(Qt::WindowModal);
    // The timer in showFoundRows has done the waiting already; QProgressDialog would otherwise add
    // a delay of its own.
    progress->setMinimumDuration(0);
    connect(progress.get(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    progress->setValue(0);
    progress->show();
    return progress;
}

// On the list's own connection: inside a transaction only it sees the rows as they stand. A
// refused search shows the list's earlier rows again.
TFormGenericQuery::Found TFormGenericQuery::showFoundRowsHere(const QString &oldBase, const SqlCondition &oldSearch)
{
    try {
        QueryRef->reopen();
        return Found::Shown;
    } catch (const qv::data::DatabaseError &e) {
        qWarning("Search refused by the database: %s", qPrintable(e.message()));
    }
    // The former SQL must be back before the second reopen, or the refused search would run again.
    restoreList(oldBase, oldSearch);
    try {
        QueryRef->reopen();
    } catch (const qv::data::DatabaseError &) {
        // The list keeps the rows it showed; its own refresh reports the fault.
    }
    return Found::Refused;
}

void TFormGenericQuery::restoreList(const QString &oldBase, const SqlCondition &oldSearch)
{
    qv::forms::ListSql &list = QueryRef->listSql();
    // ExecuteQuery changes the base but passes its values through, so the current values still
    // belong to the old base.
    list.setBase(oldBase, list.baseValues());
    list.setSearchCondition(oldSearch);
}

void TFormGenericQuery::refuse()
{
    qv::ui::Dialogs::error(this, windowTitle(), qv::i18n::tr("Ha introducido valores incorrectos.\nPruebe con otros valores."));
}

void TFormGenericQuery::ButtonBuscarClick()
{
    // The event loop in showFoundRows keeps delivering clicks, so a second search could otherwise
    // start inside the first.
    if (m_searching)
        return;
    bool shown = false;
    {
        // The inner block resets the flag before accept() runs, and also if ExecuteQuery throws.
        const QScopedValueRollback searching(m_searching, true);
        shown = ExecuteQuery();
    }
    // After a refused or cancelled search the dialog stays open for another try.
    if (shown)
        accept();
}

void TFormGenericQuery::LabelBusquedaClick()
{
    const QString advanced = qv::i18n::tr("» Búsqueda avanzada");
    // No separate flag is kept: the label names the view a click leads to, and so tells which one
    // is open.
    const bool toAdvanced = LabelBusqueda->text() == advanced;
    LabelBusqueda->setText(toAdvanced ? qv::i18n::tr("» Búsqueda normal") : advanced);
    setAdvancedView(toAdvanced);
}

void TFormGenericQuery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormGenericQuery::FormShow()
{
    EditFields->setFocus();
    // On each showing the earlier text is selected, so typing replaces it.
    EditFields->selectAll();
}

bool TFormGenericQuery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabelBusqueda) {
        QFont font = LabelBusqueda->font();
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            LabelBusquedaClick();
            // The release is consumed here, while Enter and Leave only change the font and go on
            // to QDialog.
            return true;
        case QEvent::Enter:
        case QEvent::Leave:
            font.setUnderline(event->type() == QEvent::Enter);
            LabelBusqueda->setFont(font);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
