#include "documents/documentvalidation.h"

namespace qv::documents {

namespace {
DocumentValidator &validator()
{
    static DocumentValidator installed;
    return installed;
}
} // namespace

void setDocumentValidator(DocumentValidator v)
{
    validator() = std::move(v);
}

QString ValidarDocumento(const qv::data::DataSet &header, const qv::data::DataSet &lines)
{
    return validator() ? validator()(header, lines) : QString();
}

bool isWarning(const QString &result)
{
    return result.startsWith(QLatin1String("Advertencia:"));
}

} // namespace qv::documents
