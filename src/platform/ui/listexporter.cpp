#include "platform/ui/listexporter.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/sqlstatement.h"
#include "platform/i18n/translate.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace qv::ui {

namespace {

QString readFailure(const QString &reason)
{
    return qv::i18n::tr("No se pudieron leer las filas de la lista: %1").arg(reason);
}

} // namespace

ListExporter::ListExporter(qv::data::PagedTableModel *model, const QHeaderView *header)
    : m_model(model), m_columns(exportColumns(model, header))
{
}

qint64 ListExporter::count() const
{
    qv::data::Connection *connection = m_model->connection();
    if (!connection || !m_model->isOpen())
        return -1;
    try {
        const QVariant n = connection->selectValue(m_model->countSql(), m_model->selectValues());
        return n.isValid() ? n.toLongLong() : -1;
    } catch (const qv::data::DatabaseError &) {
        return -1; // the export itself reports what is wrong
    }
}

ListExporter::Result ListExporter::write(const QString &fileName, ExportFormat format, const Progress &progress,
                                         QString *error) const
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return Result::Failed;
    };
    qv::data::Connection *connection = m_model->connection();
    if (!connection || !connection->isOpen() || !m_model->isOpen())
        return fail(readFailure(qv::i18n::tr("La conexión con la base de datos no está abierta.")));

    // A query of its own, not one the connection keeps for reuse: statements that run while the
    // progress window lets events through (a repaint, a timer) can neither reset nor drop it.
    // PostgreSQL hands the rows over as they come, and any other statement on the same session
    // would throw the rest away: there the export reads through a session of its own.
    std::unique_ptr<qv::data::Connection> session;
    if (connection->driver() == qv::data::Driver::PostgreSQL) {
        session = std::make_unique<qv::data::Connection>();
        try {
            session->open(connection->params());
        } catch (const qv::data::DatabaseError &e) {
            return fail(readFailure(e.message()));
        }
    }
    const qv::data::SqlStatement statement(m_model->selectAllSql());
    QSqlQuery query((session ? session.get() : connection)->database());
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.prepare(statement.positionalSql()))
        return fail(readFailure(query.lastError().text()));
    QHash<QString, QVariant> byName;
    const QVariantMap values = m_model->selectValues();
    for (auto it = values.begin(); it != values.end(); ++it)
        byName.insert(it.key().toLower(), it.value());
    const qv::data::Dialect &dialect = connection->dialect();
    for (int i = 0; i < statement.markers().size(); ++i)
        query.bindValue(i, dialect.toDatabase(byName.value(statement.markers().at(i).toLower())));
    if (!query.exec())
        return fail(readFailure(query.lastError().text()));
    // The list's statement reads the columns the model has, in its order; a table changed since
    // the list opened would put values under the wrong captions.
    if (query.record().count() != m_model->columnCount()) {
        query.finish();
        return fail(readFailure(qv::i18n::tr("las columnas de la lista han cambiado; vuelva a abrirla.")));
    }

    QList<qv::data::FieldType> types;
    for (const ExportColumn &c : m_columns)
        types << m_model->fieldType(c.logical);
    QStringList captions;
    for (const ExportColumn &c : m_columns)
        captions << c.caption;

    ExportFileWriter file(fileName, format);
    if (!file.open(captions, error)) {
        query.finish();
        return Result::Failed;
    }
    QList<ExportCell> cells(m_columns.size());
    qint64 rows = 0;
    while (query.next()) {
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const int column = m_columns.at(i).logical;
            QVariant value = dialect.fromDatabase(query.value(column), types.at(i));
            QVariant shown = m_model->cellData(column, value, Qt::DisplayRole);
            // As the grid's edit role falls back to its display for an empty value.
            cells[i] = {value.isValid() ? std::move(value) : shown, std::move(shown)};
        }
        if (!file.writeRow(cells, error)) {
            query.finish();
            return Result::Failed;
        }
        if (++rows % ProgressStep == 0 && progress && !progress(rows)) {
            query.finish();
            file.cancel();
            return Result::Cancelled;
        }
    }
    // A failure while the rows stream in (PostgreSQL reads them as they come) ends next() early.
    const QSqlError failure = query.lastError();
    query.finish();
    if (failure.isValid())
        return fail(readFailure(failure.text()));
    return file.finish(error) ? Result::Written : Result::Failed;
}

} // namespace qv::ui
