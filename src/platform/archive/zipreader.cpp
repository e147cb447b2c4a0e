#include "platform/archive/zipreader.h"

#include "platform/i18n/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

namespace qv::archive {

struct ZipReader::Private
{
    zip_t *zip = nullptr;
    QByteArray data;     // keeps an in-memory archive alive while libzip reads it
    QByteArray password;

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

std::optional<QByteArray> readIndex(zip_t *zip, zip_uint64_t index, const QByteArray &password, QString *error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return std::nullopt;
    }
    zip_file_t *file = password.isEmpty()
        ? zip_fopen_index(zip, index, 0)
        : zip_fopen_index_encrypted(zip, index, 0, password.constData());
    if (!file) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return std::nullopt;
    }
    QByteArray content;
    content.resize(qsizetype(st.size));
    const zip_int64_t n = zip_fread(file, content.data(), st.size);
    const bool ok = n == zip_int64_t(st.size);
    if (!ok && error)
        *error = QString::fromUtf8(zip_file_strerror(file));
    zip_fclose(file);
    if (!ok)
        return std::nullopt;
    return content;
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

bool ZipReader::extractAll(const QString &targetDir, QString *error,
                           const std::function<bool(const QString &)> &skip) const
{
    const QList<ZipEntry> all = entries();
    for (const ZipEntry &entry : all) {
        if (!isSafeName(entry.name) || entry.isLink) {
            if (error)
                *error = qv::i18n::tr("El archivo contiene una entrada no permitida: %1").arg(entry.name);
            return false;
        }
    }
    const QDir root(targetDir);
    for (int i = 0; i < all.size(); ++i) {
        const ZipEntry &entry = all.at(i);
        QString relative = entry.name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (skip && skip(relative))
            continue;
        const QString path = root.filePath(relative);
        if (entry.isDir) {
            if (!QDir().mkpath(path)) {
                if (error)
                    *error = qv::i18n::tr("No se pudo crear la carpeta %1").arg(path);
                return false;
            }
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        const auto content = readIndex(d->zip, zip_uint64_t(i), d->password, error);
        if (!content)
            return false;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(*content) != content->size() || !out.commit()) {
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
