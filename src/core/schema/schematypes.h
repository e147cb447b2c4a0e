#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

namespace qv::schema {

// The two databases the schema is written for.
enum class Backend { SQLite, PostgreSQL };

// The column types the schema texts use, written once for both databases:
// text(n), text, int, float, bool, datetime, blob and identity (an integer key the database
// numbers). SQLite keeps no declared widths, so every text type is TEXT there.
QString sqlType(QStringView neutralType, Backend backend);

// A constant of the schema's own texts and seeds as an SQL literal. Only for values the program
// carries itself: values from outside always travel as bound parameters.
QString sqlLiteral(const QVariant &value, Backend backend);

// Expands the type and value tokens ($text(n), $int, $true, $nl, ...) of a schema text and keeps
// the lines meant for the given database ("@pg " and "@sqlite " prefixes).
QString expandTokens(const QString &neutralSql, Backend backend);

// Makes the embedded schema texts available; every reader of ":/schema" calls it first.
void initSchemaResources();

} // namespace qv::schema
