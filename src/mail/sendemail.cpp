/*
 * Carries one mail from the caller's arguments to the mail program or to the SMTP callback.
 * Attachments are checked first, then the mail program is tried if configured, and a refusal there
 * falls through to SMTP. The SMTP route puts the values into a composer and reads them back from
 * it, whether or not the composer is shown. The result is gathered in one SendOutcome.
 */
#include "mail/sendemail.h"

#include "mail/mailmerge.h"
#include "mail/mapilibrary.h"
#include "mail/tformhtmlmain.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qv::mail {

namespace {

// The mail program's answer; an empty text when it took the message.
QString sendThroughMailProgram(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                               bool bDialog, const MailSettings &settings)
{
    // The library lives for this one message and is unloaded on return.
    MapiLibrary library(settings.programFolder);
    if (!library.loaded())
        return library.error();
    MapiMessage message{sTo, settings.cc, settings.bcc, sSubject, sBody, sFiles,
                        settings.highPriority, settings.readReceipt, bDialog};
    // A missing result counts as 0, so "not called" and "refused" give the caller the same answer.
    return library.sendEmail(message).value_or(0) != 0
               ? QString()
               : qv::i18n::tr("El programa de correo no ha aceptado el mensaje.");
}

} // namespace

SendOutcome SendEmail(QWidget *parent, const QString &sTo, const QString &sSubject, const QString &sBody,
                      const QString &sFiles, bool bDialog, const MailSettings &settings, const SmtpSender &smtp,
                      const QString &caption, qv::data::Connection *connection)
{
    SendOutcome outcome;
    // A mail never goes without an attachment it was meant to carry.
    for (const QString &path : sFiles.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Opening the file proves that it can be read, not merely that it exists. The check comes
        // before both routes, so one bad path stops the mail before anything is handed over.
        QFile file(path.trimmed());
        if (!file.open(QIODevice::ReadOnly)) {
            outcome.error = qv::i18n::tr("No se puede leer el adjunto %1: %2").arg(QDir::toNativeSeparators(path.trimmed()),
                                                                                file.errorString());
            return outcome;
        }
    }
    if (settings.native) {
        const QString refusal = sendThroughMailProgram(sTo, sSubject, sBody, sFiles, bDialog, settings);
        if (refusal.isEmpty()) {
            outcome.sent = true;
            return outcome;
        }
        outcome.notice = refusal + QLatin1Char(' ') + qv::i18n::tr("Se envía por SMTP.");
        qv::ui::Dialogs::warning(parent, caption, outcome.notice);
    }

    TFormHTMLMain composer(parent, connection);
    composer.setWindowTitle(caption);
    composer.EditPara->setText(sTo);
    composer.EditCC->setText(settings.cc);
    composer.EditBCC->setText(settings.bcc);
    composer.EditAsunto->setText(sSubject);
    composer.EditAdjunto->setText(sFiles);
    // The closing-tag mark decides the mode: "<p>Hola</p>" goes to the HTML editor, while "Hola"
    // or a lone "<br>" is treated as plain text.
    if (!sBody.toUpper().contains(QLatin1String("</"))) {
        composer.SetEditorMode(false);
        composer.cxMemoHTML->setPlainText(sBody);
    } else {
        composer.SetHTML(sBody);
    }
    composer.dxBarButtonImportanciaAlta->setChecked(settings.highPriority);
    composer.dxBarButtonConfirmar->setChecked(settings.readReceipt);

    // Without the dialog the caller's body is sent as given. The editor starts when the composer
    // is shown, so there would be nothing to read back from it here.
    QString body = sBody;
    if (bDialog) {
        if (qv::ui::Dialogs::instance().exec(&composer) != QDialog::Accepted) {
            // A cancelled mail leaves error empty, so callers must test cancelled before they
            // report a failure.
            outcome.cancelled = true;
            return outcome;
        }
        try {
            body = composer.Body();
        } catch (const TQWebHtmlEditorError &e) {
            outcome.error = e.message();
            qv::ui::Dialogs::error(parent, caption, outcome.error);
            return outcome;
        }
    }
    // The look-up offers "address (name)", and the user's choice stays in the box in that form, so
    // the names are cut off here, just before sending.
    const QString to = StripDisplayNames(composer.EditPara->text());
    const QString cc = StripDisplayNames(composer.EditCC->text());
    const QString bcc = StripDisplayNames(composer.EditBCC->text());
    outcome.sent = smtp(to, composer.EditAsunto->text(), body, composer.EditAdjunto->text(), cc, bcc, &outcome.error);
    return outcome;
}

} // namespace qv::mail
