/*
 * Reads Pascal-like function headings into Declaration objects. parse() takes the whole text
 * apart, then hands each semicolon-separated group to parseGroup(), which appends its parameters
 * in order. A text that does not fit throws a ScriptError quoting the full declaration, not just
 * the bad group.
 */
#include "platform/script/declaration.h"

#include "platform/i18n/translate.h"
#include "platform/script/scripterror.h"

#include <QRegularExpression>

namespace qv::script {

namespace {

// Names in a group share its type and default: "a, b: integer = 0" appends two parameters, each
// with default "0".
void parseGroup(const QString &group, const QString &text, QList<Declaration::Parameter> &out)
{
    // "a, b: string = ''" (a "const" or "var" prefix changes nothing for the engine)
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:(?:const|var)\s+)?([\w\s,]+?)\s*:\s*(\w+)\s*(?:=\s*(.+?))?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(group);
    if (!m.hasMatch())
        throw ScriptError(qv::i18n::tr("Declaración no válida: %1").arg(text));
    std::optional<QString> def;
    // An absent default captures nothing, while an empty string literal is written '' and has
    // length 2, so it counts as a default.
    if (m.capturedLength(3))
        def = m.captured(3);
    for (const QString &name : m.captured(1).split(QLatin1Char(','))) {
        const QString trimmed = name.trimmed();
        // The pattern lets stray commas through, so "a,,b: string" is refused here.
        if (trimmed.isEmpty())
            throw ScriptError(qv::i18n::tr("Declaración no válida: %1").arg(text));
        out.append({trimmed, m.captured(2), def});
    }
}

} // namespace

Declaration::Kind Declaration::kind(const QString &type)
{
    const QString t = type.toLower();
    if (t == u"string")
        return Kind::Text;
    if (t == u"integer")
        return Kind::Integer;
    if (t == u"double" || t == u"extended" || t == u"currency")
        return Kind::Number;
    if (t == u"boolean")
        return Kind::Boolean;
    if (t == u"tdatetime")
        return Kind::DateTime;
    return Kind::Object;
}

int Declaration::requiredCount() const
{
    int n = 0;
    for (const auto &p : parameters) {
        // Counting stops at the first default: (a: string; n: integer = 0) requires 1.
        if (p.defaultValue)
            break;
        ++n;
    }
    return n;
}

Declaration Declaration::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*function\s+(\w+)\s*\((.*)\)\s*:\s*(\w+)\s*;?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw ScriptError(qv::i18n::tr("Declaración no válida: %1").arg(text));
    Declaration d;
    d.text = text;
    d.name = m.captured(1);
    d.resultType = m.captured(3);
    const QString params = m.captured(2).trimmed();
    // Splitting an empty text would yield one empty group, which parseGroup() refuses.
    if (!params.isEmpty()) {
        for (const QString &group : params.split(QLatin1Char(';')))
            parseGroup(group, text, d.parameters);
    }
    return d;
}

} // namespace qv::script
