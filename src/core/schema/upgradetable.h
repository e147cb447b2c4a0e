#pragma once

#include "core/schema/schematypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::schema {

// One schema version: the statements that bring a database from the previous version to it.
struct UpgradeRow
{
    int version = 0;          // ID_VERSION: the version the row reaches
    QDate fecha;              // informative
    QString sql;              // the statements, in the backend's dialect

    QStringList statements() const;
};

// The upgrade table built into the program: the schema versions 13 to 65 in ascending order,
// each with its statement text for one backend.
class UpgradeTable
{
public:
    static UpgradeTable forBackend(Backend backend);
    UpgradeTable() = default;
    // A table of one's own rows, ascending by version (tests, partial upgrades).
    explicit UpgradeTable(QList<UpgradeRow> rows) : m_rows(std::move(rows)) {}

    // The same table without the rows after `version`.
    UpgradeTable upTo(int version) const;

    const QList<UpgradeRow> &rows() const { return m_rows; }
    int lastVersion() const;

    // The rows a database at `currentVersion` runs, in order: every row after the one of that
    // version. None when the version has no row (0, below the first, a number the table skips,
    // above the last) or is the last one.
    QList<UpgradeRow> pendingRows(int currentVersion) const;

    // The row right after `currentVersion` under the same rule; nothing when none is pending.
    std::optional<UpgradeRow> nextRow(int currentVersion) const;

    // Splits a statement text: a statement ends with a line whose last character is ";" (the ";"
    // kept); lines break at CR LF, LF or CR; text after the last ";" is discarded.
    static QStringList splitStatements(const QString &sql);

private:
    QList<UpgradeRow> m_rows;
};

} // namespace qv::schema
