#pragma once

#include "platform/data/fielddef.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qv::data {

class DataSet;

// A value as the program shows it in text (see Field::asString). Numbers never take exponent
// form ("1000000", "0,00001"); `decimals` > 0 shows exactly that many (a grid column's scale).
QString displayText(FieldType type, const QVariant &value, int decimals = 0);
// A number in the program's notation ("1234,5"), fixed point, `decimals` places when > 0.
QString numberText(double value, int decimals = 0);

// One column of a dataset, reading and writing the current record. Names compare without
// regard to case. Writing needs the dataset in edit or insert state.
class Field
{
public:
    Field(DataSet *dataSet, const FieldDef &def, int index);

    DataSet *dataSet() const { return m_dataSet; }
    const QString &fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    int scale() const { return m_def.scale; }
    int index() const { return m_index; }
    const FieldDef &def() const { return m_def; }

    QVariant value() const;
    void setValue(const QVariant &value);
    // The value as it was loaded, before the changes kept in the change log.
    QVariant oldValue() const;
    bool isNull() const;
    void clear();

    // Conversions as the program's own code expects them: numbers and dates in Spanish
    // notation for texts ("1234,5", "31/12/2024", "31/12/2024 10:05:00"), "True"/"False".
    QString asString() const;
    void setAsString(const QString &text);
    int asInteger() const;
    qlonglong asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Nested detail dataset of a DataSet field; null for other fields.
    DataSet *nestedDataSet() const { return m_nested; }
    void setNestedDataSet(DataSet *nested) { m_nested = nested; }

    bool readOnly = false;
    bool required = false;
    bool visible = true;
    bool autoIncrement = false;   // the database gives the value (identity)
    bool inKey = false;           // part of the key that finds the row when changes are applied
    QString displayLabel;

private:
    DataSet *m_dataSet;
    FieldDef m_def;
    int m_index;
    DataSet *m_nested = nullptr;
};

} // namespace qv::data
