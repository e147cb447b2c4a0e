#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::core {

// The translation table: the SQLite file "idioma.db" of the data folder, table Idioma, column
// Native (the Spanish text) and one column per language. The program carries the table it
// ships as a tab-separated text and writes the file from it when the data folder has none, or
// when the folder's copy is an older shipped one; a file someone made on their own is kept.
class TranslationTable
{
public:
    static QString fileName(const QString &dataFolder);

    // Writes the shipped table into the data folder when needed. False, with the reason, when
    // the file could not be written.
    static bool install(const QString &dataFolder, QString *error);
    // Builds a table file from tab-separated text (first line: the column names); "\n" in a
    // cell stands for a line break.
    static bool build(const QString &fileName, const QByteArray &tsv, QString *error);
    static QByteArray shippedSource();

    // Reads the whole table; an unreadable file leaves the table empty and says why.
    bool open(const QString &fileName, QString *error);
    void close();
    bool isOpen() const { return m_open; }

    bool hasLanguage(const QString &language) const;
    // The table has the language's column and a text in it for every row.
    bool serves(const QString &language) const;
    // The text of the first row whose Native equals `native`, in the language's column; no
    // value when there is no such row, no such column or an empty cell.
    std::optional<QString> translate(const QString &native, const QString &language) const;

private:
    // Marks a file as the shipped table of this source version.
    static bool stamp(const QString &fileName, int version, QString *error);
    qsizetype columnOf(const QString &language) const;

    bool m_open = false;
    QStringList m_languages;
    QHash<QString, QStringList> m_rows;
};

} // namespace qv::core
