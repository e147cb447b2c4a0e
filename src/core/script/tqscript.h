#pragma once

#include "platform/script/scripterror.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QObject;

namespace qv::data {
class Connection;
}
namespace qv::script {
class ScriptEngine;
}

// One stored script in its own engine, which sees the function library, the registered classes
// and the program's named objects. Entry points are global functions of the script:
// DataChange(arg), FormShow(arg), FormCloseQuery(arg), SeleccionarTercero(arg),
// SeleccionarProducto() and Main() for the main block.
class TQScript
{
public:
    TQScript();
    ~TQScript();
    TQScript(const TQScript &) = delete;
    TQScript &operator=(const TQScript &) = delete;

    // sType: "string", "integer", "double", "boolean", "TDateTime" or anything else (kept as given).
    void AddVariable(const QString &sName, const QString &sType, const QVariant &vValue);
    QVariant GetVariable(const QString &sName) const;
    // A dataset (qv::data::DataSet*) is wrapped for scripts; other objects are shown as they are.
    void AddObject(const QString &sName, QObject *pObject);
    // Empties source, variables and objects; the global unit is attached again.
    void ClearScript();
    // Compiles the source text held in memory; sName names it in messages. On a syntax error
    // shows the message box with the engine's message + ": " + the position, and returns false.
    bool CompileScript(const QString &sName, const QString &sSource);
    bool isCompiled() const { return m_compiled; }
    // Whether the compiled script declares that entry point.
    bool hasFunction(const QString &sFunction) const;
    // Empty sFunction: runs the main block, result 0. Else calls sFunction(sField), or
    // sFunction() when sField is empty. Throws qv::script::ScriptError when the script fails or
    // was not compiled.
    QVariant ExecScript(const QString &sFunction, const QString &sField);
    // Calls a function of the script with these arguments (objects handed over as objects), for
    // the handlers a script attaches to its controls. Throws as ExecScript does.
    QVariant CallFunction(const QString &sFunction, const QVariantList &args);
    // The SCRIPTS row's text for that Nombre (bound parameter); no value when the row is missing.
    static std::optional<QString> LoadSource(qv::data::Connection &db, const QString &sNombre);

private:
    std::unique_ptr<qv::script::ScriptEngine> FS;
    QString m_name;
    bool m_compiled = false;
};
