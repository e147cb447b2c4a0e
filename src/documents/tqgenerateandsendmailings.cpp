#include "documents/tqgenerateandsendmailings.h"

#include "core/datamodulemain.h"
#include "documents/bulkmailer.h"
#include "documents/mailinglease.h"
#include "documents/windowhelpers.h"
#include "forms/base/formhelpers.h"
#include "mail/mailmerge.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/data/transaction.h"

#include <QLocale>
#include <QRegularExpression>

using qv::documents::localized;

namespace {

constexpr int kRecipientsTimeoutMs = 30000;
constexpr int kKeyWidth = 100;     // MAILINGS_ENVIOS.Clave
constexpr int kErrorWidth = 255;   // MAILINGS_ENVIOS.Error

// A recipient's outcome in MAILINGS_ENVIOS.
const QString kSending = QStringLiteral("Enviando");
const QString kSent = QStringLiteral("Enviado");
const QString kRefused = QStringLiteral("Rechazado");
const QString kFailed = QStringLiteral("Error");
// Left "Enviando" by a run cut short, and the user chose not to mail it again.
const QString kUnconfirmed = QStringLiteral("Sin confirmar");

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

// How a recipient is named to the user.
QString named(const QString &email, const QString &key)
{
    return key.isEmpty() ? email : QStringLiteral("%1 (%2)").arg(email, key);
}

} // namespace

TQGenerateAndSendMailings::TQGenerateAndSendMailings(const Campaign &campaign, int pacingMs,
                                                     std::function<bool()> stopRequested, AskResend askResend,
                                                     QObject *parent)
    : QObject(parent)
    , m_campaign(campaign)
    , m_stopRequested(std::move(stopRequested))
    , m_askResend(std::move(askResend))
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
    qv::data::Connection &db = *dm.Connection;
    m_lease = std::make_unique<MailingLease>(db, m_campaign.id);
    if (!m_lease->take()) {
        const QDateTime until = m_lease->heldUntil();
        if (!until.isValid())
            throw qv::data::DatabaseError(localized("No se pudo reservar el envío de noticias %1; guárdelo y vuelva a intentarlo.")
                                              .arg(m_campaign.id));
        throw qv::data::DatabaseError(
            localized("Este envío de noticias ya se está enviando desde esta u otra ventana o puesto. Si aquel envío "
                      "se interrumpió, podrá continuarlo a partir de las %1.")
                .arg(QLocale().toString(until, QLocale::ShortFormat)));
    }
    // Another run may have moved on since this window read the newsletter: starting from the
    // old counter would mail its recipients again.
    const int stored = db.selectValue(QStringLiteral("SELECT Enviados FROM MAILINGS WHERE ID_MAILINGS = :id"),
                                      {{QStringLiteral("id"), m_campaign.id}})
                           .toInt();
    if (stored != m_campaign.storedEnviados)
        throw qv::data::DatabaseError(
            localized("Otro envío ha procesado este envío de noticias hasta el destinatario %1 mientras esta ventana "
                      "estaba abierta. Cierre la ventana y vuelva a abrirla para continuar desde ahí.")
                .arg(stored));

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
    if (m_campaign.enviados == 0) {
        // From the first recipient: every one is mailed, the outcomes of earlier runs no longer tell anything.
        db.execSQL(QStringLiteral("DELETE FROM MAILINGS_ENVIOS WHERE ID_MAILINGS = :id"), {{QStringLiteral("id"), m_campaign.id}});
    } else {
        settleUncertain();
    }
    BulkMailer::Flags flags;
    flags.highPriority = m_campaign.prioridad == 1;
    flags.readReceipt = m_campaign.confirmarLectura;
    m_mailer = std::make_unique<BulkMailer>(dm, flags);
}

// The recipients an earlier run was mailing when it died: the server may or may not have taken
// their mail. Never skipped silently, never mailed again unasked.
void TQGenerateAndSendMailings::settleUncertain()
{
    const QList<Pending> uncertain = recorded(kSending);
    QStringList shown;
    for (const Pending &p : uncertain)
        shown << named(p.email, p.key);
    if (uncertain.isEmpty() || !m_askResend)
        return;
    if (m_askResend(shown)) {
        m_resend = uncertain;
        return;
    }
    for (const Pending &p : uncertain)
        record(p.key, p.email, kUnconfirmed);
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
        if (!m_lease->renew()) {
            endStep(false, localized("Este envío de noticias lo ha tomado otro envío; este se detiene aquí."));
            return true;
        }
        if (!m_resend.isEmpty()) {
            const bool stop = m_stopRequested && m_stopRequested();
            if (!resendOne() || stop) {
                endStep(false);
                return true;
            }
            return false;
        }
        if (m_recipients->eof()) {
            endStep(true);
            return true;
        }
        const bool stop = m_stopRequested && m_stopRequested();
        const int position = m_recipients->recNo();
        const qv::data::Field *email = m_recipients->findField(QStringLiteral("Email"));
        const QString to = email ? email->asString().trimmed() : QString();
        const QString key = m_recipients->fieldCount() ? m_recipients->field(0)->value().toString().left(kKeyWidth) : QString();
        if (to.isEmpty()) {
            storeProgress(position);
        } else {
            {
                // Counted and marked before it goes: a run cut short in between leaves this
                // recipient "Enviando", for the next run to ask about.
                qv::data::Transaction transaction(*qv::forms::dm().Connection);
                record(key, to, kSending);
                storeProgress(position);
                transaction.commit();
            }
            QString error;
            if (!sendCurrent(key, to, &error)) {
                storeProgress(position - 1);
                endStep(false, localized("No se pudo enviar a %1: %2").arg(to, error));
                return true;
            }
        }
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

// Sends the recipients' current record and records the outcome. False when the mail did not go
// for a reason other than the address being refused for good (the run cannot go on).
bool TQGenerateAndSendMailings::sendCurrent(const QString &key, const QString &to, QString *error)
{
    switch (mailCurrent(to, error)) {
    case Outcome::Sent:
        record(key, to, kSent);
        return true;
    case Outcome::Refused:
        record(key, to, kRefused, *error);
        return true;
    case Outcome::Failed:
        break;
    }
    record(key, to, kFailed, *error);
    return false;
}

// The recipients' current record, merged and handed to the transport.
TQGenerateAndSendMailings::Outcome TQGenerateAndSendMailings::mailCurrent(const QString &to, QString *error)
{
    const QString subject = qv::mail::MergeFields(m_campaign.subject, *m_recipients, false);
    const QString body = qv::mail::MergeFields(m_campaign.body, *m_recipients, m_html);
    bool refused = false;
    if (m_mailer->send(to, subject, body, m_campaign.attachments, error, &refused))
        return Outcome::Sent;
    return refused ? Outcome::Refused : Outcome::Failed;
}

// The recipients of this newsletter recorded with that outcome, in key order.
QList<TQGenerateAndSendMailings::Pending> TQGenerateAndSendMailings::recorded(const QString &estado)
{
    qv::data::Query rows(qv::forms::dm().Connection);
    rows.setSQL(QStringLiteral("SELECT Clave, Email FROM MAILINGS_ENVIOS WHERE ID_MAILINGS = :id AND Estado = :estado "
                               "ORDER BY Clave, Email"));
    rows.setParam(QStringLiteral("id"), m_campaign.id);
    rows.setParam(QStringLiteral("estado"), estado);
    rows.open();
    QList<Pending> found;
    for (rows.first(); !rows.eof(); rows.next())
        found << Pending{rows.value(QStringLiteral("Clave")).toString(), rows.value(QStringLiteral("Email")).toString()};
    rows.close();
    return found;
}

// One recipient left uncertain by an earlier run, mailed again as the user asked. False when
// the run must end; the recipient then stays uncertain.
bool TQGenerateAndSendMailings::resendOne()
{
    const Pending p = m_resend.takeFirst();
    const bool pastEnd = m_recipients->eof();
    const int at = m_recipients->recNo();
    bool found = false;
    for (m_recipients->first(); !m_recipients->eof(); m_recipients->next()) {
        const qv::data::Field *email = m_recipients->findField(QStringLiteral("Email"));
        if (m_recipients->fieldCount() && m_recipients->field(0)->value().toString().left(kKeyWidth) == p.key && email
            && email->asString().trimmed() == p.email) {
            found = true;
            break;
        }
    }
    bool goOn = true;
    if (!found) {
        record(p.key, p.email, kFailed, localized("Ya no figura entre los destinatarios."));
        m_unsent << named(p.email, p.key);
    } else {
        QString error;
        const Outcome outcome = mailCurrent(p.email, &error);
        if (outcome == Outcome::Sent) {
            record(p.key, p.email, kSent);
        } else if (outcome == Outcome::Refused) {
            record(p.key, p.email, kRefused, error);
        } else {
            record(p.key, p.email, kSending, error);
            m_resend.clear();
            endStep(false, localized("No se pudo enviar a %1: %2").arg(p.email, error));
            goOn = false;
        }
    }
    if (goOn) {
        if (pastEnd) {
            m_recipients->last();
            m_recipients->next();
        } else {
            m_recipients->setRecNo(at);
        }
    }
    return goOn;
}

void TQGenerateAndSendMailings::storeProgress(int enviados)
{
    qv::forms::dm().Connection->execSQL(QStringLiteral("UPDATE MAILINGS SET Enviados = :n WHERE ID_MAILINGS = :id"),
                                        {{QStringLiteral("n"), enviados}, {QStringLiteral("id"), m_campaign.id}});
    emit progressed(enviados, m_total);
}

void TQGenerateAndSendMailings::record(const QString &key, const QString &email, const QString &estado, const QString &error)
{
    qv::data::Connection &db = *qv::forms::dm().Connection;
    const QVariantMap values{{QStringLiteral("id"), m_campaign.id},
                             {QStringLiteral("clave"), key},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("estado"), estado},
                             {QStringLiteral("error"), error.isEmpty() ? QVariant() : QVariant(error.left(kErrorWidth))},
                             {QStringLiteral("fecha"), db.serverNow()}};
    if (db.execSQL(QStringLiteral("UPDATE MAILINGS_ENVIOS SET Estado = :estado, Error = :error, Fecha = :fecha "
                                  "WHERE ID_MAILINGS = :id AND Clave = :clave AND Email = :email"),
                   values)
        == 0)
        db.execSQL(QStringLiteral("INSERT INTO MAILINGS_ENVIOS (ID_MAILINGS, Clave, Email, Estado, Error, Fecha) "
                                  "VALUES (:id, :clave, :email, :estado, :error, :fecha)"),
                   values);
}

// The addresses that did not get the newsletter although the run got through: refused by the
// server for good, or no longer among the recipients when they were to be mailed again.
QString TQGenerateAndSendMailings::refusedSummary()
{
    QStringList refused;
    for (const Pending &p : recorded(kRefused))
        refused << named(p.email, p.key);
    QStringList parts;
    if (!refused.isEmpty())
        parts << localized("El servidor de correo rechazó estas direcciones, que no lo han recibido") + QStringLiteral(":\n")
                     + refused.join(QLatin1Char('\n'));
    if (!m_unsent.isEmpty())
        parts << localized("Estos destinatarios ya no figuran en la lista y no se les ha vuelto a enviar") + QStringLiteral(":\n")
                     + m_unsent.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}

void TQGenerateAndSendMailings::endStep(bool complete, const QString &message)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer.stop();
    QString told = message;
    try {
        if (complete) {
            qv::forms::dm().Connection->execSQL(
                QStringLiteral("UPDATE MAILINGS SET Enviados = :n, Finalizado = 1 WHERE ID_MAILINGS = :id"),
                {{QStringLiteral("n"), m_total}, {QStringLiteral("id"), m_campaign.id}});
            told = refusedSummary();
        }
    } catch (const std::exception &e) {
        complete = false;
        told = TDataModuleMain::ErrorMessage(e);
    }
    m_mailer.reset();
    m_recipients.reset();
    m_lease.reset();   // frees the newsletter for the next run
    emit ended(complete, told);
    deleteLater();
}
