/*
 * Holds an ini file in memory as a list of lines, each keeping its text beside the section, key
 * and value parsed from it. reload() fills the list, the readers search it, and a change edits the
 * list before flush() writes all of it back. Edits made on disk after the last reload() are
 * therefore not seen, and the next write replaces them.
 */
#include "platform/ini/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace qv::ini {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Files written by older installations are in the Windows code page; ours are UTF-8.
QString decode(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the data an error instead of a wait for
    // more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing into a QString runs the conversion; decode() alone returns a lazy proxy, so
    // hasError() means something only after this line.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    // Last resort where Qt has no such codec. The two differ from 0x80 to 0x9F: 0x80 is the euro
    // sign in the code page and a control character in Latin-1.
    return QString::fromLatin1(bytes);
}

} // namespace

IniFile::IniFile(const QString &fileName, Access access)
    : m_fileName(fileName)
    , m_access(access)
{
    reload();
}

bool IniFile::fileExists() const
{
    return QFile::exists(m_fileName);
}

void IniFile::reload()
{
    // Cleared before opening, so a file that is missing or unreadable reads as an empty one and
    // the readers return their defaults.
    m_lines.clear();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = decode(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows.at(i);
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        // The split leaves an empty piece after the final line break; keeping it would add a blank
        // line to the file at each rewrite.
        if (i == rows.size() - 1 && row.isEmpty())
            break;
        Line line;
        line.text = row;
        const QString trimmed = row.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.header = true;
        } else if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';'))) {
            const int eq = row.indexOf(QLatin1Char('='));
            // Only the first "=" separates: "Path = a=b" gives key "Path" and value "a=b". A row
            // without one, or starting with one, is kept as text but has no key.
            if (eq > 0) {
                line.key = row.left(eq).trimmed();
                line.value = row.mid(eq + 1).trimmed();
            }
        }
        line.section = section;
        m_lines.append(line);
    }
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].header && sameName(m_lines[i].section, section))
            return i;
    return -1;
}

// Returns the index at which a new key goes, just after the section's last line that is not blank.
// With the header at 0, a key at 1, a blank at 2 and the next header at 3, the result is 2.
int IniFile::sectionEnd(int headerIndex) const
{
    int i = headerIndex + 1;
    while (i < m_lines.size() && !m_lines[i].header)
        ++i;
    // Keep blank lines that separate sections after the new key.
    while (i - 1 > headerIndex && m_lines[i - 1].key.isEmpty() && m_lines[i - 1].text.trimmed().isEmpty())
        --i;
    return i;
}

// Searches every line rather than one block, so keys under a repeated header are found too. The
// first match wins.
int IniFile::findKey(const QString &section, const QString &key) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (!l.key.isEmpty() && sameName(l.section, section) && sameName(l.key, key))
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int i = findKey(section, key);
    return i < 0 ? defaultValue : m_lines[i].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const QString text = readString(section, key);
    // "0x1F" reads as 31. Text that is not a number, or does not fit an int, gives the default.
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toInt(&ok, 16)
        : text.toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Line &l : m_lines)
        if (l.header && !result.contains(l.section, Qt::CaseInsensitive))
            result.append(l.section);
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    for (const Line &l : m_lines)
        if (!l.key.isEmpty() && sameName(l.section, section))
            result.append(l.key);
    return result;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would split the value into a second, forged key.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int i = findKey(section, key);
    if (i >= 0) {
        m_lines[i].value = clean;
        // The key keeps the spelling it has in the file, but spaces around "=" are dropped.
        m_lines[i].text = m_lines[i].key + QLatin1Char('=') + clean;
        return flush();
    }
    Line line;
    line.section = section;
    line.key = key;
    line.value = clean;
    line.text = key + QLatin1Char('=') + clean;
    int header = findSection(section);
    if (header < 0) {
        // Puts a blank line before the new section unless the file is empty or already ends with
        // one.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(Line{});
        Line head;
        head.header = true;
        head.section = section;
        head.text = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.append(head);
        m_lines.append(line);
    } else {
        line.section = m_lines[header].section;
        m_lines.insert(sectionEnd(header), line);
    }
    return flush();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const int i = findKey(section, key);
    // Nothing to delete counts as success, and the file is not rewritten.
    if (i < 0)
        return true;
    m_lines.remove(i);
    return flush();
}

bool IniFile::eraseSection(const QString &section)
{
    const int header = findSection(section);
    if (header < 0)
        return true;
    m_lines.remove(header, sectionEnd(header) - header);
    return flush();
}

// Writes every line as UTF-8 with CRLF, so the first change also converts a file read in the
// Windows code page. On failure the file on disk stays as it was, while the edited list stays in
// memory and goes out with the next write that succeeds.
bool IniFile::flush()
{
    QByteArray bytes;
    for (const Line &l : m_lines)
        bytes += l.text.toUtf8() + "\r\n";
    QSaveFile file(m_fileName);
    // Permissions are narrowed on the temporary file before any content goes in, and the rename
    // carries them over to the final name.
    if (!file.open(QIODevice::WriteOnly)
        || (m_access == Access::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(bytes) != bytes.size() || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

} // namespace qv::ini
