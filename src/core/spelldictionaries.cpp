/*
 * Keeps a list of spell-checking dictionaries that starts as bare file names, is narrowed by
 * configure() to the files found on disk, and is then passed to the checker by load(). Entries
 * begin disabled and load() skips disabled ones, so configure() has to run first. An empty aff
 * marks the user dictionary throughout.
 */
#include "core/spelldictionaries.h"

#include <QFileInfo>

#include <optional>

SpellDictionaries::SpellDictionaries(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("dxSpellChecker1"));
    m_dictionaries = {
        {QStringLiteral("es_ES.dic"), QStringLiteral("es_ES.aff"), 3082},
        {QStringLiteral("en_US.dic"), QStringLiteral("en_US.aff"), 1033},
        {QStringLiteral("ca_ES.dic"), QStringLiteral("ca_ES.aff"), 1027},
        {QStringLiteral("de_DE.dic"), QStringLiteral("de_DE.aff"), 1031},
        {QStringLiteral("fr_FR.dic"), QStringLiteral("fr_FR.aff"), 1036},
        {QStringLiteral("User.dic"), QString(), 0},
    };
}

QString SpellDictionaries::systemFolder()
{
    return QStringLiteral("/usr/share/hunspell");
}

void SpellDictionaries::configure(const QString &dataFolder, const QString &systemFolder)
{
    // The pair's full paths in the folder, or nothing when either file is missing there.
    const auto inFolder = [](const QString &folder, const Dictionary &d) -> std::optional<Dictionary> {
        if (folder.isEmpty())
            return std::nullopt;
        Dictionary found = d;
        // Taking the file name alone lets configure() run again on entries that already hold full
        // paths: "/usr/share/hunspell/es_ES.dic" is looked up as "es_ES.dic".
        found.dic = folder + QLatin1Char('/') + QFileInfo(d.dic).fileName();
        if (!d.aff.isEmpty())
            found.aff = folder + QLatin1Char('/') + QFileInfo(d.aff).fileName();
        if (!QFileInfo::exists(found.dic) || (!d.aff.isEmpty() && !QFileInfo::exists(found.aff)))
            return std::nullopt;
        found.enabled = true;
        return found;
    };
    // Going backwards, removeAt() shifts only entries already visited, so none is skipped.
    for (qsizetype i = m_dictionaries.size() - 1; i >= 0; --i) {
        const Dictionary &d = m_dictionaries[i];
        const bool user = d.aff.isEmpty();
        std::optional<Dictionary> found = inFolder(dataFolder, d);
        // The user's own words are written back to the data folder: never another one.
        if (!found && !user)
            found = inFolder(systemFolder, d);
        // The result is a separate copy, so overwriting the entry that d refers to does no harm.
        if (found)
            m_dictionaries[i] = *found;
        else
            m_dictionaries.removeAt(i);
    }
}

void SpellDictionaries::load()
{
    QList<qv::spell::SpellChecker::Dictionary> files;
    for (const Dictionary &d : std::as_const(m_dictionaries))
        if (d.enabled)
            files.append({d.dic, d.aff});
    m_checker.load(files);
    m_loaded = true;
}

// The list keeps its paths and enabled marks, so load() can follow again without another
// configure().
void SpellDictionaries::unload()
{
    m_checker.unload();
    m_loaded = false;
}
