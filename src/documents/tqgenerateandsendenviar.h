#pragma once

#include "documents/tformenviar.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class BulkMailer;
class TQDBFormListFacturacion;

// The sending run of TFormEnviar: one document per step, every step on the GUI thread, a pause
// between steps so the window stays responsive. It owns its own copy of the document query, so
// a filter change during the run does not move it, and frees itself when the run ends.
class TQGenerateAndSendEnviar : public QObject
{
    Q_OBJECT
public:
    // Starts at once: the first step comes after the pause.
    TQGenerateAndSendEnviar(TFormEnviar *form, const QString &sSQL, const QVariantMap &params, const QString &sDocID);
    ~TQGenerateAndSendEnviar() override;

    // One step; true when the run has ended (the end step has run).
    bool SyncIsStop();

private:
    void IsStop();
    void processDocument();
    void endStep();
    void keep(TFormEnviar::Outcome::Kind kind, const QString &key, const QString &detail = QString());

    QPointer<TFormEnviar> m_form;
    std::unique_ptr<qv::data::Query> m_query;
    std::unique_ptr<TQDBFormListFacturacion> m_printer;
    std::unique_ptr<BulkMailer> m_mailer;
    QString m_table, m_key, m_template, m_subject, m_body;
    bool m_ended = false;
    QList<TFormEnviar::Outcome> m_outcomes;
    QTimer m_timer;
};
