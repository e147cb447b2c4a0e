#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace qv::core {

class TranslationTable;

// The configured words that replace "IVA", "NIF", "IRPF" and "Lote" in captions.
struct TaxLabels
{
    QString iva;
    QString nif;
    QString irpf;
    QString lote;

    // Case-sensitive, in this order, also inside longer words. An empty label leaves its word
    // alone: a caption never loses its tax name to an unset column.
    QString apply(QString caption) const;
};

// The translation of a Spanish text into `language` by the table, keeping the text's leading
// blank and trailing colon rules; a text without a translation comes back unchanged.
QString localize(const TranslationTable &table, const QString &text, const QString &language);

// The language's identity: the column name ("中文" is "Chinese", "日本語" is "Japanese") and its
// code ("ES", "EN", ...); an unknown language keeps its name and has no code.
struct LanguageInfo
{
    QString name;
    QString code;
    int locale = 0;

    static LanguageInfo of(const QString &idioma);
};

// The locale of an interface language, for dates, numbers and day and month names: Spain's for
// Spanish and for a language the program does not know.
QLocale interfaceLocale(const QString &idioma);
// Makes it every window's locale (QLocale::setDefault), whatever the system's, and the language
// of the platform's own dialogs: called at start, once the application object exists, with
// Spanish and again whenever the interface language is set. Widgets made before keep theirs.
// The C library's numbers stay in machine form (qv::i18n::keepMachineNumbers) all the while.
// Install the program's own standard texts after it, so they win over the platform's.
void applyInterfaceLocale(const QString &idioma);
// The locale grids and editors write and read numbers in: the default applyInterfaceLocale set,
// Spain's until it is first called (whatever the system's), so Spanish stays the default.
QLocale appliedInterfaceLocale();

// The interface languages the user may choose, as the configuration row stores them: Spanish,
// the program's own, and each other language the table holds a text for on every row. A language
// the table cannot serve is not offered, so no choice leaves the user with half-Spanish windows.
QStringList offeredLanguages(const TranslationTable &table);

} // namespace qv::core
