/*
 * Starts outside programs and calls a native extension library on behalf of scripts. Results come
 * back as optionals, so a caller can tell an answer from none, and qCmdExec asks cmdExecAllowed
 * before it does anything else.
 */
#include "core/script/externalprograms.h"

#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/script/scripterror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

#include <cstdint>

namespace ExternalPrograms {

bool cmdExecAllowed()
{
    // Only the text 1, spaces around it ignored, switches this on: "true" leaves it off, and so
    // does a missing key through the default 0.
    return qv::ini::DeploySettings::value(QStringLiteral("Scripts"), QStringLiteral("CmdExec"), QStringLiteral("0")).trimmed()
           == u"1";
}

std::optional<int> qCmdExec(const QString &sFile, const QString &sParams, const QString &sDir, const QString &sMode)
{
    if (!cmdExecAllowed())
        throw qv::script::ScriptError(qv::i18n::tr("qCmdExec no está permitido en esta instalación (deploy.ini, [Scripts] CmdExec)."));
    const QStringList arguments = QProcess::splitCommand(sParams);
    // Detached, the program outlives this call, so only the success of its start can be reported.
    if (sMode.isEmpty())
        return QProcess::startDetached(sFile, arguments, sDir) ? 33 : 2;
    QProcess process;
    process.setWorkingDirectory(sDir);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(sFile, arguments);
    if (!process.waitForStarted())
        throw qv::script::ScriptError(qv::i18n::tr("No se pudo ejecutar %1: %2").arg(sFile, process.errorString()));
    // Waits without a time limit and blocks the caller; the exit code is not passed on.
    process.waitForFinished(-1);
    return std::nullopt;
}

std::optional<QString> qExtFunction(const QString &sFunction, const QString &sParams)
{
    // Never the data folder: whatever the database can write there must not become code.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libqext.so"));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QLibrary library(path);
    if (!library.load())
        return std::nullopt;
    using Export = std::int32_t (*)(const char16_t *, const char16_t *);
    // Both arguments are UTF-16 texts borrowed from the QStrings, valid only during the call.
    const auto call = reinterpret_cast<Export>(library.resolve("qFunction"));
    std::optional<QString> result;
    if (call)
        result = QString::number(call(reinterpret_cast<const char16_t *>(sFunction.utf16()),
                                      reinterpret_cast<const char16_t *>(sParams.utf16())));
    library.unload();
    return result;
}

} // namespace ExternalPrograms
