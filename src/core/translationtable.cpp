/*
 * Maintains a SQLite table of translations in the data folder and serves lookups from memory.
 * install() compares the stamp of an existing file with the shipped source and, when needed, has
 * build() fill a temporary file and stamp() mark it before it takes the target's place. open()
 * copies the whole table into m_languages and m_rows and lets the connection go, so the lookup
 * methods do not touch the file. Those two members share one column order, which columnOf() relies
 * on.
 */
#include "core/translationtable.h"

#include "platform/i18n/translate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace qv::core {

namespace {

constexpr int kApplicationId = 0x51564944; // marks a table the program wrote itself
const QRegularExpression &columnPattern()
{
    static const QRegularExpression re(QStringLiteral("^[\\p{L}][\\p{L}\\p{N}_]*$"));
    return re;
}

// Scoped SQLite connection on one file.
class TableFile
{
public:
    // Qt's connection names are global to the process, so a fresh UUID keeps two of these objects
    // from replacing each other's connection.
    explicit TableFile(const QString &fileName)
        : m_name(QStringLiteral("idioma-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(fileName);
    }
    ~TableFile()
    {
        {
            // The inner block destroys this handle before removeDatabase(), which requires that no
            // handle to the connection remains. For the same reason callers declare the TableFile
            // before their QSqlDatabase and QSqlQuery objects, so that it is destroyed last.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Packs the first 31 bits of the SHA-256 digest into a non-negative int, which fits SQLite's
// signed 32-bit user_version. A digest starting 01 02 03 04 gives 8388608 + 65536 + 384 + 2 =
// 8454530.
int sourceStamp(const QByteArray &tsv)
{
    const QByteArray digest = QCryptographicHash::hash(tsv, QCryptographicHash::Sha256);
    return int(quint32(quint8(digest[0])) << 23 | quint32(quint8(digest[1])) << 15
               | quint32(quint8(digest[2])) << 7 | quint32(quint8(digest[3])) >> 1);
}

// {application_id, user_version} of an existing file; none when it cannot be read.
std::optional<std::pair<int, int>> fileStamp(const QString &fileName)
{
    TableFile file(fileName);
    QSqlDatabase db = file.db();
    if (!db.open())
        return std::nullopt;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return std::nullopt;
    const int app = q.value(0).toInt();
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return std::nullopt;
    return std::pair{app, q.value(0).toInt()};
}

} // namespace

QString TranslationTable::fileName(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/idioma.db");
}

QByteArray TranslationTable::shippedSource()
{
    QFile f(QStringLiteral(":/quorvel/idioma.tsv"));
    // An empty result makes build() fail, since it finds no Native column.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TranslationTable::install(const QString &dataFolder, QString *error)
{
    const QString target = fileName(dataFolder);
    const QByteArray source = shippedSource();
    if (QFileInfo::exists(target)) {
        const auto stamp = fileStamp(target);
        // A readable database with another application_id, such as 0 in a file that never set one,
        // was not written here and is kept. The program's own table is kept only while its stamp
        // matches the source. A file whose stamp cannot be read is rebuilt.
        if (stamp && (stamp->first != kApplicationId || stamp->second == sourceStamp(source)))
            return true;
    }
    // Built beside the target and renamed over it, so a reader never sees half a table.
    const QString temp = target + QStringLiteral(".new");
    // A leftover from an interrupted run may already contain the Idioma table, and CREATE TABLE
    // would then fail.
    QFile::remove(temp);
    if (!build(temp, source, error) || !stamp(temp, sourceStamp(source), error)) {
        QFile::remove(temp);
        return false;
    }
    // QFile::rename() does not overwrite an existing file, so the target has to go first.
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        *error = qv::i18n::tr("No se puede escribir %1").arg(target);
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool TranslationTable::build(const QString &fileName, const QByteArray &tsv, QString *error)
{
    const QStringList lines = QString::fromUtf8(tsv).split(QLatin1Char('\n'));
    const QStringList columns = lines.value(0).trimmed().split(QLatin1Char('\t'));
    if (columns.value(0) != QLatin1String("Native")) {
        *error = qv::i18n::tr("La tabla de traducciones no empieza por la columna Native");
        return false;
    }
    QStringList defs;
    for (const QString &c : columns) {
        // Column names are joined into the SQL text below and cannot be bound, so this check is
        // what keeps quotes and spaces out of the statement. "Español" passes; "Idioma 2" does
        // not.
        if (!columnPattern().match(c).hasMatch()) {
            *error = qv::i18n::tr("Nombre de columna no válido en la tabla de traducciones: %1").arg(c);
            return false;
        }
        defs << QLatin1Char('"') + c + QStringLiteral("\" TEXT");
    }
    TableFile file(fileName);
    QSqlDatabase db = file.db();
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const bool ok = q.exec(QStringLiteral("CREATE TABLE Idioma (") + defs.join(QStringLiteral(", ")) + QLatin1Char(')'))
        && db.transaction()
        && q.prepare(QStringLiteral("INSERT INTO Idioma VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    if (!ok) {
        *error = q.lastError().text();
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // A short line is padded: with three columns and two cells, the third value reads back as
        // empty, which translate() treats as untranslated. Surplus cells are dropped. A backslash
        // followed by n in the source becomes a real line break, since a row must fit on one line.
        for (int c = 0; c < columns.size(); ++c)
            q.bindValue(c, QString(cells.value(c)).replace(QLatin1String("\\n"), QLatin1String("\n")));
        if (!q.exec()) {
            *error = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool TranslationTable::stamp(const QString &fileName, int version, QString *error)
{
    TableFile file(fileName);
    QSqlDatabase db = file.db();
    QSqlQuery pragma(db);
    if (!db.open() || !pragma.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId))
        || !pragma.exec(QStringLiteral("PRAGMA user_version = %1").arg(version))) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool TranslationTable::open(const QString &fileName, QString *error)
{
    // Dropping the old contents first means that a failed open leaves an empty table, not the
    // previous one.
    close();
    TableFile file(fileName);
    QSqlDatabase db = file.db();
    // Connection options take effect only if set before the database is opened.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!QFileInfo::exists(fileName) || !db.open()) {
        *error = qv::i18n::tr("No se puede abrir la tabla de traducciones %1").arg(fileName);
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM Idioma"))) {
        *error = q.lastError().text();
        return false;
    }
    const QSqlRecord rec = q.record();
    const int nativeIndex = rec.indexOf(QStringLiteral("Native"));
    if (nativeIndex < 0) {
        *error = qv::i18n::tr("La tabla Idioma no tiene la columna Native");
        return false;
    }
    // Native is included, so an index in m_languages is also the index in each row's values.
    for (int i = 0; i < rec.count(); ++i)
        m_languages << rec.fieldName(i);
    while (q.next()) {
        const QString native = q.value(nativeIndex).toString();
        if (m_rows.contains(native))
            continue; // the first row wins
        QStringList values;
        for (int i = 0; i < rec.count(); ++i)
            values << q.value(i).toString();
        m_rows.insert(native, values);
    }
    m_open = true;
    return true;
}

void TranslationTable::close()
{
    m_open = false;
    m_languages.clear();
    m_rows.clear();
}

qsizetype TranslationTable::columnOf(const QString &language) const
{
    for (qsizetype i = 0; i < m_languages.size(); ++i)
        if (m_languages.at(i).compare(language, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TranslationTable::hasLanguage(const QString &language) const
{
    // Column 0 is Native in a table made by build(), so it does not count as a language; -1 means
    // not found.
    return columnOf(language) > 0;
}

// Stricter than hasLanguage(): the table must have rows, and one empty cell in the column is
// enough to return false.
bool TranslationTable::serves(const QString &language) const
{
    const qsizetype column = columnOf(language);
    if (column <= 0 || m_rows.isEmpty())
        return false;
    for (const QStringList &row : m_rows)
        if (row.at(column).isEmpty())
            return false;
    return true;
}

std::optional<QString> TranslationTable::translate(const QString &native, const QString &language) const
{
    const qsizetype column = columnOf(language);
    // Column 0 is accepted here, unlike in hasLanguage(): asking for "Native" returns the stored
    // native text itself.
    if (column < 0)
        return std::nullopt;
    const auto row = m_rows.constFind(native);
    // An unknown text and an empty cell both give no value, so the caller can tell a missing
    // translation from a real one.
    if (row == m_rows.constEnd() || row->at(column).isEmpty())
        return std::nullopt;
    return row->at(column);
}

} // namespace qv::core
