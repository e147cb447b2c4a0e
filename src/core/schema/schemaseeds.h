#pragma once

#include "core/schema/schematypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qv::schema {

// The lists a new database is filled with, embedded with the program.
enum class SeedList {
    Bancos,     // 257 Spanish bank entities (code, name, BIC), inserted by schema version 21
    Paises,     // 245 countries (code, Spanish name), in the order of the tax agency's code list
    Provincias, // the 52 Spanish provinces (code, name)
    FormasPago, // a few payment methods (code, name)
};

// The rows of a list, each as many texts as the list has columns; a column missing in the
// list's file is an empty text.
QList<QStringList> seedRows(SeedList list);

// The stored scripts the program ships (Nombre, Script): the shared document script "f.25.fs" and
// one script per document list, named after the list's class without its first letter.
QList<QStringList> shippedScripts();
// The stored scripts as an earlier version seeded them: a row that still holds that text was never
// changed by its users and may take today's script.
QList<QStringList> earlierShippedScripts();
// The report templates and parameter files the program ships (Nombre, Informe bytes).
QList<QVariantList> shippedReports();
// Shipped templates as earlier versions shipped them (Nombre, Informe bytes; a name once for
// each earlier form): a database row that still holds such bytes was never changed by its users
// and may take today's template.
QList<QVariantList> earlierShippedReports();

// One INSERT statement per row, one per line, each ending with ";".
QString insertStatements(const QString &table, const QStringList &columns, const QList<QVariantList> &rows, Backend backend);
QString insertStatements(const QString &table, const QStringList &columns, const QList<QStringList> &rows, Backend backend);

} // namespace qv::schema
