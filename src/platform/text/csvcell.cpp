#include "platform/text/csvcell.h"

#include <QRegularExpression>

namespace qv::text {

namespace {

// Digits grouped by points or commas: Spanish and English notation alike.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*$"));
    return plainNumber.match(text).hasMatch();
}

// "0003" or "-012" is a code that happens to be made of digits; "0", "0,5" and "10" are numbers.
bool hasLeadingZero(const QString &text)
{
    const qsizetype start = !text.isEmpty() && (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    return text.size() > start + 1 && text.at(start) == u'0' && text.at(start + 1).isDigit();
}

} // namespace

QString csvSafeText(const QString &text)
{
    static const QString triggers = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !triggers.contains(text.front()))
        return text;
    if (isPlainNumber(text))
        return text;
    return u'\'' + text;
}

QByteArray csvFileStart()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString csvCell(const QString &text, bool mayBeNumber)
{
    if (mayBeNumber && isPlainNumber(text) && !hasLeadingZero(text))
        return text;
    return u'"' + csvSafeText(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvRow(const QStringList &cells)
{
    return cells.join(kCsvSeparator) + QStringLiteral("\r\n");
}

} // namespace qv::text
