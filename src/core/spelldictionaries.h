#pragma once

#include <QObject>
#include <QStringList>

// The spell checker's dictionaries (component dxSpellChecker1): the hunspell dictionaries
// es_ES, en_US, ca_ES, de_DE and fr_FR and the user dictionary User.dic, taken from the data
// folder. A dictionary whose files are missing is dropped until the program ends.
class SpellDictionaries : public QObject
{
    Q_OBJECT
public:
    struct Dictionary
    {
        QString dic;     // file name, then full path once found
        QString aff;     // empty for the user dictionary
        int language = 0;
        bool enabled = false;
    };

    explicit SpellDictionaries(QObject *parent = nullptr);

    // Keeps the dictionaries whose files exist in the data folder, with their full paths.
    void configure(const QString &dataFolder);
    void load() { m_loaded = true; }
    void unload() { m_loaded = false; }
    bool isLoaded() const { return m_loaded; }
    const QList<Dictionary> &dictionaries() const { return m_dictionaries; }

private:
    QList<Dictionary> m_dictionaries;
    bool m_loaded = false;
};
