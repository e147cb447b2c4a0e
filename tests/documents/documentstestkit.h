#pragma once

#include "../forms/base/formstestkit.h"

#include <QDate>
#include <QList>

namespace qv::test {

struct LineSpec
{
    double posicion;
    double cantidad;
    double precio = 10;
    double iva = 21;
};

// The backends as rows of a test's data table.
void addBackendRows();
// Writes a document of `table` with its lines straight into the database.
void addDocument(FormsFixture &f, const QString &table, const QString &key, const QList<LineSpec> &lines,
                 const QDate &fecha = QDate(2026, 1, 15));
// The lines' values of one column, ordered by their key (the order they were written in).
QList<double> lineValues(FormsFixture &f, const QString &table, const QString &key, const QString &column);

} // namespace qv::test
