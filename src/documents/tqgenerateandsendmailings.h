#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class BulkMailer;
class MailingLease;
namespace qv::data {
class Query;
}

// The sending run of a newsletter: one merged mail per recipient, one recipient per step on the
// GUI thread, a pause between steps to spare the mail server. The recipients are taken in the
// order of their first column (the key of a table), so a resumed run starts right after the
// last one processed.
//
// The run holds the newsletter for itself (MailingLease): a second start, here or on another
// installation, is refused. Each recipient's outcome is kept in MAILINGS_ENVIOS: "Enviando"
// before the mail goes, together with the counter, then "Enviado", "Rechazado" (the server
// refused the address for good: the run goes on) or "Error" (the counter goes back and the
// run ends, so the next run tries again). A recipient left "Enviando" by a run that died may or
// may not have got the mail: the next run asks before mailing it again. Frees itself when done.
class TQGenerateAndSendMailings : public QObject
{
    Q_OBJECT
public:
    struct Campaign
    {
        QString id;            // ID_MAILINGS
        QString recipients;    // a table, a table with a condition, or a SELECT
        QString subject;       // "[column]" tags merged per recipient
        QString body;          // HTML, or plain text when it holds no "</"
        QString attachments;   // paths separated by ";"
        int prioridad = 0;     // 1 high, -1 low, otherwise normal
        bool confirmarLectura = false;
        int enviados = 0;      // start after this many recipients; 0 starts afresh
        int storedEnviados = 0;   // the counter as the caller last saw it stored
    };

    // Whether to mail again the recipients ("address (key)") a run cut short may have mailed.
    using AskResend = std::function<bool(const QStringList &uncertain)>;

    // Starts at once: the first step comes after `pacingMs`. `stopRequested` is asked at each step.
    TQGenerateAndSendMailings(const Campaign &campaign, int pacingMs, std::function<bool()> stopRequested,
                              AskResend askResend = {}, QObject *parent = nullptr);
    ~TQGenerateAndSendMailings() override;

    // One step; true when the run has ended.
    bool SyncIsStop();

signals:
    // Whenever the counter is stored: how many are processed and how many there are.
    void progressed(int enviados, int total);
    // The run is over: complete when every recipient was processed. `message` tells why not or,
    // for a complete run, which addresses the server refused.
    void ended(bool complete, const QString &message);

private:
    struct Pending
    {
        QString key;
        QString email;
    };

    enum class Outcome { Sent, Refused, Failed };

    void IsStop();
    void open();
    void settleUncertain();
    bool resendOne();
    bool sendCurrent(const QString &key, const QString &to, QString *error);
    Outcome mailCurrent(const QString &to, QString *error);
    QList<Pending> recorded(const QString &estado);
    void storeProgress(int enviados);
    void record(const QString &key, const QString &email, const QString &estado, const QString &error = QString());
    QString refusedSummary();
    void endStep(bool complete, const QString &message = QString());

    Campaign m_campaign;
    std::function<bool()> m_stopRequested;
    AskResend m_askResend;
    std::unique_ptr<qv::data::Query> m_recipients;
    std::unique_ptr<BulkMailer> m_mailer;
    std::unique_ptr<MailingLease> m_lease;
    QList<Pending> m_resend;
    QStringList m_unsent;
    int m_total = 0;
    bool m_html = true;
    bool m_ended = false;
    QTimer m_timer;
};
