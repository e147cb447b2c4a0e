// The data module's report, mail and signing entry points: each report request gets a report
// window of its own, freed when the request is done.
#include "core/datamodulemain.h"

#include "core/services/tqemail.h"
#include "mail/sendemail.h"
#include "platform/data/dataset.h"
#include "platform/data/query.h"
#include "platform/text/ansicodepage.h"
#include "platform/ui/dialogs.h"
#include "reports/signinglibraries.h"
#include "reports/tformpreview.h"
#include "taxregister/tqverifactu.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace {

// The main window's governed action carries the group's right to change stored templates; without
// a main window (scripts, tests) nothing restricts it.
bool mayEditTemplates()
{
    // The search ends at the first FormMain window that has the action, and the answer is whether
    // that action is enabled at this moment. A FormMain without the action does not decide
    // anything.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormMain"))
            if (const auto *right = w->findChild<QAction *>(QStringLiteral("ActionDisenarInformes")))
                return right->isEnabled();
    return true;
}

// The lambdas hold dm by reference and the connection and queries are plain pointers into it, so
// the result must not outlive the data module.
qv::reports::PreviewServices previewServices(TDataModuleMain &dm)
{
    qv::reports::PreviewServices services;
    services.connection = dm.Connection;
    services.spareQueries = {dm.QR1, dm.QR2, dm.QR3, dm.QR4, dm.QR5, dm.QR6, dm.QR7, dm.QR8};
    services.programFolder = dm.sProgramFolder;
    services.configValue = [&dm](const QString &field) { return dm.ConfigValue(field); };
    // This is a snapshot taken for the one window, and false while no engine exists. The engine
    // only appears at the configuration row's first opening.
    services.registerActive = dm.qVeriFactu && dm.qVeriFactu->VeriFactuActivado();
    // Without an engine qrAddress stays unset, so the lambda can use qVeriFactu without a null
    // check.
    if (dm.qVeriFactu)
        services.qrAddress = [&dm](const QString &key, const QDateTime &date, double amount) {
            return dm.qVeriFactu->ObtenerQR(key, date, amount, false);
        };
    // The function itself is handed over, not its answer, so the right is looked up whenever the
    // window asks.
    services.mayEditTemplates = mayEditTemplates;
    // Mail from a report goes through the virtual SendEmail, so an installed composer or an
    // override applies to it too.
    services.sendEmail = [&dm](const QString &to, const QString &subject, const QString &body, const QString &files,
                               bool dialog) { return dm.SendEmail(to, subject, body, files, dialog); };
    return services;
}

} // namespace

bool TDataModuleMain::qPreview(const QString &sReportFile, bool bExport, const QString &sFilter,
                               const QString &sExportFile, bool bPreview, const QList<qv::data::DataSet *> &dataSets,
                               bool bPrintDialog)
{
    qv::reports::TFormPreview window;
    // The window gets its configuration, services and main settings before qFRPreview runs. It is
    // a local object, so lastError() has to be read before returning.
    window.Initialize(QueryConfiguracion, sPath, QString());
    window.setServices(previewServices(*this));
    SetMainConfig(&window, false);
    // The export file comes before the filter here, the reverse of this method's own parameters.
    // Both are strings, so the compiler would not notice a swap.
    const auto outcome =
        window.qFRPreview(sReportFile, bExport, sExportFile, sFilter, bPreview, dataSets, bPrintDialog);
    if (outcome == qv::reports::TFormPreview::Outcome::Done)
        return true;
    // A print dialog the user closed needs no message.
    if (outcome != qv::reports::TFormPreview::Outcome::Cancelled)
        qShowMessage(window.lastError());
    // A cancelled print dialog also gives false; the caller cannot tell it from a failure.
    return false;
}

bool TDataModuleMain::SendEmail(const QString &sTo, const QString &sSubject, const QString &sBody,
                                const QString &sAttachment, bool bDialog)
{
    MailRequest mail;
    mail.to = sTo;
    mail.subject = sSubject;
    mail.body = sBody;
    mail.attachments = sAttachment;
    // An unopened configuration row or a missing column yields an invalid value, which turns into
    // an empty address here and into false for the flags below.
    mail.cc = ConfigValue(QStringLiteral("SMTPEmailCC")).toString();
    mail.bcc = ConfigValue(QStringLiteral("SMTPEmailBCC")).toString();
    mail.highPriority = ConfigValue(QStringLiteral("SMTPPrioridadAlta")).toBool();
    mail.readReceipt = ConfigValue(QStringLiteral("SMTPConfirmacion")).toBool();
    mail.dialog = bDialog;
    // An installed composer takes over completely: its result is returned as it is, and the
    // settings and error message below are not used.
    if (m_mailComposer)
        return m_mailComposer(mail);
    qv::mail::MailSettings settings;
    settings.cc = mail.cc;
    settings.bcc = mail.bcc;
    settings.native = ConfigValue(QStringLiteral("SMTPNativo")).toBool();
    settings.highPriority = mail.highPriority;
    settings.readReceipt = mail.readReceipt;
    // The transport is reached through qEmail() inside the lambda, so it is created only if this
    // route is really taken.
    const auto smtp = [this](const QString &to, const QString &subject, const QString &body, const QString &files,
                             const QString &cc, const QString &bcc, QString *error) {
        TQEmail &sender = qEmail();
        const bool sent = sender.SendCKEmail(to, subject, body, files, cc, bcc);
        if (!sent && error)
            *error = sender.lastError();
        return sent;
    };
    const qv::mail::SendOutcome outcome = qv::mail::SendEmail(QApplication::activeWindow(), sTo, sSubject, sBody, sAttachment,
                                                              bDialog, settings, smtp, qLocalize(QStringLiteral("Enviar")),
                                                              Connection);
    // A mail that did not go is never passed over in silence.
    if (!outcome.sent && !outcome.cancelled && !outcome.error.isEmpty())
        qShowMessage(outcome.error);
    // False covers both a failure and a cancellation; only the failure can have shown a message.
    return outcome.sent;
}

bool TDataModuleMain::PDFSignature(const QString &sFileIn, const QString &sFileOut)
{
    qv::reports::TFormPreview window;
    window.Initialize(QueryConfiguracion, sPath, QString());
    window.setServices(previewServices(*this));
    const qv::reports::SignResult result = window.PDFSignature(sFileIn, sFileOut);
    if (!result)
        qShowMessage(result.error);
    return bool(result);
}

bool TDataModuleMain::XMLSignature(const QString &sFileIn, const QString &sFileOut)
{
    // There is no matching call with false: the busy cursor goes off by itself once the event loop
    // is idle.
    qShowAnimate(true);
    // The certificate stored in the configuration row wins; the file path is tried only when that
    // is empty. If the file cannot be opened either, signXml still runs with an empty certificate
    // and its result decides.
    QByteArray certificate = ConfigValue(QStringLiteral("FirmaCertificadoBlob")).toByteArray();
    if (certificate.isEmpty()) {
        QFile file(ConfigValue(QStringLiteral("FirmaCertificado")).toString());
        if (file.open(QIODevice::ReadOnly))
            certificate = file.readAll();
    }
    const qv::reports::SignResult result =
        qv::reports::SigningLibraries(sProgramFolder)
            .signXml(sFileIn, sFileOut, certificate, ConfigValue(QStringLiteral("FirmaCertificadoPassword")).toString());
    if (!result)
        qShowMessage(result.error);
    return bool(result);
}

bool TDataModuleMain::qSaveFile(const QString &sFileName, const QString &sText)
{
    QString text = sText;
    // CR LF has to be replaced before the lone CR. The other way round, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final line end leaves one empty piece after the split, which would be written as an extra
    // line. Thus "a" and "a\n" both give "a\r\n", while "a\n\n" keeps its one blank line. Empty
    // text gives an empty file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString &line : lines)
        out += line + QStringLiteral("\r\n");
    const auto bytes = qv::text::toAnsi(out);
    QSaveFile file(sFileName);
    // The conversion is checked before the file is opened, so text with characters outside the
    // code page leaves an existing file as it was.
    if (!bytes) {
        qShowMessage(qLocalize(QStringLiteral("El texto tiene caracteres que no se pueden guardar en %1.")).arg(sFileName));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), which is
    // reached only after a complete write. On a failure the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        // Both values go into one arg() call, so a "%2" within the file name is not taken for a
        // place marker.
        qShowMessage(qLocalize(QStringLiteral("No se puede guardar el archivo %1: %2")).arg(sFileName, file.errorString()));
        return false;
    }
    return true;
}
