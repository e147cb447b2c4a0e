#include "core/services/documentcopy.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"

#include <QSet>

namespace qv::documents {

namespace {

QStringList sharedColumns(qv::data::Connection &db, const QString &from, const QString &to, const QStringList &excluded)
{
    QSet<QString> source;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, from))
        source.insert(def.name.toLower());
    QStringList shared;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, to))
        if (!def.autoIncrement && source.contains(def.name.toLower()) && !excluded.contains(def.name, Qt::CaseInsensitive))
            shared << qv::data::Dialect::checkedIdentifier(def.name);
    return shared;
}

} // namespace

DocumentCopier::DocumentCopier(qv::data::Connection &db, const QString &fromTable, const QString &toTable)
    : m_db(db)
    , m_from(qv::data::Dialect::checkedIdentifier(fromTable))
    , m_to(qv::data::Dialect::checkedIdentifier(toTable))
{
    const QString toKey = QStringLiteral("ID_") + m_to;
    const QString fromKey = QStringLiteral("ID_") + m_from;
    m_headerColumns = sharedColumns(db, m_from, m_to, {toKey});
    m_lineColumns = sharedColumns(db, m_from + QStringLiteral("_DATOS"), m_to + QStringLiteral("_DATOS"), {toKey, fromKey});
    const QString header = m_headerColumns.join(QStringLiteral(", "));
    m_headerSql = QStringLiteral("INSERT INTO %1 (%2, %3) SELECT CAST(:n AS VARCHAR(50)), %3 FROM %4 WHERE %5 = :k")
                      .arg(m_to, toKey, header, m_from, fromKey);
    const QString lines = m_lineColumns.join(QStringLiteral(", "));
    m_linesSelect = QStringLiteral("SELECT %1 FROM %2_DATOS WHERE %3 = :k ORDER BY Posicion").arg(lines, m_from, fromKey);
    QStringList params;
    for (int i = 0; i < m_lineColumns.size(); ++i)
        params << QStringLiteral(":c%1").arg(i);
    m_lineInsert = QStringLiteral("INSERT INTO %1_DATOS (%2, %3) VALUES (:n, %4)")
                       .arg(m_to, toKey, lines, params.join(QStringLiteral(", ")));
}

void DocumentCopier::copyHeader(const QString &fromKey, const QString &toKey)
{
    m_db.execSQL(m_headerSql, {{QStringLiteral("n"), toKey}, {QStringLiteral("k"), fromKey}});
}

int DocumentCopier::copyLines(const QString &fromKey, const QString &toKey)
{
    qv::data::Query lines(&m_db);
    lines.setSQL(m_linesSelect);
    lines.setParam(QStringLiteral("k"), fromKey);
    lines.open();
    // One line at a time, in order, so the new lines' keys follow the source's order.
    int count = 0;
    QVariantMap values{{QStringLiteral("n"), toKey}};
    for (lines.first(); !lines.eof(); lines.next(), ++count) {
        for (int i = 0; i < m_lineColumns.size(); ++i)
            values.insert(QStringLiteral("c%1").arg(i), lines.field(i)->value());
        m_db.execSQL(m_lineInsert, values);
    }
    return count;
}

} // namespace qv::documents
