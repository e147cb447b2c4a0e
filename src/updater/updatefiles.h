#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLatin1String>
#include <QString>

#include <optional>

// The files that the main program's update check and the updater hand to each other in the
// program folder. Both sides use these names: file names differ by case here.
namespace qupdater {

inline constexpr QLatin1String kUpdaterProgram("qUpdater");
inline constexpr QLatin1String kPatchArchive("patch.zip");
// The archive's SHA-256 as published by the update site, kept beside the archive so the
// updater checks it against the same digest the main program checked.
inline constexpr QLatin1String kDigestSuffix(".sha256");
// The description of the installed patch; its absence makes the main program offer the patch.
inline constexpr QLatin1String kInstalledPatch("patch.txt");

// The digest in a published digest text: its first word, 64 hexadecimal digits
// ("<hex>  patch.zip" as written by sha256sum, or the bare digest). Lower case.
inline std::optional<QByteArray> publishedDigest(const QByteArray &text)
{
    const QByteArray word = text.simplified().split(' ').value(0).toLower();
    if (word.size() != 64)
        return std::nullopt;
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return word;
}

// The SHA-256 of a file as lower-case hexadecimal; no value when it cannot be read.
inline std::optional<QByteArray> fileSha256(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

} // namespace qupdater
