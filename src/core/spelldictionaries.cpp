#include "core/spelldictionaries.h"

#include <QFileInfo>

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

void SpellDictionaries::configure(const QString &dataFolder)
{
    auto inFolder = [&](const QString &name) -> QString { return dataFolder + QLatin1Char('/') + name; };
    for (qsizetype i = m_dictionaries.size() - 1; i >= 0; --i) {
        Dictionary &d = m_dictionaries[i];
        const bool user = d.aff.isEmpty();
        const bool found = QFileInfo::exists(inFolder(QFileInfo(d.dic).fileName()))
            && (user || QFileInfo::exists(inFolder(QFileInfo(d.aff).fileName())));
        if (!found) {
            m_dictionaries.removeAt(i);
            continue;
        }
        d.dic = inFolder(QFileInfo(d.dic).fileName());
        if (!user)
            d.aff = inFolder(QFileInfo(d.aff).fileName());
        d.enabled = true;
    }
}
