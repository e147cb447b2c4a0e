#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class BulkMailer;
namespace qv::data {
class Query;
}

// The sending run of a newsletter: one merged mail per recipient, one recipient per step on the
// GUI thread, a pause between steps to spare the mail server. The recipients are taken in the
// order of their first column (the key of a table), so a resumed run starts right after the
// last one processed. The counter is written to the newsletter before each mail goes out, so a
// run cut short never mails anybody twice; a mail the server does not take is not counted and
// ends the run, so the next run tries that recipient again. Frees itself when the run ends.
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
        int enviados = 0;      // recipients already processed
    };

    // Starts at once: the first step comes after `pacingMs`. `stopRequested` is asked at each step.
    TQGenerateAndSendMailings(const Campaign &campaign, int pacingMs, std::function<bool()> stopRequested,
                              QObject *parent = nullptr);
    ~TQGenerateAndSendMailings() override;

    // One step; true when the run has ended.
    bool SyncIsStop();

signals:
    // After each recipient: how many are processed and how many there are.
    void progressed(int enviados, int total);
    // The run is over: complete when every recipient was processed; `message` tells why not.
    void ended(bool complete, const QString &message);

private:
    void IsStop();
    void open();
    void storeProgress(int enviados);
    void endStep(bool complete, const QString &message = QString());

    Campaign m_campaign;
    std::function<bool()> m_stopRequested;
    std::unique_ptr<qv::data::Query> m_recipients;
    std::unique_ptr<BulkMailer> m_mailer;
    int m_total = 0;
    bool m_html = true;
    bool m_ended = false;
    QTimer m_timer;
};
