#include "platform/text/csvcell.h"

#include <QRegularExpression>

namespace qv::text {

QString csvSafeText(const QString &text)
{
    static const QString triggers = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !triggers.contains(text.front()))
        return text;
    // Digits grouped by points or commas: Spanish and English notation alike.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*$"));
    if (plainNumber.match(text).hasMatch())
        return text;
    return u'\'' + text;
}

} // namespace qv::text
