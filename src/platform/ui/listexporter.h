#pragma once

#include "platform/ui/gridexporter.h"

#include <QList>
#include <QString>

#include <functional>

class QHeaderView;

namespace qv::data {
class PagedTableModel;
}

namespace qv::ui {

// Exports the rows a paged list shows straight from the database: the list's own SELECT (its
// filter, search and sort, the same bound values) runs once, forward only, and each row goes to
// the file as it arrives. The model loads nothing, so time grows with the rows and memory stays
// flat. Columns, captions and cell texts are the grid's, as GridExporter writes them.
class ListExporter
{
public:
    enum class Result { Written, Cancelled, Failed };
    // Told the rows written so far every ProgressStep rows; false stops the export.
    using Progress = std::function<bool(qint64 rows)>;
    static constexpr int ProgressStep = 200;

    ListExporter(qv::data::PagedTableModel *model, const QHeaderView *header = nullptr);

    // The rows an export writes (one COUNT on the server); -1 when it cannot be told.
    qint64 count() const;
    // Cancelled or Failed leave no file (an older file of that name stays as it was); Failed
    // gives the reason in `error`.
    Result write(const QString &fileName, ExportFormat format, const Progress &progress, QString *error) const;

private:
    qv::data::PagedTableModel *m_model;
    QList<ExportColumn> m_columns;
};

} // namespace qv::ui
