#pragma once

#include <QString>

#include <optional>

// Outside code a script may start. Both are guarded: qCmdExec runs only when the deployment allows
// it ([Scripts] CmdExec=1 in deploy.ini) and never through a shell; qExtFunction loads the
// extension library only from the program's own folder.
namespace ExternalPrograms {

bool cmdExecAllowed();
// sMode empty: starts sFile with the arguments of sParams (split as a command line, quotes kept
// together) in sDir and returns 33 when it started, 2 when it could not; otherwise runs it to its
// end and gives no value. Throws ScriptError when not allowed.
std::optional<int> qCmdExec(const QString &sFile, const QString &sParams, const QString &sDir, const QString &sMode);
// The extension's answer as text; no value when the library or its export is missing.
std::optional<QString> qExtFunction(const QString &sFunction, const QString &sParams);

} // namespace ExternalPrograms
