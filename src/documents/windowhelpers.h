#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

class QLineEdit;

namespace qv::data {
class Query;
}

namespace qv::documents {

// A fixed Spanish text in the interface language.
QString localized(const char *text);
// The date typed as dd/MM/yyyy; invalid when the edit is empty or holds no date.
QDate typedDate(const QLineEdit *edit);
// Binds every value of `params` to `query` by name.
void bindParams(qv::data::Query &query, const QVariantMap &params);

} // namespace qv::documents
