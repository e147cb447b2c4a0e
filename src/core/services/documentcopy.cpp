#include "core/services/documentcopy.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"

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
    // In Posicion order, so the new lines' identities follow the source's order.
    m_linesSql = QStringLiteral("INSERT INTO %1_DATOS (%2, %3) SELECT CAST(:n AS VARCHAR(50)), %3 FROM %4_DATOS WHERE %5 = :k "
                                "ORDER BY Posicion")
                     .arg(m_to, toKey, lines, m_from, fromKey);
}

void DocumentCopier::copyHeader(const QString &fromKey, const QString &toKey)
{
    m_db.execSQL(m_headerSql, {{QStringLiteral("n"), toKey}, {QStringLiteral("k"), fromKey}});
}

int DocumentCopier::copyLines(const QString &fromKey, const QString &toKey)
{
    return m_db.execSQL(m_linesSql, {{QStringLiteral("n"), toKey}, {QStringLiteral("k"), fromKey}});
}

} // namespace qv::documents
