#pragma once

#include <QString>

#include <functional>

namespace qv::i18n {

// Turns a Spanish text into the interface language. The program installs one at start (the
// data module's table lookup); until then, and in code that runs without it, texts stay Spanish.
using Translator = std::function<QString(const QString &)>;

// Replaces the process-wide translator; an empty one restores the identity. Safe from any thread.
void setTranslator(Translator translator);

// The text in the interface language. Translate a message's template before filling it, so the
// lookup sees the text the table holds:  tr("No se puede abrir %1").arg(file)
QString tr(const QString &text);
QString tr(const char *utf8);

} // namespace qv::i18n
