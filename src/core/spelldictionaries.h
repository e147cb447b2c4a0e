#pragma once

#include "platform/spell/spellchecker.h"

#include <QObject>
#include <QStringList>

// The spell checker's dictionaries (component dxSpellChecker1): the hunspell dictionaries
// es_ES, en_US, ca_ES, de_DE and fr_FR, taken from the data folder or, where it lacks one, from
// the system's hunspell folder (where the distribution's dictionary packages install them), and
// the user dictionary User.dic, only from the data folder. A dictionary found in neither is
// dropped until the program ends.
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

    // The folder the distribution installs its hunspell dictionaries into.
    static QString systemFolder();

    // Keeps the dictionaries whose two files exist in the data folder, else in systemFolder, with
    // their full paths: a user's own copy stays preferred to the installed one.
    void configure(const QString &dataFolder, const QString &systemFolder = SpellDictionaries::systemFolder());
    // Loads the enabled dictionaries in the background.
    void load();
    void unload();
    bool isLoaded() const { return m_loaded; }
    qv::spell::SpellChecker &checker() { return m_checker; }
    const QList<Dictionary> &dictionaries() const { return m_dictionaries; }

private:
    QList<Dictionary> m_dictionaries;
    qv::spell::SpellChecker m_checker;
    bool m_loaded = false;
};
