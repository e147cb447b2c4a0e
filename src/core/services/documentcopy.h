#pragma once

#include <QString>
#include <QStringList>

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

    void copyHeader(const QString &fromKey, const QString &toKey);
    // The number of lines copied.
    int copyLines(const QString &fromKey, const QString &toKey);

private:
    qv::data::Connection &m_db;
    QString m_from, m_to;
    QStringList m_headerColumns, m_lineColumns;
    QString m_headerSql, m_linesSql;
};

} // namespace qv::documents
