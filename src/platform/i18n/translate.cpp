#include "platform/i18n/translate.h"

#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace qv::i18n {

namespace {

// Held by shared pointer so a call in progress on another thread keeps the translator it
// started with while the program replaces it.
std::shared_ptr<const Translator> g_translator;
QMutex g_mutex;

std::shared_ptr<const Translator> current()
{
    QMutexLocker lock(&g_mutex);
    return g_translator;
}

} // namespace

void setTranslator(Translator translator)
{
    auto next = translator ? std::make_shared<const Translator>(std::move(translator)) : nullptr;
    QMutexLocker lock(&g_mutex);
    g_translator = std::move(next);
}

QString tr(const QString &text)
{
    const auto translator = current();
    return translator ? (*translator)(text) : text;
}

QString tr(const char *utf8)
{
    return tr(QString::fromUtf8(utf8));
}

} // namespace qv::i18n
