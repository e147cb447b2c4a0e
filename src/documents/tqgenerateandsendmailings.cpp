#include "documents/tqgenerateandsendmailings.h"

#include "core/datamodulemain.h"
#include "documents/bulkmailer.h"
#include "documents/windowhelpers.h"
#include "forms/base/formhelpers.h"
#include "mail/mailmerge.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

#include <QRegularExpression>

using qv::documents::localized;

namespace {

constexpr int kRecipientsTimeoutMs = 30000;

// The recipients' statement in the order of its first column. Whatever the user typed runs only
// as one read-only SELECT.
QString orderedRecipientsSql(const QString &recipients)
{
    QString sql = qv::mail::RecipientsSql(recipients).trimmed();
    sql.remove(QRegularExpression(QStringLiteral(";\\s*$")));
    if (!qv::data::isSingleSelect(sql))
        throw qv::data::DatabaseError(localized("Los destinatarios deben ser una tabla o una única consulta SELECT."));
    return QStringLiteral("SELECT * FROM (") + sql + QStringLiteral("\n) destinatarios ORDER BY 1");
}

} // namespace

TQGenerateAndSendMailings::TQGenerateAndSendMailings(const Campaign &campaign, int pacingMs,
                                                     std::function<bool()> stopRequested, QObject *parent)
    : QObject(parent)
    , m_campaign(campaign)
    , m_stopRequested(std::move(stopRequested))
{
    m_html = m_campaign.body.contains(QLatin1String("</"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(pacingMs);
    connect(&m_timer, &QTimer::timeout, this, &TQGenerateAndSendMailings::IsStop);
    try {
        open();
    } catch (const std::exception &e) {
        const QString message = TDataModuleMain::ErrorMessage(e);
        QTimer::singleShot(0, this, [this, message] { endStep(false, message); });
        return;
    }
    m_timer.start();
}

TQGenerateAndSendMailings::~TQGenerateAndSendMailings() = default;

void TQGenerateAndSendMailings::open()
{
    TDataModuleMain &dm = qv::forms::dm();
    m_recipients = std::make_unique<qv::data::Query>(dm.Connection);
    m_recipients->setSQL(orderedRecipientsSql(m_campaign.recipients));
    qv::data::openReadOnly(*m_recipients, {0, kRecipientsTimeoutMs});
    m_total = m_recipients->recordCount();
    if (m_campaign.enviados >= m_total) {
        m_recipients->last();
        m_recipients->next();
    } else {
        m_recipients->setRecNo(m_campaign.enviados + 1);
    }
    BulkMailer::Flags flags;
    flags.highPriority = m_campaign.prioridad == 1;
    flags.readReceipt = m_campaign.confirmarLectura;
    m_mailer = std::make_unique<BulkMailer>(dm, flags);
}

void TQGenerateAndSendMailings::IsStop()
{
    if (!SyncIsStop())
        m_timer.start();
}

bool TQGenerateAndSendMailings::SyncIsStop()
{
    if (m_ended)
        return true;
    try {
        if (m_recipients->eof()) {
            endStep(true);
            return true;
        }
        const bool stop = m_stopRequested && m_stopRequested();
        const int position = m_recipients->recNo();
        const qv::data::Field *email = m_recipients->findField(QStringLiteral("Email"));
        const QString to = email ? email->asString().trimmed() : QString();
        // Counted before it goes: a run cut short in between loses this mail, never repeats it.
        storeProgress(position);
        if (!to.isEmpty()) {
            QString error;
            const QString subject = qv::mail::MergeFields(m_campaign.subject, *m_recipients, false);
            const QString body = qv::mail::MergeFields(m_campaign.body, *m_recipients, m_html);
            if (!m_mailer->send(to, subject, body, m_campaign.attachments, &error)) {
                storeProgress(position - 1);
                endStep(false, localized("No se pudo enviar a %1: %2").arg(to, error));
                return true;
            }
        }
        emit progressed(position, m_total);
        if (stop) {
            endStep(false);
            return true;
        }
        m_recipients->next();
    } catch (const std::exception &e) {
        endStep(false, TDataModuleMain::ErrorMessage(e));
        return true;
    }
    return false;
}

void TQGenerateAndSendMailings::storeProgress(int enviados)
{
    qv::forms::dm().Connection->execSQL(QStringLiteral("UPDATE MAILINGS SET Enviados = :n WHERE ID_MAILINGS = :id"),
                                        {{QStringLiteral("n"), enviados}, {QStringLiteral("id"), m_campaign.id}});
}

void TQGenerateAndSendMailings::endStep(bool complete, const QString &message)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    QString told = message;
    if (complete) {
        try {
            qv::forms::dm().Connection->execSQL(
                QStringLiteral("UPDATE MAILINGS SET Enviados = :n, Finalizado = 1 WHERE ID_MAILINGS = :id"),
                {{QStringLiteral("n"), m_total}, {QStringLiteral("id"), m_campaign.id}});
        } catch (const std::exception &e) {
            complete = false;
            told = TDataModuleMain::ErrorMessage(e);
        }
    }
    m_mailer.reset();
    m_recipients.reset();
    emit ended(complete, told);
    deleteLater();
}
