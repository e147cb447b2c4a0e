#pragma once

#include "platform/data/connectionparams.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace qv::schema {

// The two databases the schema is written for.
using Backend = qv::data::Driver;

// The column types the schema texts use, written once for both databases and spelt by the data
// layer's dialect: text(n), text, int, float, bool, datetime, blob and identity (an integer key
// the database numbers). Empty for an unknown type.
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
