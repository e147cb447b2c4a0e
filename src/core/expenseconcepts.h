#pragma once

#include <QStringList>

namespace qv::core {

// The expense concepts of purchase invoices, in their fixed order; each Id is the first three
// characters of its text.
const QStringList &expenseConceptTexts();

} // namespace qv::core
