/*
 * Turns captions and language names into what the user sees: table translations, configured tax
 * words, and a matching locale for Qt. LanguageInfo::of is the common step, mapping a stored
 * language name to the table column and the code that the locale choice and the list of offered
 * languages rely on. applyInterfaceLocale changes state for the whole process, namely Qt's default
 * locale, the installed platform translator and the flag that appliedInterfaceLocale tests.
 */
#include "core/localizer.h"

#include "core/translationtable.h"
#include "platform/i18n/machinenumbers.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <atomic>

namespace qv::core {

// With iva set to "VAT" and the rest empty, "IVA soportado" becomes "VAT soportado". Each
// replacement works on the result of the previous ones, so a label containing a later word, such
// as an iva label with "NIF" in it, is itself subject to that later replacement.
QString TaxLabels::apply(QString caption) const
{
    const std::array<std::pair<QLatin1String, const QString *>, 4> words{{
        {QLatin1String("IVA"), &iva},
        {QLatin1String("NIF"), &nif},
        {QLatin1String("IRPF"), &irpf},
        {QLatin1String("Lote"), &lote},
    }};
    for (const auto &[word, label] : words)
        if (!label->isEmpty())
            caption.replace(word, *label, Qt::CaseSensitive);
    return caption;
}

QString localize(const TranslationTable &table, const QString &text, const QString &language)
{
    const QString column = language.isEmpty() ? QStringLiteral("Español") : language;
    // A colon anywhere in the text counts, not just one at the end.
    const bool hadColon = text.contains(QLatin1Char(':'));
    QString search = text;
    // Removes one blank at most, and just for the lookup; when no row is found, the original text
    // comes back with its blank.
    if (search.startsWith(QLatin1Char(' ')))
        search.remove(0, 1);
    // A row may name the caption with its colon ("Inicial:"); otherwise the row without it serves.
    std::optional<QString> found = table.translate(search, column);
    // For "Inicial:" with only a row "Inicial" giving "Initial", the first lookup fails, the
    // second finds "Initial", and the colon is put back below.
    if (search.endsWith(QLatin1Char(':')) && !found) {
        search.chop(1);
        found = table.translate(search, column);
    }
    QString result = found.value_or(text);
    if (hadColon && !result.contains(QLatin1Char(':')))
        result += QLatin1Char(':');
    return result;
}

LanguageInfo LanguageInfo::of(const QString &idioma)
{
    static const std::array<LanguageInfo, 7> known{{
        {QStringLiteral("Español"), QStringLiteral("ES"), 1034},
        {QStringLiteral("English"), QStringLiteral("EN"), 1033},
        {QStringLiteral("Català"), QStringLiteral("CA"), 1027},
        {QStringLiteral("Deutsch"), QStringLiteral("DE"), 1031},
        {QStringLiteral("Français"), QStringLiteral("FR"), 1036},
        {QStringLiteral("Chinese"), QStringLiteral("CN"), 2052},
        {QStringLiteral("Japanese"), QStringLiteral("JP"), 1041},
    }};
    QString name = idioma;
    // Native-script names are mapped to the column names first, since the comparison below is
    // exact and case-sensitive.
    if (name == QStringLiteral("中文"))
        name = QStringLiteral("Chinese");
    else if (name == QStringLiteral("日本語"))
        name = QStringLiteral("Japanese");
    for (const LanguageInfo &info : known)
        if (info.name == name)
            return info;
    return {name, QString(), 0};
}

QLocale interfaceLocale(const QString &idioma)
{
    static const QHash<QString, QLocale> byCode{
        {QStringLiteral("ES"), QLocale(QLocale::Spanish, QLocale::Spain)},
        {QStringLiteral("EN"), QLocale(QLocale::English, QLocale::UnitedStates)},
        {QStringLiteral("CA"), QLocale(QLocale::Catalan, QLocale::Spain)},
        {QStringLiteral("DE"), QLocale(QLocale::German, QLocale::Germany)},
        {QStringLiteral("FR"), QLocale(QLocale::French, QLocale::France)},
        {QStringLiteral("CN"), QLocale(QLocale::Chinese, QLocale::China)},
        {QStringLiteral("JP"), QLocale(QLocale::Japanese, QLocale::Japan)},
    };
    // A language without a code matches no key and so falls back to Spain's locale.
    return byCode.value(LanguageInfo::of(idioma).code, QLocale(QLocale::Spanish, QLocale::Spain));
}

namespace {

std::atomic_bool applied{false};
// The application owns the translator as its parent. QPointer turns null if the application
// destroys it first, so the delete below cannot hit a dead object.
QPointer<QTranslator> platformTexts;

// The platform's own dialogs (file and colour pickers, print setup) in the locale's language,
// from the distribution's Qt translations; the previous language's are dropped. A language
// without them leaves the platform's English.
void translatePlatformDialogs(const QLocale &locale)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    delete platformTexts; // leaves the application's list of translators itself
    auto *translator = new QTranslator(app);
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    // Kept even when loading failed, so the next language change deletes it instead of leaving it
    // with the application.
    platformTexts = translator;
}

} // namespace

void applyInterfaceLocale(const QString &idioma)
{
    const QLocale locale = interfaceLocale(idioma);
    QLocale::setDefault(locale);
    translatePlatformDialogs(locale);
    qv::i18n::keepMachineNumbers();
    // Set after the default locale, because from here on appliedInterfaceLocale returns that
    // default; before, QLocale() would mean the system's.
    applied = true;
}

QLocale appliedInterfaceLocale()
{
    return applied ? QLocale() : QLocale(QLocale::Spanish, QLocale::Spain);
}

QStringList offeredLanguages(const TranslationTable &table)
{
    static const QStringList known{QStringLiteral("Español"),  QStringLiteral("English"), QStringLiteral("Català"),
                                   QStringLiteral("Deutsch"),  QStringLiteral("Français"), QStringLiteral("中文"),
                                   QStringLiteral("日本語")};
    QStringList offered{known.first()};
    // Starts at 1 because Spanish is already in the list without asking the table. For "中文" the
    // table is asked about "Chinese", but the list receives the native name.
    for (qsizetype i = 1; i < known.size(); ++i)
        if (table.serves(LanguageInfo::of(known.at(i)).name))
            offered << known.at(i);
    return offered;
}

} // namespace qv::core
