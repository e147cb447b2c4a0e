#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::data {
class DataSet;
}

namespace qv::mail {

// The campaign recipients as SQL: a table name gives "SELECT * FROM" it, a table name followed
// by a blank and a parenthesised condition gets " WHERE " before the condition, and a typed
// SELECT is used unchanged. Whatever comes out is only ever run as one read-only SELECT.
QString RecipientsSql(const QString &toText);

// Every "[" + column name + "]" of text (exact, case-sensitive) replaced by that column's text
// in the current record; HTML-escaped for an HTML body, so a value never becomes markup.
QString MergeFields(const QString &text, const qv::data::DataSet &record, bool html);

// Addresses without the " (name)" the address look-up shows after each one.
QString StripDisplayNames(const QString &addresses);

// The colour themes of the colour galleries, eight "#RRGGBB" colours each, in gallery order.
struct ColorTheme
{
    QString name;
    QStringList colors;
};
const QList<ColorTheme> &ColorThemes();

} // namespace qv::mail
