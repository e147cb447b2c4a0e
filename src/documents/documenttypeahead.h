#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace qv::data {
class Connection;
}

namespace qv::documents {

// What a party or product field offers while the user types in it.
enum class TypeAheadSource { Customers, Suppliers, Products };

struct TypeAheadMatch
{
    QVariant key;
    QString name;
};

// The rows of the source's table whose name (parties: also trade name) or code contains the
// typed text, case and accents ignored, by name; at most `limit`. The text travels as a bound
// parameter, so quotes and LIKE wildcards in it are only text.
QList<TypeAheadMatch> typeAheadMatches(qv::data::Connection &db, TypeAheadSource source, const QString &typed,
                                       int limit = 50);

// The one match the typed text names: the name or code equal to it, case and accents ignored.
// None when nothing or more than one row answers to it, so a guess never picks a party.
std::optional<TypeAheadMatch> namedMatch(qv::data::Connection &db, TypeAheadSource source, const QString &typed);

} // namespace qv::documents
