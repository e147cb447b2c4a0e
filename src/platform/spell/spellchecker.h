#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Hunspell;

namespace qv::spell {

// Checks words against hunspell dictionaries (.dic with its .aff) and plain user word lists.
// Dictionaries load in the background; until they are in, every word counts as correct, so
// typing never waits for them.
class SpellChecker
{
public:
    struct Dictionary
    {
        QString dic;
        QString aff;    // empty for a user word list
    };

    SpellChecker();
    ~SpellChecker();

    void load(const QList<Dictionary> &dictionaries);
    void unload();
    void waitForLoaded();
    bool isLoaded() const;

    bool check(const QString &word) const;
    QStringList suggest(const QString &word) const;
    // Adds a word to the first user word list and to its file.
    bool addUserWord(const QString &word);

private:
    struct Loaded;
    std::shared_ptr<Loaded> current() const;

    QFuture<std::shared_ptr<Loaded>> m_loading;
    mutable std::shared_ptr<Loaded> m_loaded;
};

} // namespace qv::spell
