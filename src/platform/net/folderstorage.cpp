/*
 * Maps blobs and table entities onto files below one root folder. A name first passes through
 * segment() or segments(), then blobPath() or entityPath() joins the encoded pieces into a path,
 * and writeFile() creates the folders and stores the content. A step that fails ends the call and
 * leaves its reason through setLastError(). A container has to be created before putBlob() accepts
 * data for it, while the folders of a table and partition appear with the first entity written
 * there.
 */
#include "platform/net/folderstorage.h"

#include "platform/i18n/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace qv::net {

namespace {

// One path segment as a file name: "%" and "/" are encoded, as are "." and ".." as a whole.
std::optional<QString> segment(const QString &name)
{
    // An empty segment would vanish from the joined path and leave it pointing at the folder
    // above, so it has no encoding.
    if (name.isEmpty())
        return std::nullopt;
    // Letters, digits, "-", "." and "_" stay as they are; the last argument has "~" encoded too.
    // Since "%" is itself encoded, "a/b" becomes "a%2Fb" while a name that already reads "a%2Fb"
    // becomes "a%252Fb".
    const QByteArray encoded = QUrl::toPercentEncoding(name, {}, "~");
    // Dots survive the encoding, yet the file system reads these two names as folders: ".." turns
    // into "%2E%2E", while "a..b" stays unchanged.
    if (encoded == "." || encoded == "..")
        return QString::fromLatin1(encoded).replace(QLatin1Char('.'), QLatin1String("%2E"));
    return QString::fromLatin1(encoded);
}

// Unlike segment(), keeps "/" as a folder separator: "docs/my file" becomes "docs/my%20file".
// split() keeps empty parts, so "a//b", "/a" and "a/" give no value, and neither does an empty
// name.
std::optional<QString> segments(const QString &name)
{
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        const auto s = segment(part);
        if (!s)
            return std::nullopt;
        parts << *s;
    }
    return parts.join(QLatin1Char('/'));
}

// An array rather than an object keyed by name, so the properties keep their order. getEntity()
// reads back the same three keys; change both together.
QByteArray entityJson(const TableEntity &entity)
{
    QJsonArray properties;
    for (const TableProperty &p : entity)
        properties.append(QJsonObject{{QStringLiteral("name"), p.name},
                                      {QStringLiteral("type"), p.type},
                                      {QStringLiteral("value"), p.value}});
    return QJsonDocument(properties).toJson();
}

} // namespace

FolderStorage::FolderStorage(QString rootFolder)
    : m_root(std::move(rootFolder))
{
}

// `area` goes into the path unencoded, so callers pass fixed words only. The "blobs" and "meta"
// trees have the same layout, which lets one blob name yield both paths.
std::optional<QString> FolderStorage::blobPath(const QString &area, const QString &container, const QString &name)
{
    const auto c = segment(container);
    const auto n = segments(name);
    if (!c || !n) {
        setLastError(qv::i18n::tr("Nombre de archivo no válido: %1").arg(name));
        return std::nullopt;
    }
    return m_root + QLatin1Char('/') + area + QLatin1Char('/') + *c + QLatin1Char('/') + *n;
}

// Keys go through segment(), not segments(): a "/" in a key adds no folder, and the depth below
// "tables" stays fixed. Row key "2031/7" ends up as the file "2031%2F7.json".
std::optional<QString> FolderStorage::entityPath(const QString &table, const QString &partitionKey,
                                                 const QString &rowKey)
{
    const auto t = segment(table);
    const auto p = segment(partitionKey);
    const auto r = segment(rowKey);
    if (!t || !p || !r) {
        setLastError(qv::i18n::tr("Clave de registro no válida."));
        return std::nullopt;
    }
    return m_root + QLatin1String("/tables/") + *t + QLatin1Char('/') + *p + QLatin1Char('/') + *r
        + QLatin1String(".json");
}

bool FolderStorage::writeFile(const QString &path, const QByteArray &data)
{
    // Blob names may bring folders of their own, which have to exist before the file can be
    // opened. mkpath() also succeeds when they are already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        setLastError(qv::i18n::tr("No se pudo crear la carpeta de %1").arg(path));
        return false;
    }
    // QSaveFile collects the data in a temporary file and commit() moves it into place. A return
    // before commit() leaves an earlier file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        setLastError(file.errorString());
        return false;
    }
    return true;
}

bool FolderStorage::createContainer(const QString &container)
{
    // mkpath() reports success for an existing folder, which is how a repeated creation counts as
    // done.
    const auto c = segment(container);
    if (!c || !QDir().mkpath(m_root + QLatin1String("/blobs/") + *c)) {
        setLastError(qv::i18n::tr("No se pudo crear el contenedor %1").arg(container));
        return false;
    }
    return true;
}

bool FolderStorage::putBlob(const QString &container, const QString &name, const QByteArray &data,
                            const QMap<QString, QString> &metadata)
{
    const auto path = blobPath(QStringLiteral("blobs"), container, name);
    const auto metaPath = blobPath(QStringLiteral("meta"), container, name);
    if (!path || !metaPath)
        return false;
    // blobPath() has already encoded this container, so segment() has a value here. Without the
    // check writeFile() would create the missing folder, and storing a blob would create
    // containers.
    if (!QFileInfo::exists(m_root + QLatin1String("/blobs/") + *segment(container))) {
        setLastError(qv::i18n::tr("El contenedor %1 no existe").arg(container));
        return false;
    }
    // Keys that differ only in case fall together and the later one in map order wins: from "Tag"
    // and "tag", the value of "tag" stays, because capitals sort first.
    QJsonObject meta;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        meta.insert(it.key().toLower(), it.value());
    if (!writeFile(*path, data))
        return false;
    // A blob stored again without metadata must lose the old file, or getBlob() would pair the new
    // data with the previous metadata.
    if (meta.isEmpty()) {
        QFile::remove(*metaPath + QLatin1String(".json"));
        return true;
    }
    return writeFile(*metaPath + QLatin1String(".json"), QJsonDocument(meta).toJson());
}

std::optional<StoredBlob> FolderStorage::getBlob(const QString &container, const QString &name)
{
    const auto path = blobPath(QStringLiteral("blobs"), container, name);
    const auto metaPath = blobPath(QStringLiteral("meta"), container, name);
    if (!path || !metaPath)
        return std::nullopt;
    QFile file(*path);
    // A name can also match a folder: once "a/b" is stored, "a" is a directory, and isFile() turns
    // it down.
    if (!QFileInfo(*path).isFile() || !file.open(QIODevice::ReadOnly)) {
        setLastError(qv::i18n::tr("El archivo %1 no existe").arg(name));
        return std::nullopt;
    }
    StoredBlob blob;
    blob.data = file.readAll();
    QFile metaFile(*metaPath + QLatin1String(".json"));
    // putBlob() writes no file for empty metadata, so a missing one means a blob without metadata
    // and is no failure.
    if (metaFile.open(QIODevice::ReadOnly)) {
        const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
        for (auto it = meta.constBegin(); it != meta.constEnd(); ++it)
            blob.metadata.insert(it.key(), it.value().toString());
    }
    return blob;
}

bool FolderStorage::deleteBlob(const QString &container, const QString &name)
{
    const auto path = blobPath(QStringLiteral("blobs"), container, name);
    const auto metaPath = blobPath(QStringLiteral("meta"), container, name);
    if (!path || !metaPath)
        return false;
    if (!QFileInfo(*path).isFile() || !QFile::remove(*path)) {
        setLastError(qv::i18n::tr("El archivo %1 no existe").arg(name));
        return false;
    }
    // The result is ignored because a blob may have no metadata file. Folders left empty stay, so
    // the container still exists after its last blob is gone.
    QFile::remove(*metaPath + QLatin1String(".json"));
    return true;
}

bool FolderStorage::insertEntity(const QString &table, const TableEntity &entity)
{
    // The keys come from the entity's own properties. A missing key reads as an empty text, which
    // entityPath() refuses.
    const auto path = entityPath(table, entityValue(entity, QStringLiteral("PartitionKey")),
                                 entityValue(entity, QStringLiteral("RowKey")));
    if (!path)
        return false;
    // writeFile() replaces whatever is at the path, so the difference between insert and update
    // rests on this check and its opposite in updateEntity().
    if (QFileInfo::exists(*path)) {
        setLastError(qv::i18n::tr("El registro ya existe."));
        return false;
    }
    return writeFile(*path, entityJson(entity));
}

bool FolderStorage::updateEntity(const QString &table, const TableEntity &entity)
{
    const auto path = entityPath(table, entityValue(entity, QStringLiteral("PartitionKey")),
                                 entityValue(entity, QStringLiteral("RowKey")));
    if (!path)
        return false;
    if (!QFileInfo::exists(*path)) {
        setLastError(qv::i18n::tr("El registro no existe."));
        return false;
    }
    // The whole file is replaced, not merged: a property absent from the new entity is gone
    // afterwards.
    return writeFile(*path, entityJson(entity));
}

std::optional<TableEntity> FolderStorage::getEntity(const QString &table, const QString &partitionKey,
                                                    const QString &rowKey)
{
    const auto path = entityPath(table, partitionKey, rowKey);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        setLastError(qv::i18n::tr("El registro no existe."));
        return std::nullopt;
    }
    TableEntity entity;
    // Reverses entityJson(), in the stored order. A key missing from an element becomes an empty
    // text.
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = v.toObject();
        entity.append({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("type")).toString(),
                       o.value(QStringLiteral("value")).toString()});
    }
    return entity;
}

} // namespace qv::net
