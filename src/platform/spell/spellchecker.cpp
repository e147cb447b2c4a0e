/*
 * Loads dictionaries and user word lists on a worker thread and answers spelling questions from
 * the result. load() fills a Loaded object in a QtConcurrent task; current() picks it up once the
 * task has finished and keeps it in m_loaded, and check(), suggest() and addUserWord() go through
 * current(). Until then check() accepts any word and suggest() returns nothing. load(), unload()
 * and the destructor first wait for a running task, so two loads do not overlap.
 */
#include "platform/spell/spellchecker.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtConcurrent>

#include <hunspell.hxx>

namespace qv::spell {

namespace {

// A hunspell dictionary with the codec its .aff file declares.
struct HunspellDictionary
{
    std::unique_ptr<Hunspell> hunspell;
    QByteArray encoding;

    // Hunspell works on bytes in the dictionary's own encoding. When Qt has no codec of that name,
    // the word goes in as UTF-8, and decode() reads the answers the same way.
    std::string encode(const QString &word) const
    {
        QStringEncoder encoder(encoding.constData());
        if (!encoder.isValid())
            return word.toStdString();
        const QByteArray bytes = encoder.encode(word);
        return std::string(bytes.constData(), size_t(bytes.size()));
    }

    QString decode(const std::string &text) const
    {
        QStringDecoder decoder(encoding.constData());
        if (!decoder.isValid())
            return QString::fromStdString(text);
        return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    }
};

QSet<QString> readWordList(const QString &fileName)
{
    QSet<QString> words;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return words;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        bool isCount = false;
        line.toInt(&isCount);
        // A line that is just a number is skipped, as .dic files begin with a word count. Words
        // are kept in lower case because check() looks them up that way: "12", "Casa" gives only
        // "casa".
        if (!line.isEmpty() && !isCount)
            words.insert(line.toLower());
    }
    return words;
}

} // namespace

struct SpellChecker::Loaded
{
    std::vector<HunspellDictionary> dictionaries;
    QSet<QString> userWords;
    QString userFile;
};

SpellChecker::SpellChecker() = default;

SpellChecker::~SpellChecker()
{
    m_loading.waitForFinished();
}

void SpellChecker::load(const QList<Dictionary> &dictionaries)
{
    m_loading.waitForFinished();
    m_loaded.reset();
    m_loading = QtConcurrent::run([dictionaries] {
        auto loaded = std::make_shared<Loaded>();
        for (const Dictionary &d : dictionaries) {
            if (d.aff.isEmpty()) {
                loaded->userWords.unite(readWordList(d.dic));
                // The first list is the one addUserWord() appends to, even if it could not be
                // read: opening for append creates a missing file.
                if (loaded->userFile.isEmpty())
                    loaded->userFile = d.dic;
                continue;
            }
            if (!QFile::exists(d.aff) || !QFile::exists(d.dic))
                continue;
            HunspellDictionary h;
            h.hunspell = std::make_unique<Hunspell>(QFile::encodeName(d.aff).constData(),
                                                    QFile::encodeName(d.dic).constData());
            h.encoding = QByteArray::fromStdString(h.hunspell->get_dict_encoding());
            loaded->dictionaries.push_back(std::move(h));
        }
        return loaded;
    });
}

void SpellChecker::unload()
{
    m_loading.waitForFinished();
    m_loading = {};
    m_loaded.reset();
}

void SpellChecker::waitForLoaded()
{
    m_loading.waitForFinished();
}

bool SpellChecker::isLoaded() const
{
    return current() != nullptr;
}

std::shared_ptr<SpellChecker::Loaded> SpellChecker::current() const
{
    // result() would block on a running task, so isFinished() is tested first and callers get null
    // meanwhile.
    if (!m_loaded && m_loading.isValid() && m_loading.isFinished())
        m_loaded = m_loading.result();
    return m_loaded;
}

bool SpellChecker::check(const QString &word) const
{
    const auto loaded = current();
    if (!loaded || word.trimmed().isEmpty())
        return true;
    if (loaded->userWords.contains(word.toLower()))
        return true;
    // With user lists alone there is nothing to judge other words by, so they pass.
    if (loaded->dictionaries.empty())
        return true;
    for (const HunspellDictionary &d : loaded->dictionaries)
        if (d.hunspell->spell(d.encode(word)))
            return true;
    return false;
}

QStringList SpellChecker::suggest(const QString &word) const
{
    QStringList result;
    const auto loaded = current();
    if (!loaded)
        return result;
    for (const HunspellDictionary &d : loaded->dictionaries)
        for (const std::string &s : d.hunspell->suggest(d.encode(word)))
            if (!result.contains(d.decode(s)))
                result.append(d.decode(s));
    return result;
}

bool SpellChecker::addUserWord(const QString &word)
{
    const auto loaded = current();
    // The list file holds one word per line, so a line break inside the word would make two
    // entries.
    if (!loaded || loaded->userFile.isEmpty() || word.contains(QLatin1Char('\n')))
        return false;
    QFile file(loaded->userFile);
    if (!file.open(QIODevice::Append))
        return false;
    file.write(word.toUtf8() + '\n');
    loaded->userWords.insert(word.toLower());
    return true;
}

} // namespace qv::spell
