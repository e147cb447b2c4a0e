/*
 * Walks the source from its first record to its end and appends a copy of each to the destination,
 * calling itself for nested datasets.
 */
#include "platform/data/copydatasetrecords.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/i18n/translate.h"

namespace qv::data {

namespace {

// The destructor also runs when a copy throws, so each disableControls() gets its
// enableControls().
class ControlsDisabled
{
public:
    explicit ControlsDisabled(DataSet &dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet.disableControls();
    }
    ~ControlsDisabled() { m_dataSet.enableControls(); }

private:
    DataSet &m_dataSet;
};

void copyRecord(DataSet &source, DataSet &destination, const QString &keyField, const QVariant &keyValue)
{
    destination.append();
    for (int i = 0; i < source.fieldCount(); ++i) {
        const Field *s = source.field(i);
        Field *d = destination.findField(s->fieldName());
        if (!d)
            continue;
        // Tested before the auto-increment check, so the key field gets keyValue even when the
        // source numbers it itself.
        if (d->fieldName().compare(keyField, Qt::CaseInsensitive) == 0) {
            d->setAsString(keyValue.toString());
            continue;
        }
        if (d->readOnly || s->autoIncrement)
            continue;
        // append() has pointed the destination's nested dataset at the new row's empty detail set,
        // so the copied details belong to the unposted record and join the rows with it in post().
        if (s->dataType() == FieldType::DataSet) {
            if (s->nestedDataSet() && d->nestedDataSet())
                copyDataSetRecords(s->nestedDataSet(), d->nestedDataSet(), keyField, keyValue);
            continue;
        }
        d->setValue(s->value());
    }
    destination.post();
}

} // namespace

void copyDataSetRecords(DataSet *source, DataSet *destination, const QString &keyField, const QVariant &keyValue)
{
    if (!source || !destination)
        throw DatabaseError(qv::i18n::tr("Los datasets de origen y destino no pueden ser nulos."));
    ControlsDisabled disabled(*destination);
    for (source->first(); !source->eof(); source->next())
        copyRecord(*source, *destination, keyField, keyValue);
}

} // namespace qv::data
