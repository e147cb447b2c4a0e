/*
 * Small stateless rules of the agenda: matching search texts, naming states and labels, composing
 * a mail body and resolving a party code. Results depend on the arguments alone, without database
 * or window. The names come back in Spanish and are left for the caller to translate. The grid's
 * search builds on the general one and adds a date reading of the same text.
 */
#include "tools/agenda/agendarules.h"

#include "platform/data/dialect.h"
#include "platform/scheduler/schedulerevent.h"

namespace qv::agenda {

bool searchMatches(const QString &text, const qv::scheduler::SchedulerEvent &event)
{
    if (text.isEmpty())
        return true;
    using qv::data::Dialect;
    return Dialect::foldText(event.caption + event.message + event.location).contains(Dialect::foldText(text));
}

namespace {

// A day typed in the locale's short format, with the year in two or four digits ("10/2/27" is
// 2027, not 1927).
QDate typedDay(const QString &text, const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1String("yyyy")))
        return locale.toDate(text, format);
    // The four-digit year is tried first, so "10/2/2027" is read in full; "10/2/27" does not fit
    // "yyyy" and falls through to the two-digit format.
    const QDate full = locale.toDate(text, QString(format).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    if (full.isValid())
        return full;
    const QDate shortYear = locale.toDate(text, format);
    // Qt puts two-digit years in the 1900s; those before 1970 move up a century, so 69 becomes
    // 2069 while 85 stays 1985.
    return shortYear.isValid() && shortYear.year() < 1970 ? shortYear.addYears(100) : shortYear;
}

}

bool taskGridMatches(const QString &text, const qv::scheduler::SchedulerEvent &event, const QLocale &locale)
{
    if (searchMatches(text, event))
        return true;
    // Only the two end days count: an appointment from 3 to 5 March is found by the 3rd or the
    // 5th, not by the 4th.
    const QDate day = typedDay(text.trimmed(), locale);
    return day.isValid() && (event.start.date() == day || event.finish.date() == day);
}

QString showTimeAsName(int state)
{
    static const char *const names[] = {"Libre", "Provisional", "Ocupado", "Fuera de la oficina"};
    return state >= 0 && state < 4 ? QString::fromUtf8(names[state]) : QString();
}

QString labelName(int label)
{
    static const char *const names[labelCount] = {"Importante", "Negocios", "Personal", "Vacaciones",
                                                  "Asistencia obligatoria", "Viaje necesario",
                                                  "Necesita preparación", "Cumpleaños", "Aniversario",
                                                  "Llamada telefónica"};
    return label >= 0 && label < labelCount ? QString::fromUtf8(names[label]) : QStringLiteral("Ninguna");
}

QString appointmentMailBody(const QString &configuredBody, const QString &message)
{
    static const QString marker = QStringLiteral("<!--BODY--!>");
    if (!configuredBody.contains(marker, Qt::CaseInsensitive))
        return message + configuredBody;
    // QString::replace edits in place, so it works on a copy of the configured body.
    QString body = configuredBody;
    return body.replace(marker, message, Qt::CaseInsensitive);
}

// The first letter, upper case only, picks the table and the rest is the key, kept as text with
// its leading zeros: "P0012" gives PROVEEDORES, ID_PROVEEDORES and "0012". An empty or unknown
// value leaves all three fields empty.
PartyRef partyOf(const QString &campo)
{
    const QString key = campo.mid(1);
    if (campo.startsWith(QLatin1Char('C')))
        return {QStringLiteral("CLIENTES"), QStringLiteral("ID_CLIENTES"), key};
    if (campo.startsWith(QLatin1Char('P')))
        return {QStringLiteral("PROVEEDORES"), QStringLiteral("ID_PROVEEDORES"), key};
    if (campo.startsWith(QLatin1Char('A')))
        return {QStringLiteral("COMERCIALES"), QStringLiteral("ID_COMERCIALES"), key};
    return {};
}

}
