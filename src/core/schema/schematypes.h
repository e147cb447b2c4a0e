#pragma once

#include "platform/data/connectionparams.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace qv::data {
class Dialect;
}

namespace qv::schema {

// The two databases the schema is written for.
using Backend = qv::data::Driver;

// The data layer's dialect of a backend, for texts written before any connection exists.
const qv::data::Dialect &dialectFor(Backend backend);

// The column types the schema texts use, written once for both databases and spelt by the data
// layer's dialect: text(n), text, int, float, bool, datetime, blob and identity (an integer key
// the database numbers). Empty for an unknown type.
QString sqlType(QStringView neutralType, Backend backend);

// A constant of the schema's own texts and seeds as an SQL literal. Only for values the program
// carries itself: values from outside always travel as bound parameters.
QString sqlLiteral(const QVariant &value, Backend backend);

// Expands the tokens of a schema text for one backend: the types and values ($text(n), $int,
// $true, $nl, ...), the column type changes ("$alter(TABLE, Column, type);" lines, which
// SQLite does without) and the lines meant for one database only ("@pg " and "@sqlite ").
QString expandTokens(const QString &neutralSql, Backend backend);

// Makes the embedded schema texts available; every reader of ":/schema" calls it first.
void initSchemaResources();

} // namespace qv::schema
