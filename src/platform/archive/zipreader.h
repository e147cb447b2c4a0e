#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv::archive {

struct ZipEntry
{
    QString name;       // as stored, with "/" separators
    qint64 size = 0;
    qint64 compressedSize = 0;
    bool isDir = false;
    bool isLink = false;
    bool executable = false;
};

// Reads zip archives, from a file or from memory, plain or password-protected (traditional
// and AES encryption). Extraction refuses archives that try to write outside the target
// folder (absolute names, "..", links stored in the archive, links already in the folder on the
// way to an entry) before writing anything.
// What extraction accepts: an entry of at most `entrySize` bytes and, above 1 MiB, at most
// `ratio` times its packed size; all entries together at most `total` bytes and, above 1 MiB, at
// most `ratio` times their packed sizes together. 0: no limit.
struct ExpansionLimits
{
    qint64 entrySize = 0;
    int ratio = 0;
    qint64 total = 0;
};

class ZipReader
{
public:
    ~ZipReader();

    static std::unique_ptr<ZipReader> openFile(const QString &fileName, QString *error);
    static std::unique_ptr<ZipReader> openData(const QByteArray &data, QString *error);

    void setPassword(const QString &password);
    // An archive beyond the limits writes nothing. None by default.
    void setExpansionLimits(const ExpansionLimits &limits);
    QList<ZipEntry> entries() const;

    // The whole content of one entry; no value on a missing entry, a wrong password or damage.
    std::optional<QByteArray> read(const QString &name, QString *error) const;

    // Extracts every entry below targetDir. `skip` may leave entries out by name (for example a
    // file that must never be overwritten). Every entry is checked against its CRC before the
    // first file is written, so a damaged archive writes nothing. Files are written through a
    // temporary file and a rename; the run bit stored in the archive is kept. An entry whose path
    // in the target folder passes through a link, or is one, is refused by name (skipped entries
    // excepted), and nothing is written.
    bool extractAll(const QString &targetDir, QString *error,
                    const std::function<bool(const QString &name)> &skip = {}) const;

    // True when the name stays inside the folder it is extracted to.
    static bool isSafeName(const QString &name);

private:
    struct Private;
    explicit ZipReader(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qv::archive
