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

QString appointmentMailBody(const QString &configuredBody, const QString &message)
{
    static const QString marker = QStringLiteral("<!--BODY--!>");
    if (!configuredBody.contains(marker, Qt::CaseInsensitive))
        return message + configuredBody;
    QString body = configuredBody;
    return body.replace(marker, message, Qt::CaseInsensitive);
}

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
