#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace qv::ini {

// A Windows-style ini file: sections and keys compare without regard to case, values are
// taken as written (no quoting or escaping), comments and order survive a rewrite. Every
// write goes straight to disk through a temporary file and a rename, so a crash never
// leaves half a file behind.
class IniFile
{
public:
    // OwnerOnly: every write leaves the file readable and writable by its owner alone, for a
    // file that holds credentials, however it was created before.
    enum class Access { Shared, OwnerOnly };

    explicit IniFile(const QString &fileName, Access access = Access::Shared);

    QString fileName() const { return m_fileName; }
    bool fileExists() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Each returns false, with errorString() set, when the file could not be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // Re-reads the file, dropping what was read before.
    void reload();
    QString errorString() const { return m_error; }

private:
    struct Line {
        QString text;      // the line as read, rewritten only when its value changes
        QString section;   // the section it belongs to ("" before the first header)
        QString key;       // empty for headers, comments and blank lines
        QString value;
        bool header = false;
    };

    int findKey(const QString &section, const QString &key) const;
    int findSection(const QString &section) const;
    int sectionEnd(int headerIndex) const;
    bool flush();

    QString m_fileName;
    Access m_access;
    QVector<Line> m_lines;
    QString m_error;
};

} // namespace qv::ini
