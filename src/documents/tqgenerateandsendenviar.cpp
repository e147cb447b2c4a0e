/*
 * Exports each document of a query to PDF and mails it to the address in its Email column, one
 * document per timer tick. IsStop runs one step through SyncIsStop and restarts the single-shot
 * timer only if the run goes on, so the pause counts from the end of a step. Results are gathered
 * by keep and reach the dialog together. Each way a run finishes by itself leads through endStep,
 * which frees the query, printer and mailer, reports to the dialog and schedules the object's
 * deletion.
 */
#include "documents/tqgenerateandsendenviar.h"

#include "core/datamodulemain.h"
#include "documents/bulkmailer.h"
#include "documents/tformimprimir.h"
#include "documents/tqdbformlistfacturacion.h"
#include "documents/windowhelpers.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "platform/data/field.h"
#include "platform/data/query.h"

#include <QDir>


TQGenerateAndSendEnviar::TQGenerateAndSendEnviar(TFormEnviar *form, const QString &sSQL, const QVariantMap &params,
                                                 const QString &sDocID)
    : QObject(form)
    , m_form(form)
{
    TDataModuleMain &dm = qv::forms::dm();
    const bool quotes = sDocID == QLatin1String("PV");
    // Copied, so that later changes to the dialog's fields do not affect a run under way.
    m_table = form->sTabla;
    m_key = form->sClave;
    m_template = form->sInforme;
    m_subject = dm.ConfigValue(quotes ? QStringLiteral("EmailAsuntoPresupuesto") : QStringLiteral("EmailAsuntoFactura")).toString();
    m_body = dm.ConfigValue(quotes ? QStringLiteral("EmailCuerpoPresupuesto") : QStringLiteral("EmailCuerpoFactura")).toString();
    m_timer.setSingleShot(true);
    m_timer.setInterval(form->nPacingMs);
    connect(&m_timer, &QTimer::timeout, this, &TQGenerateAndSendEnviar::IsStop);
    try {
        m_query = std::make_unique<qv::data::Query>(dm.Connection);
        m_query->setSQL(sSQL);
        qv::documents::bindParams(*m_query, params);
        m_query->open();
        m_query->first();
        m_printer = std::make_unique<TQDBFormListFacturacion>();
        m_printer->bSinVistaPrevia = true;
        m_mailer = std::make_unique<BulkMailer>(dm);
    } catch (const std::exception &e) {
        keep(TFormEnviar::Outcome::Failed, QString(), TDataModuleMain::ErrorMessage(e));
        // Deferred to the event loop, so runEnded does not reach the dialog while its call to this
        // constructor is still in progress.
        QTimer::singleShot(0, this, &TQGenerateAndSendEnviar::endStep);
        return;
    }
    m_timer.start();
}

TQGenerateAndSendEnviar::~TQGenerateAndSendEnviar() = default;

void TQGenerateAndSendEnviar::IsStop()
{
    if (!SyncIsStop())
        m_timer.start();
}

bool TQGenerateAndSendEnviar::SyncIsStop()
{
    // Once ended, the query is gone although the object lives until its deferred deletion.
    if (m_ended)
        return true;
    if (!m_form) {
        endStep();
        return true;
    }
    // Whatever a step throws ends the run; the dialog is unlocked all the same.
    try {
        // The end is noticed at the start of a step, so three documents take four steps.
        if (m_query->eof()) {
            endStep();
            return true;
        }
        // Read before the document is processed: a stop raised between documents 2 and 3 still
        // lets 3 go out. The query is then moved past its last row, and the next step ends the
        // run.
        const bool stop = m_form->bStop;
        // Record numbers start at 1 and rows at 0.
        m_form->focusRow(m_query->recNo() - 1);
        processDocument();
        if (stop) {
            m_query->last();
            m_query->next();
        } else {
            m_query->next();
        }
    } catch (const std::exception &e) {
        // The key is read before endStep frees the query, and only while it stands on a row;
        // otherwise the failure is kept without a key.
        const qv::data::Field *key = m_query && !m_query->eof() ? m_query->findField(m_key) : nullptr;
        keep(TFormEnviar::Outcome::Failed, key ? key->asString() : QString(), TDataModuleMain::ErrorMessage(e));
        endStep();
        return true;
    }
    return false;
}

void TQGenerateAndSendEnviar::processDocument()
{
    TDataModuleMain &dm = qv::forms::dm();
    using Kind = TFormEnviar::Outcome::Kind;
    const QString key = m_query->value(m_key).toString();
    const QString to = m_query->value(QStringLiteral("Email")).toString().trimmed();
    const QString file = QDir(dm.sPath).filePath(TFormImprimir::fileNameOf(key) + QStringLiteral(".pdf"));
    const qv::data::Field *corrective = m_query->findField(QStringLiteral("Rectificativa"));
    // The column may be absent from the query. Where it is present and true, this report replaces
    // the dialog's template for that document only.
    const QString report = corrective && m_query->value(QStringLiteral("Rectificativa")).toBool() ? QStringLiteral("3.fr3") : m_template;
    const TQDBFormListFacturacion::DocumentPdf document =
        m_printer->ExportarDocumentoPDF(report, m_table, m_table + QStringLiteral("_DATOS"), m_key, key, QString(), file);
    switch (document.result) {
    case TQDBFormListFacturacion::DocumentPdf::Ready:
        break;
    case TQDBFormListFacturacion::DocumentPdf::SigningFailed:
        keep(Kind::SigningFailed, key, document.detail);
        return;
    case TQDBFormListFacturacion::DocumentPdf::NotReplaced:
    case TQDBFormListFacturacion::DocumentPdf::PrintFailed:
        keep(Kind::PrintFailed, key, document.detail);
        return;
    }
    // Checked after the export, so a document without an address still gets its PDF, and a
    // printing or signing failure is reported ahead of the lacking address.
    if (to.isEmpty()) {
        keep(Kind::NoAddress, key);
        return;
    }
    // If FillVars yields no value, the text goes out as configured, not empty.
    const QString subject = dm.FillVars(*m_query, m_subject).value_or(m_subject);
    const QString body = dm.FillVars(*m_query, m_body).value_or(m_body);
    QString error;
    // A refused mail is only recorded and the run moves on; an exception is what ends it early.
    if (m_mailer->send(to, subject, body, file, &error))
        keep(Kind::Sent, key, to);
    else
        keep(Kind::MailRefused, key, error);
}

void TQGenerateAndSendEnviar::keep(TFormEnviar::Outcome::Kind kind, const QString &key, const QString &detail)
{
    m_outcomes.append({key, kind, detail});
}

void TQGenerateAndSendEnviar::endStep()
{
    if (m_ended)
        return;
    // Set before the dialog is told, so a call coming back from runEnded returns at once.
    m_ended = true;
    m_timer.stop();
    m_printer.reset();
    m_mailer.reset();
    m_query.reset();
    if (m_form)
        m_form->runEnded(m_outcomes);
    // Not a direct delete: this usually runs inside the timeout signal of m_timer, which is a
    // member of this object.
    deleteLater();
}
