#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv::script {

// What a library function's declaration text tells the engine: its name, its parameters with
// their declared types and defaults, and its result type. Types keep the declaration's
// spelling ("string", "integer", "TDataSet"); kind() sorts them.
struct Declaration
{
    enum class Kind { Text, Integer, Number, Boolean, DateTime, Object };

    struct Parameter
    {
        QString name;
        QString type;
        std::optional<QString> defaultValue;   // the literal as written ("-1", "''", "true")
    };

    QString text;
    QString name;
    QList<Parameter> parameters;
    QString resultType;

    static Kind kind(const QString &type);
    int requiredCount() const;

    // Reads "function name(a, b: string; n: integer = 0): integer"; throws ScriptError when the
    // text does not have that form.
    static Declaration parse(const QString &text);
};

} // namespace qv::script
