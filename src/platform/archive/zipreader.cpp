#include "platform/archive/zipreader.h"

#include "platform/i18n/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <zip.h>

#include <sys/stat.h>

namespace qv::archive {

struct ZipReader::Private
{
    zip_t *zip = nullptr;
    QByteArray data;     // keeps an in-memory archive alive while libzip reads it
    QByteArray password;
    ExpansionLimits limits;

    ~Private()
    {
        if (zip)
            zip_discard(zip);
        password.fill('\0');
    }
};

namespace {

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

bool isWinZipAes(const zip_stat_t &st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        && (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192
            || st.encryption_method == ZIP_EM_AES_256);
}

// The MAC that vouches for a WinZip AES entry: HMAC-SHA1 of the encrypted bytes under a key
// derived from the password and the entry's salt (PBKDF2-SHA1, 1000 rounds), its first ten
// bytes stored after the data.
bool winZipAesMacMatches(zip_t *zip, zip_uint64_t index, const zip_stat_t &st, const QByteArray &password)
{
    const int keyLength = st.encryption_method == ZIP_EM_AES_128 ? 16 : st.encryption_method == ZIP_EM_AES_192 ? 24 : 32;
    const int saltLength = keyLength / 2;
    constexpr int verifierLength = 2;
    constexpr int macLength = 10;
    zip_file_t *file = zip_fopen_index(zip, index, ZIP_FL_ENCRYPTED);
    if (!file)
        return false;
    QByteArray raw(qsizetype(st.comp_size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(file, raw.data(), st.comp_size);
    zip_fclose(file);
    if (n != zip_int64_t(st.comp_size) || raw.size() < saltLength + verifierLength + macLength)
        return false;
    QByteArray keys(2 * keyLength + verifierLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(raw.constData()),
                               saltLength, 1000, int(keys.size()), reinterpret_cast<unsigned char *>(keys.data())) != 1)
        return false;
    const qsizetype dataLength = raw.size() - saltLength - verifierLength - macLength;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    const bool computed = HMAC(EVP_sha1(), keys.constData() + keyLength, keyLength,
                               reinterpret_cast<const unsigned char *>(raw.constData()) + saltLength + verifierLength,
                               size_t(dataLength), mac, &macSize) != nullptr;
    keys.fill('\0');
    return computed && macSize >= macLength
        && CRYPTO_memcmp(mac, raw.constData() + raw.size() - macLength, macLength) == 0;
}

// Streams one entry to `sink` up to its end, where libzip checks the entry's CRC: a reader
// that stops at the stated size never learns that the bytes are damaged.
bool readIndex(zip_t *zip, zip_uint64_t index, const QByteArray &password,
               const std::function<bool(const char *data, qint64 size)> &sink, QString *error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return false;
    }
    zip_file_t *file = password.isEmpty()
        ? zip_fopen_index(zip, index, 0)
        : zip_fopen_index_encrypted(zip, index, 0, password.constData());
    if (!file) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return false;
    }
    const QString name = QString::fromUtf8(st.name);
    // A WinZip AES entry of the second kind stores no CRC (0) and is vouched for by its MAC
    // instead; this libzip compares the missing CRC at the end all the same, so such an entry is
    // read to its stated size only and its MAC checked apart.
    const bool withoutCrc = isWinZipAes(st) && (st.valid & ZIP_STAT_CRC) && st.crc == 0;
    char buffer[64 * 1024];
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_uint64_t wanted = withoutCrc ? qMin<zip_uint64_t>(sizeof buffer, st.size - total) : sizeof buffer;
        if (wanted == 0)
            break;
        const zip_int64_t n = zip_fread(file, buffer, wanted);
        if (n < 0) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_file_strerror(file)));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        // An entry that grows past the size it states is refused before the excess is used.
        if ((st.valid & ZIP_STAT_SIZE) && total > st.size) {
            if (error)
                *error = qv::i18n::tr("%1: el tamaño no coincide con el indicado en el archivo").arg(name);
            ok = false;
            break;
        }
        if (!sink(buffer, qint64(n))) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    if (ok && (st.valid & ZIP_STAT_SIZE) && total != st.size) {
        if (error)
            *error = qv::i18n::tr("%1: el tamaño no coincide con el indicado en el archivo").arg(name);
        ok = false;
    }
    if (ok && withoutCrc && !winZipAesMacMatches(zip, index, st, password)) {
        if (error)
            *error = qv::i18n::tr("%1: los datos cifrados están dañados").arg(name);
        ok = false;
    }
    return ok;
}

std::optional<QByteArray> readIndex(zip_t *zip, zip_uint64_t index, const QByteArray &password, QString *error)
{
    QByteArray content;
    const auto append = [&content](const char *data, qint64 size) {
        content.append(data, size);
        return true;
    };
    if (!readIndex(zip, index, password, append, error))
        return std::nullopt;
    return content;
}

// A small file may pack tightly (a text of blanks); only sizes that matter answer for their ratio.
bool packsWithinRatio(qint64 size, qint64 packed, int ratio)
{
    constexpr qint64 ratioFrom = 1024 * 1024;
    return ratio <= 0 || size <= ratioFrom || size / std::max<qint64>(packed, 1) <= ratio;
}

// Names that stay in the target folder, no link stored in the archive, sizes within the limits:
// each entry's and the archive's as a whole, so many small entries that pack tightly are refused
// as one large one would be.
bool acceptable(const QList<ZipEntry> &all, const ExpansionLimits &limits, QString *error)
{
    qint64 total = 0;
    qint64 packed = 0;
    for (const ZipEntry &entry : all) {
        total += entry.size;
        packed += entry.compressedSize;
        if (!ZipReader::isSafeName(entry.name) || entry.isLink) {
            if (error)
                *error = qv::i18n::tr("El archivo contiene una entrada no permitida: %1").arg(entry.name);
            return false;
        }
        if ((limits.entrySize > 0 && entry.size > limits.entrySize) || !packsWithinRatio(entry.size, entry.compressedSize, limits.ratio)) {
            if (error)
                *error = qv::i18n::tr("El archivo contiene una entrada demasiado grande: %1").arg(entry.name);
            return false;
        }
    }
    if (limits.total > 0 && total > limits.total) {
        if (error)
            *error = qv::i18n::tr("El archivo ocupa más de %1 MB al extraerlo").arg(limits.total / (1024 * 1024));
        return false;
    }
    if (!packsWithinRatio(total, packed, limits.ratio)) {
        if (error)
            *error = qv::i18n::tr("El archivo ocupa más de %1 veces su tamaño al extraerlo").arg(limits.ratio);
        return false;
    }
    return true;
}

// Nothing is written through a link already in the target folder: a link there may reach any
// folder or file of the machine. The target folder itself may be a link.
bool noLinkOnTheWay(const QString &targetDir, const QString &relative, QString *error)
{
    QString path = targetDir;
    for (const QString &part : QDir::cleanPath(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink()) {
            if (error)
                *error = qv::i18n::tr("No se extrae %1: %2 es un enlace").arg(relative, path);
            return false;
        }
        if (!info.exists())
            break;
    }
    return true;
}

} // namespace

ZipReader::ZipReader(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}

ZipReader::~ZipReader() = default;

std::unique_ptr<ZipReader> ZipReader::openFile(const QString &fileName, QString *error)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, zipErrorText(&e));
        zip_error_fini(&e);
        return nullptr;
    }
    auto p = std::make_unique<Private>();
    p->zip = zip;
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(p)));
}

std::unique_ptr<ZipReader> ZipReader::openData(const QByteArray &data, QString *error)
{
    auto p = std::make_unique<Private>();
    p->data = data;
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t *source = zip_source_buffer_create(p->data.constData(), zip_uint64_t(p->data.size()), 0, &e);
    if (source)
        p->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &e);
    if (!p->zip) {
        if (error)
            *error = zipErrorText(&e);
        if (source)
            zip_source_free(source);
        zip_error_fini(&e);
        return nullptr;
    }
    zip_error_fini(&e);
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(p)));
}

void ZipReader::setPassword(const QString &password)
{
    d->password.fill('\0');
    d->password = password.toUtf8();
}

QList<ZipEntry> ZipReader::entries() const
{
    QList<ZipEntry> result;
    const zip_int64_t count = zip_get_num_entries(d->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d->zip, zip_uint64_t(i), 0, &st) != 0)
            continue;
        ZipEntry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.size = qint64(st.size);
        entry.compressedSize = qint64(st.comp_size);
        entry.isDir = entry.name.endsWith(QLatin1Char('/'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(d->zip, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            entry.isLink = S_ISLNK(mode);
            entry.executable = (mode & S_IXUSR) != 0;
        }
        result.append(entry);
    }
    return result;
}

std::optional<QByteArray> ZipReader::read(const QString &name, QString *error) const
{
    const zip_int64_t index = zip_name_locate(d->zip, name.toUtf8().constData(), 0);
    if (index < 0) {
        if (error)
            *error = qv::i18n::tr("%1: no existe en el archivo").arg(name);
        return std::nullopt;
    }
    return readIndex(d->zip, zip_uint64_t(index), d->password, error);
}

bool ZipReader::isSafeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n.at(1) == QLatin1Char(':')))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

void ZipReader::setExpansionLimits(const ExpansionLimits &limits)
{
    d->limits = limits;
}

bool ZipReader::extractAll(const QString &targetDir, QString *error,
                           const std::function<bool(const QString &)> &skip) const
{
    const QList<ZipEntry> all = entries();
    if (!acceptable(all, d->limits, error))
        return false;
    QStringList relatives;
    QList<bool> skipped;
    for (const ZipEntry &entry : all) {
        relatives << QString(entry.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        skipped << (skip && skip(relatives.last()));
    }
    for (int i = 0; i < all.size(); ++i) {
        if (!skipped.at(i) && !noLinkOnTheWay(targetDir, relatives.at(i), error))
            return false;
    }
    // Every entry is read through once before anything is written: one damaged entry fails the
    // whole extraction and leaves the target folder as it was.
    const auto discard = [](const char *, qint64) { return true; };
    for (int i = 0; i < all.size(); ++i) {
        if (!all.at(i).isDir && !readIndex(d->zip, zip_uint64_t(i), d->password, discard, error))
            return false;
    }
    const QDir root(targetDir);
    for (int i = 0; i < all.size(); ++i) {
        const ZipEntry &entry = all.at(i);
        if (skipped.at(i))
            continue;
        const QString path = root.filePath(relatives.at(i));
        // Checked again just before writing: a folder made by an earlier entry is no link, but
        // anything may have changed since the first look.
        if (!noLinkOnTheWay(targetDir, relatives.at(i), error))
            return false;
        if (entry.isDir) {
            if (!QDir().mkpath(path)) {
                if (error)
                    *error = qv::i18n::tr("No se pudo crear la carpeta %1").arg(path);
                return false;
            }
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, out.errorString());
            return false;
        }
        const auto write = [&](const char *data, qint64 size) {
            if (out.write(data, size) == size)
                return true;
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, out.errorString());
            return false;
        };
        if (!readIndex(d->zip, zip_uint64_t(i), d->password, write, error))
            return false;
        if (!out.commit()) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, out.errorString());
            return false;
        }
        if (entry.executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    return true;
}

} // namespace qv::archive
