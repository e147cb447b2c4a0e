/*
 * Answers Qt's requests for standard button and caption texts with the program's own words.
 * translate() looks the platform text up in the hash given to setTexts(); it never consults the
 * table in sources(), which only pairs each Spanish text with the platform texts it replaces.
 */
#include "core/standardtexttranslator.h"

namespace qv::core {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Lookups compare whole strings, which is why "Cancel" and "&Cancel" are separate
// entries; the ampersand marks the keyboard shortcut and can sit mid-word, as in "N&o to All". A
// new spelling needs its own entry.
const QList<std::pair<QString, QStringList>> &StandardTextTranslator::sources()
{
    static const QList<std::pair<QString, QStringList>> list{
        {QStringLiteral("Atención"), {QStringLiteral("Warning")}},
        {QStringLiteral("Error"), {QStringLiteral("Error")}},
        {QStringLiteral("Información"), {QStringLiteral("Information")}},
        {QStringLiteral("Confirmar"), {QStringLiteral("Confirm")}},
        {QStringLiteral("Cancelar"), {QStringLiteral("Cancel"), QStringLiteral("&Cancel")}},
        {QStringLiteral("Ayuda"), {QStringLiteral("&Help"), QStringLiteral("Help")}},
        {QStringLiteral("Reintentar"), {QStringLiteral("&Retry"), QStringLiteral("Retry")}},
        {QStringLiteral("Abortar"), {QStringLiteral("&Abort"), QStringLiteral("Abort")}},
        {QStringLiteral("Aceptar"), {QStringLiteral("OK"), QStringLiteral("&OK")}},
        {QStringLiteral("Sí"), {QStringLiteral("&Yes"), QStringLiteral("Yes")}},
        {QStringLiteral("No"), {QStringLiteral("&No"), QStringLiteral("No")}},
        // The platform's other standard buttons, so no button of a dialog stays in English.
        {QStringLiteral("Guardar"), {QStringLiteral("Save"), QStringLiteral("&Save")}},
        {QStringLiteral("Guardar todo"), {QStringLiteral("Save All")}},
        {QStringLiteral("Abrir"), {QStringLiteral("Open")}},
        {QStringLiteral("Sí a todo"), {QStringLiteral("Yes to &All")}},
        {QStringLiteral("No a todo"), {QStringLiteral("N&o to All")}},
        {QStringLiteral("Ignorar"), {QStringLiteral("Ignore"), QStringLiteral("&Ignore")}},
        {QStringLiteral("Cerrar"), {QStringLiteral("Close"), QStringLiteral("&Close")}},
        {QStringLiteral("Descartar"), {QStringLiteral("Discard")}},
        {QStringLiteral("Cerrar sin guardar"), {QStringLiteral("Close without Saving")}},
        {QStringLiteral("Aplicar"), {QStringLiteral("Apply")}},
        {QStringLiteral("Restablecer"), {QStringLiteral("Reset")}},
        {QStringLiteral("Restaurar valores predeterminados"), {QStringLiteral("Restore Defaults")}},
        {QStringLiteral("Mostrar detalles..."), {QStringLiteral("Show Details...")}},
        {QStringLiteral("Ocultar detalles..."), {QStringLiteral("Hide Details...")}},
    };
    return list;
}

QString StandardTextTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Only the contexts where the platform draws its standard buttons and captions.
    const QLatin1String ctx(context ? context : "");
    // An empty result tells Qt that this translator has no answer, so it asks the others and
    // finally shows the source text. "Open" from an application's own context is therefore left
    // alone.
    if (ctx != QLatin1String("QPlatformTheme") && ctx != QLatin1String("QMessageBox")
        && ctx != QLatin1String("QDialogButtonBox") && ctx != QLatin1String("QGnomeTheme"))
        return {};
    // A missing text gives a null string, with the same effect as a foreign context.
    // Disambiguation and plural count are ignored, so a text has one replacement in all four
    // contexts.
    return m_texts.value(QString::fromUtf8(sourceText));
}

} // namespace qv::core
