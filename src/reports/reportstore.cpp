/*
 * Reads and writes report templates kept as rows of the INFORMES table. Each method runs its own
 * query on the store's connection and passes its values as parameters. read() returns the id that
 * write() needs to update that one row, whereas remove() and makeDefault() act on each row bearing
 * the name. models() lists the variants of a report, and makeDefault() copies one of them over the
 * plain template.
 */
#include "reports/reportstore.h"

#include "platform/data/query.h"

namespace qv::reports {

std::optional<ReportStore::Row> ReportStore::read(const QString &name) const
{
    qv::data::Query q(m_connection);
    // Should several rows share the name, the order makes the lowest id the one returned.
    q.setSQL(QStringLiteral("SELECT ID_INFORMES, Informe FROM INFORMES WHERE Nombre = :nombre ORDER BY ID_INFORMES"));
    q.setParam(QStringLiteral("nombre"), name);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return Row{q.value(QStringLiteral("ID_INFORMES")).toInt(), q.value(QStringLiteral("Informe")).toByteArray()};
}

bool ReportStore::write(int id, const QByteArray &content) const
{
    qv::data::Query q(m_connection);
    q.setSQL(QStringLiteral("UPDATE INFORMES SET Informe = :informe WHERE ID_INFORMES = :id"));
    q.setParam(QStringLiteral("informe"), content);
    q.setParam(QStringLiteral("id"), id);
    q.execSQL();
    // False when the update touched no row, as with an id that is not in the table.
    return q.rowsAffected() > 0;
}

void ReportStore::insert(const QString &name, const QString &language, const QByteArray &content) const
{
    qv::data::Query q(m_connection);
    q.setSQL(QStringLiteral("INSERT INTO INFORMES (Idioma, Nombre, Informe) VALUES (:idioma, :nombre, :informe)"));
    q.setParam(QStringLiteral("idioma"), language);
    q.setParam(QStringLiteral("nombre"), name);
    q.setParam(QStringLiteral("informe"), content);
    q.execSQL();
}

void ReportStore::remove(const QString &name) const
{
    qv::data::Query q(m_connection);
    q.setSQL(QStringLiteral("DELETE FROM INFORMES WHERE Nombre = :nombre"));
    q.setParam(QStringLiteral("nombre"), name);
    q.execSQL();
}

void ReportStore::makeDefault(const QString &filter, const QString &model) const
{
    // With filter "2" and model "Moderno", the content of "2.Moderno.fr3" replaces that of
    // "2.fr3". If the model is not found, nothing changes.
    const auto source = read(filter + u'.' + model + QStringLiteral(".fr3"));
    if (!source)
        return;
    qv::data::Query q(m_connection);
    // An UPDATE creates no row, so without an existing default this has no effect.
    q.setSQL(QStringLiteral("UPDATE INFORMES SET Informe = :informe WHERE Nombre = :nombre"));
    q.setParam(QStringLiteral("informe"), source->content);
    q.setParam(QStringLiteral("nombre"), QString(filter + QStringLiteral(".fr3")));
    q.execSQL();
}

QList<QStringList> ReportStore::models(const QString &filter) const
{
    qv::data::Query q(m_connection);
    // The pattern "2.%" also matches the plain "2.fr3", which is therefore listed too if it has an
    // Idioma.
    q.setSQL(QStringLiteral("SELECT Idioma, Nombre FROM INFORMES WHERE Idioma IS NOT NULL AND Idioma <> '' "
                            "AND Nombre LIKE :prefix ORDER BY Nombre"));
    // LIKE wildcards in the filter are taken literally by checking the prefix again below.
    q.setParam(QStringLiteral("prefix"), QString(filter + QStringLiteral(".%")));
    q.open();
    QList<QStringList> rows;
    const QString prefix = filter + u'.';
    for (q.first(); !q.eof(); q.next()) {
        const QString name = q.value(QStringLiteral("Nombre")).toString();
        // For the filter "a_b", LIKE also lets "axb.fr3" through, and this test drops it. Names
        // that differ from the filter only in case are kept.
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            rows << QStringList{q.value(QStringLiteral("Idioma")).toString(), name};
    }
    return rows;
}

} // namespace qv::reports
