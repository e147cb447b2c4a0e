#pragma once

#include <QHash>
#include <QTranslator>

namespace qv::core {

// Puts the program's own words in place of the platform's texts on standard buttons and
// message-box captions ("OK" becomes "Aceptar" in Spanish, "OK" again in English, ...).
class StandardTextTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // The platform texts each Spanish text stands for.
    static const QList<std::pair<QString, QStringList>> &sources();

    void setTexts(QHash<QString, QString> byPlatformText) { m_texts = std::move(byPlatformText); }

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
};

} // namespace qv::core
