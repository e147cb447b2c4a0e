/*
 * Runs the assistant's queries against the account's database and turns the results into JSON
 * text. On construction it reads the tables and columns once, which yields both the column list
 * for the page and the schema that the gate checks against. SafeQuery() passes the text through
 * the gate, opens it read-only within the limits, and drops withheld columns while writing the
 * rows. Tables or columns added later are unknown to an existing object.
 */
#include "tools/assistant/assistantquery.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/ini/deploysettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv::assistant {

namespace {

using qv::data::FieldType;

// Text that is not a number, zero and negative values all fall back to the default, so a wrong
// setting cannot switch a limit off.
int setting(const QString &key, int defaultValue)
{
    bool ok = false;
    const int value = qv::ini::DeploySettings::value(QStringLiteral("Asistente"), key).toInt(&ok);
    return ok && value > 0 ? value : defaultValue;
}

QString typeName(FieldType type)
{
    // Indexed by the numeric value of FieldType: the names must keep the order of that enum, and a
    // new type needs its entry here.
    static const char *const names[] = {"String", "Memo", "Integer", "LargeInt", "Float", "Decimal",
                                        "Boolean", "Date", "Time", "DateTime", "Blob", "DataSet"};
    return QString::fromLatin1(names[int(type)]);
}

QJsonValue jsonValue(const qv::data::Field &field)
{
    // Tested before the type, so that a null number is written as null and not as 0.
    if (field.isNull())
        return QJsonValue::Null;
    switch (field.dataType()) {
    case FieldType::Integer:
    case FieldType::LargeInt:
        return double(field.asLargeInt());
    case FieldType::Float:
        return field.asFloat();
    case FieldType::Boolean:
        return field.asBoolean();
    case FieldType::Blob:
        return QString::fromLatin1(field.asBytes().toBase64());
    default:
        return field.asString();
    }
}

bool mentionsUsers(const QString &sql, qv::data::Driver driver)
{
    // The word boundary counts an underscore as part of the word, so USUARIOS_WEB does not match.
    // Searching codeOnly() gives the same view of the text that the gate had.
    static const QRegularExpression users(QStringLiteral("\\bUSUARIOS\\b"), QRegularExpression::CaseInsensitiveOption);
    return users.match(qv::data::codeOnly(sql, driver)).hasMatch();
}

} // namespace

QueryLimits QueryLimits::fromDeploySettings()
{
    // Starts from the defaults in the struct and passes each one as its own fallback: without
    // settings the limits stay at 5000 rows and 15000 ms.
    QueryLimits limits;
    limits.rowCap = setting(QStringLiteral("FilasMaximas"), limits.rowCap);
    limits.timeoutMs = setting(QStringLiteral("TiempoMaximoMs"), limits.timeoutMs);
    limits.readRole = qv::ini::DeploySettings::value(QStringLiteral("Asistente"), QStringLiteral("RolLectura")).trimmed();
    limits.readPassword = qv::ini::DeploySettings::value(QStringLiteral("Asistente"), QStringLiteral("ClaveRolLectura"));
    return limits;
}

AssistantQuery::AssistantQuery(qv::data::Connection &connection, QueryLimits limits)
    : m_connection(connection), m_limits(std::move(limits))
{
    const qv::data::Dialect &dialect = connection.dialect();
    m_account.driver = connection.driver();
    m_account.schema = connection.schema();
    for (const QString &table : dialect.tables(connection)) {
        // The gate compares in capitals, so the names are stored that way; the column list for the
        // page keeps the spelling of the database.
        const QString upper = table.toUpper();
        m_account.tables.insert(upper);
        for (const qv::data::FieldDef &def : dialect.columns(connection, table)) {
            // One secret column marks the whole table for the gate and is itself left out of the
            // list. The table's other columns are still listed.
            if (isSecretColumn(upper, def.name)) {
                m_account.secretTables.insert(upper);
                continue;
            }
            m_columns.append({table, def.name, dialect.typeName(def.type, def.size, def.scale)});
        }
    }
    // Guarded whatever its columns are called, so it is read by named columns even if none of them
    // was recognised as secret above.
    m_account.secretTables.insert(QStringLiteral("USUARIOS"));
}

QString AssistantQuery::schemaJson() const
{
    QJsonArray rows;
    for (const Column &c : m_columns)
        rows.append(QJsonArray{c.table, c.column, c.type});
    const QJsonArray fields{QJsonObject{{QStringLiteral("name"), QStringLiteral("TABLE_NAME")}, {QStringLiteral("type"), QStringLiteral("String")}},
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("COLUMN_NAME")}, {QStringLiteral("type"), QStringLiteral("String")}},
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("DATA_TYPE")}, {QStringLiteral("type"), QStringLiteral("String")}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact));
}

QString AssistantQuery::SafeQuery(const QString &sql) const
{
    // The gate comes before the query object exists, so a refused text is never sent. Refusal and
    // server failure reach the caller as the same exception type.
    const QString reason = refusalReason(sql, m_account);
    if (!reason.isEmpty())
        throw qv::data::DatabaseError(reason);
    qv::data::Query query(&m_connection);
    query.setSQL(sql);
    // On PostgreSQL the role's own grants are the last word on what is read (deploy.ini may name
    // one the operator keeps; otherwise the program's own read role).
    qv::data::openReadOnly(query, {m_limits.rowCap, m_limits.timeoutMs, m_limits.readRole, m_limits.readPassword});
    // A second barrier on the result: columns are judged again by the name they come back with.
    const bool namesUsers = mentionsUsers(sql, m_account.driver);
    return dataSetJson(query, [namesUsers](const QString &column) { return isWithheldResultColumn(column, namesUsers); });
}

QString dataSetJson(qv::data::DataSet &dataSet, const std::function<bool(const QString &)> &withheld)
{
    // The positions that passed the filter. Header and rows both follow this list, so each cell
    // stays under its own field. If fields 0 and 2 are kept, a row has two cells.
    QList<int> kept;
    QJsonArray fields;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const qv::data::Field *field = dataSet.field(i);
        if (withheld && withheld(field->fieldName()))
            continue;
        kept.append(i);
        fields.append(QJsonObject{{QStringLiteral("name"), field->fieldName()}, {QStringLiteral("type"), typeName(field->dataType())}});
    }
    QJsonArray rows;
    // Starts from the first row wherever the dataset stood, and leaves it at the end.
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        QJsonArray row;
        for (int i : kept)
            row.append(jsonValue(*dataSet.field(i)));
        rows.append(row);
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact));
}

QString asciiStringLiteral(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 32 || u > 127 || c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('<'))
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace qv::assistant
