#include "documents/windowhelpers.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/query.h"

#include <QLineEdit>

namespace qv::documents {

QString localized(const char *text)
{
    return qv::forms::dm().qLocalize(QString::fromUtf8(text));
}

QDate typedDate(const QLineEdit *edit)
{
    return QDate::fromString(edit->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
}

void bindParams(qv::data::Query &query, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
}

} // namespace qv::documents
