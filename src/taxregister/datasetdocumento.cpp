#include "taxregister/datasetdocumento.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"

namespace verifactu {

// "No current row": a dataset moved to its last row also reports eof, and that row still counts.
bool DataSetDocumento::atEnd() const
{
    return !m_dataSet.isActive() || m_dataSet.isEmpty();
}

bool DataSetDocumento::hasField(const QString &name) const
{
    return m_dataSet.findField(name) != nullptr;
}

QVariant DataSetDocumento::value(const QString &name) const
{
    const qv::data::Field *f = m_dataSet.findField(name);
    return f ? f->value() : QVariant();
}

} // namespace verifactu
