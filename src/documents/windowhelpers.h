#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <functional>

class QLineEdit;

namespace qv::data {
class Query;
}

namespace qv::documents {

// A fixed Spanish text in the interface language.
QString localized(const char *text);
// The date typed as a Spanish user types it: day, month and year separated by "/", "-" or "."
// (1/2/2027, 01/02/2027, 1-2-27; a two-digit year is in this century) or as 2027-02-01;
// invalid when the edit is empty or holds no date.
QDate typedDate(const QLineEdit *edit);
// A picker button at the end of `edit`: the list window `listClass` opened modally; on OK the
// edit gets the picked record's `field`.
void addPicker(QLineEdit *edit, const QString &listClass, const QString &field);
// The same with the list class and the handling of the picked value chosen when it is pressed.
void addPicker(QLineEdit *edit, std::function<void()> pick);
// Binds every value of `params` to `query` by name.
void bindParams(qv::data::Query &query, const QVariantMap &params);

} // namespace qv::documents
