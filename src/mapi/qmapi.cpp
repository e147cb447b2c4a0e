/*
 * Exports C functions through which a program hands a message to the desktop's mail program.
 * Addresses, subject and body travel in one mailto: address, attachments as separate options, and
 * the launcher's outcome becomes 1 or 0.
 */
#include "mapi/qmapi.h"

#include "mapi/mailtoaddress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define QMAPI_EXPORT extern "C" __attribute__((visibility("default")))

extern char **environ;

namespace {

QString text(const char16_t *value)
{
    return value ? QString::fromUtf16(value) : QString();
}

// How long the mail program's launcher may take; one still running then has the message open.
constexpr auto kLauncherWait = std::chrono::seconds(30);

// Runs xdg-email with an argument list (never a shell) and waits for its verdict.
bool runMailLauncher(const QStringList &arguments)
{
    // The argv pointers refer to these byte arrays, so the list must be complete before they are
    // taken and must outlive the spawn.
    QList<QByteArray> storage;
    storage << QByteArrayLiteral("xdg-email");
    for (const QString &argument : arguments)
        storage << argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number instead of -1, so any value but 0 is a failure.
    if (posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kLauncherWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG keeps the deadline effective: 0 means still running, the pid means ended and
        // reaped.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A launcher ended by a signal counts as a failure, like a nonzero exit code.
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

QMAPI_EXPORT int32_t QMapiSendEmail(void *, int32_t, const char16_t *szTo, const char16_t *szCC, const char16_t *szBCC,
                                    const char16_t *szSubject, const char16_t *szBody, const char16_t *szFiles,
                                    int32_t, int32_t, int32_t)
{
    qv::mapi::MailtoMessage message;
    message.to = text(szTo);
    message.cc = text(szCC);
    message.bcc = text(szBCC);
    message.subject = text(szSubject);
    message.body = text(szBody);
    QStringList arguments{QStringLiteral("--utf8")};
    // "a.pdf; b.pdf" becomes --attach a.pdf --attach b.pdf.
    for (const QString &file : text(szFiles).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        arguments << QStringLiteral("--attach") << file.trimmed();
    // Percent-encoding leaves only ASCII, so Latin-1 loses nothing.
    arguments << QString::fromLatin1(qv::mapi::mailtoAddress(message));
    return runMailLauncher(arguments) ? 1 : 0;
}

QMAPI_EXPORT int32_t QMapiFlushQueues(void *, int32_t)
{
    return 1;
}
