#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv::data {
class Connection;
}

namespace qv::documents {

// Copies one document (header row and its lines, table + "_DATOS", in Posicion order) of one
// table into another under a new key: every column the two tables share, identities left out.
// The shared columns are read once, at construction; statements run on `db` (inside the
// caller's transaction). Failures throw qv::data::DatabaseError.
class DocumentCopier
{
public:
    DocumentCopier(qv::data::Connection &db, const QString &fromTable, const QString &toTable);

    // `set` gives some columns of the new header their own values instead of the source's, in the
    // same statement (no second write of the row, nor of what the row's triggers keep).
    void copyHeader(const QString &fromKey, const QString &toKey, const QVariantMap &set = {});
    // The number of lines copied.
    int copyLines(const QString &fromKey, const QString &toKey);

private:
    qv::data::Connection &m_db;
    QString m_from, m_to;
    QStringList m_headerColumns, m_lineColumns;
    QString headerSql(const QStringList &setColumns);

    QString m_linesSql;
    QHash<QString, QString> m_headerSqls; // by the names of the columns set, joined
    QHash<QString, QString> m_toTypes;          // the target header's columns by lower-case name: their types
};

} // namespace qv::documents
