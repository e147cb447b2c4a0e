#pragma once

#include <QString>

#include <functional>

namespace qv::data {
class DataSet;
}

namespace qv::documents {

// The pre-issue check of a document (header and lines): empty when valid, a text beginning
// "Advertencia:" for warnings only, any other text is the error. The check may move the cursors
// of both datasets but puts them back.
using DocumentValidator = std::function<QString(qv::data::DataSet &header, qv::data::DataSet &lines)>;

// Replaces the check (tests script its answer); an empty validator gives the default back.
void setDocumentValidator(DocumentValidator validator);
// The installed check or, by default, the tax register's while the register is switched on;
// with the register off every document passes.
QString ValidarDocumento(qv::data::DataSet &header, qv::data::DataSet &lines);

// Whether a validation result carries warnings only.
bool isWarning(const QString &result);

} // namespace qv::documents
