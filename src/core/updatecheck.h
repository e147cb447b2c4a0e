#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The main program's look at the update site, once per run a while after the main window is
// first shown: a notice when a newer version is announced, and the offer to install a patch
// published for this version, which is downloaded, checked and handed to the updater.
// Every file lives in the program folder.
class TUpdateCheck
{
public:
    enum class Outcome {
        NoSite,             // no usable update site is configured
        PatchUnavailable,   // no patch description could be downloaded
        PatchInstalled,     // the published patch is the installed one
        Declined,
        ArchiveUnavailable,
        DigestMismatch,     // the archive did not match its published digest and was deleted
        FileError,          // the installed-patch record could not be written (reported)
        UpdaterNotStarted,  // (reported)
        HandedOver          // the updater runs and the program was asked to end
    };

    struct Setup
    {
        QString programFolder;   // where the update files live and the updater sits
        QString programFile;     // the running program, which the updater replaces
        QString version;         // sVersion
        QString productName;     // sSoftware, the caption of the question
        QWidget *parent = nullptr;
        // Shows the version notice (caption, text); the alert window of the main program.
        std::function<void(const QString &caption, const QString &text)> showNotice;
        // Makes sure the database connection is alive before the check (it reconnects).
        std::function<void()> pingDatabase;
        // Starts a program detached; QProcess::startDetached when not set.
        std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDir)> startDetached;
        // Ends the program after the hand-over; QCoreApplication::quit when not set.
        std::function<void()> quit;
    };

    explicit TUpdateCheck(Setup setup);

    // The check itself (the main window's one-shot update timer).
    Outcome run();

    // The update site, a deployment setting ([Update] Site); empty when none is configured or
    // it is not HTTPS (plain HTTP only on this machine's loopback, for tests).
    static QString site();
    // "2026.1" gives "2026/1".
    static QString versionPath(const QString &version);

private:
    void checkVersionNotice(const QString &site);
    Outcome checkPatch(const QString &site);
    bool download(const QString &site, const QString &remote, const QString &localName, int timeoutMs,
                  QByteArray *body = nullptr) const;
    bool archiveMatchesDigest(const QString &site, const QString &archive) const;
    Outcome handOver(const QString &archive);
    QString localFile(const QString &name) const;

    Setup m_setup;
};
