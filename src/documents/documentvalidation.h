#pragma once

#include <QString>

#include <functional>

namespace qv::data {
class DataSet;
}

namespace qv::documents {

// The tax register's pre-issue check of a document (header and lines): empty when valid, a
// text beginning "Advertencia:" for warnings only, any other text is the error.
using DocumentValidator = std::function<QString(const qv::data::DataSet &header, const qv::data::DataSet &lines)>;

// The register installs its check here; until one is installed every document passes.
void setDocumentValidator(DocumentValidator validator);
QString ValidarDocumento(const qv::data::DataSet &header, const qv::data::DataSet &lines);

// Whether a validation result carries warnings only.
bool isWarning(const QString &result);

} // namespace qv::documents
