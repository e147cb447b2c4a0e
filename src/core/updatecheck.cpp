#include "core/updatecheck.h"

#include "platform/ini/deploysettings.h"
#include "platform/net/httpclient.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"
#include "updater/updatefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kProductFolder = QStringLiteral("quorvel");
const QString kNotice = QStringLiteral("quorvel.txt");
const QString kRemotePatch = QStringLiteral("remotepatch.txt");
constexpr int kTextTimeoutMs = 30000;
constexpr int kArchiveTimeoutMs = 600000;
constexpr qint64 kNoticeMaxAgeDays = 3;

QStringList readLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

std::optional<QString> readText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("::1")
        || QRegularExpression(QStringLiteral("^127(\\.\\d{1,3}){3}$")).match(host).hasMatch();
}

} // namespace

TUpdateCheck::TUpdateCheck(Setup setup)
    : m_setup(std::move(setup))
{
    if (!m_setup.startDetached)
        m_setup.startDetached = [](const QString &program, const QStringList &arguments, const QString &workingDir) {
            return QProcess::startDetached(program, arguments, workingDir);
        };
    if (!m_setup.quit)
        m_setup.quit = [] { QCoreApplication::quit(); };
}

QString TUpdateCheck::site()
{
    QString value = qv::ini::DeploySettings::value(QStringLiteral("Update"), QStringLiteral("Site")).trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // What the site serves is installed as the program: never over plain HTTP across a network.
    const bool secure = url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
    return secure ? value : QString();
}

QString TUpdateCheck::versionPath(const QString &version)
{
    QString path = version;
    const int dot = path.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        path[dot] = QLatin1Char('/');
    return path;
}

TUpdateCheck::Outcome TUpdateCheck::run()
{
    if (m_setup.pingDatabase)
        m_setup.pingDatabase();
    const QString updateSite = site();
    if (updateSite.isEmpty())
        return Outcome::NoSite;
    checkVersionNotice(updateSite);
    return checkPatch(updateSite);
}

// The local copy of the notice is also its age marker: within three days of the last download
// nothing is fetched or shown again.
void TUpdateCheck::checkVersionNotice(const QString &updateSite)
{
    const QString notice = localFile(kNotice);
    const QFileInfo info(notice);
    if (info.exists() && info.lastModified().addDays(kNoticeMaxAgeDays) >= QDateTime::currentDateTime())
        return;
    download(updateSite, kNotice, kNotice, kTextTimeoutMs);
    const QStringList lines = readLines(notice);
    if (!lines.value(0).isEmpty() && lines.at(0) != m_setup.version && m_setup.showNotice)
        m_setup.showNotice(lines.value(1), lines.value(2));
}

TUpdateCheck::Outcome TUpdateCheck::checkPatch(const QString &updateSite)
{
    const QString patchFolder = versionPath(m_setup.version) + QLatin1Char('/');
    if (!download(updateSite, patchFolder + QStringLiteral("patch.txt"), kRemotePatch, kTextTimeoutMs))
        return Outcome::PatchUnavailable;
    const auto installed = readText(localFile(qupdater::kInstalledPatch));
    if (installed && installed == readText(localFile(kRemotePatch)))
        return Outcome::PatchInstalled;
    if (qv::ui::Dialogs::question(m_setup.parent, m_setup.productName,
                                  QStringLiteral("Hay una actualización pendiente. ¿Desea instalarla?"))
        != QMessageBox::Yes)
        return Outcome::Declined;
    const QString archive = localFile(qupdater::kPatchArchive);
    if (!download(updateSite, patchFolder + QStringLiteral("patch.zip"), qupdater::kPatchArchive, kArchiveTimeoutMs))
        return Outcome::ArchiveUnavailable;
    if (!archiveMatchesDigest(updateSite, archive)) {
        QFile::remove(archive);
        QFile::remove(archive + qupdater::kDigestSuffix);
        return Outcome::DigestMismatch;
    }
    return handOver(archive);
}

// Appends a random "nc" parameter and asks every cache on the way for a fresh copy. With a
// local name the file is replaced only by a complete download with a success status;
// without one the content is returned in body.
bool TUpdateCheck::download(const QString &updateSite, const QString &remote, const QString &localName,
                            int timeoutMs, QByteArray *body) const
{
    QUrl url(updateSite + QLatin1Char('/') + kProductFolder + QLatin1Char('/') + remote);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("nc"), QString::number(QRandomGenerator::global()->bounded(2147483647)));
    url.setQuery(query);
    qv::net::HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    if (!localName.isEmpty())
        request.outputFile = localFile(localName);
    qv::net::HttpResponse response = qv::net::HttpClient::send(request);
    if (!response.success())
        return false;
    if (body)
        *body = std::move(response.body);
    return true;
}

// The digest published beside the archive, kept beside the local archive too: the updater
// checks the archive again against it before it touches the program.
bool TUpdateCheck::archiveMatchesDigest(const QString &updateSite, const QString &archive) const
{
    const QString remote = versionPath(m_setup.version) + QStringLiteral("/patch.zip") + qupdater::kDigestSuffix;
    QByteArray published;
    if (!download(updateSite, remote, {}, kTextTimeoutMs, &published))
        return false;
    const auto expected = qupdater::publishedDigest(published);
    const auto actual = qupdater::fileSha256(archive);
    if (!expected || !actual || *expected != *actual)
        return false;
    QSaveFile digestFile(archive + qupdater::kDigestSuffix);
    const QByteArray line = *expected + "  " + QByteArray(qupdater::kPatchArchive.data()) + '\n';
    return digestFile.open(QIODevice::WriteOnly) && digestFile.write(line) == line.size() && digestFile.commit();
}

TUpdateCheck::Outcome TUpdateCheck::handOver(const QString &archive)
{
    const QString installed = localFile(qupdater::kInstalledPatch);
    QFile::remove(installed);
    QFile remote(localFile(kRemotePatch));
    if (!remote.copy(installed)) {
        qv::ui::Dialogs::error(m_setup.parent, m_setup.productName,
                               qv::i18n::tr("No se pudo copiar %1 a %2: %3").arg(remote.fileName(), installed, remote.errorString()));
        return Outcome::FileError;
    }
    // By its full path, never found through PATH or the working folder; told which program to
    // replace, as the program file's name is not one the updater would find by itself.
    const QString updater = localFile(qupdater::kUpdaterProgram);
    if (!m_setup.startDetached(updater, {m_setup.programFile, archive}, m_setup.programFolder)) {
        // Not installed after all: the patch is offered again at the next start.
        QFile::remove(installed);
        qv::ui::Dialogs::error(m_setup.parent, m_setup.productName,
                               qv::i18n::tr("No se pudo iniciar el actualizador %1").arg(updater));
        return Outcome::UpdaterNotStarted;
    }
    m_setup.quit();
    return Outcome::HandedOver;
}

QString TUpdateCheck::localFile(const QString &name) const
{
    return QDir(m_setup.programFolder).filePath(name);
}
