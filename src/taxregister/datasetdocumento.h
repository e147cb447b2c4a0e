#pragma once

#include "taxregister/verifactuentorno.h"

namespace qv::data {
class DataSet;
}

namespace verifactu {

// The current row of a document dataset (INGRESOS or TPV) as the engine reads it.
class DataSetDocumento : public DocumentoSource
{
public:
    explicit DataSetDocumento(const qv::data::DataSet &dataSet)
        : m_dataSet(dataSet)
    {
    }

    bool atEnd() const override;
    bool hasField(const QString &name) const override;
    QVariant value(const QString &name) const override;

private:
    const qv::data::DataSet &m_dataSet;
};

} // namespace verifactu
