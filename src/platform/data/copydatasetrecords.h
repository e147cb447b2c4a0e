#pragma once

#include <QVariant>

namespace qv::data {

class DataSet;

// Copies every record of source into destination (appended, in order), nested detail rows
// included: the field named keyField gets keyValue (as text) at every level, auto-increment
// fields are left to the database, read-only fields are skipped. The destination's controls
// stay disabled meanwhile. Missing datasets raise "Los datasets de origen y destino no pueden
// ser nulos.".
void copyDataSetRecords(DataSet *source, DataSet *destination, const QString &keyField, const QVariant &keyValue);

} // namespace qv::data
