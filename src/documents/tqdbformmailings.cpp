/*
 * Edits one newsletter record in an embedded mail composer and, in send mode, runs its mailing.
 * FormShow copies the record into the composer's controls, and closing with mrOk copies them back
 * through writeRecord. In between, the controls are the working copy: startRun builds the Campaign
 * from them, apart from the key, and the worker answers through its progressed and ended signals.
 * The counter in EditNumero ties the parts together: it positions the preview, tells the worker
 * how many recipients to skip and is saved on closing. bSend has to be set before the form is
 * shown, because FormShow applies send mode.
 */
#include "documents/tqdbformmailings.h"

#include "core/datamodulemain.h"
#include "documents/tqgenerateandsendmailings.h"
#include "documents/windowhelpers.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QBoxLayout>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using qv::documents::localized;

TQDBFormMailings::TQDBFormMailings(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("QDBFormMailings"));
    qv::forms::addMasterSource(*this);
    dxLayoutControl->hide();
    PanelContainer = new QWidget(this);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    auto *panel = new QVBoxLayout(PanelContainer);
    panel->setContentsMargins(0, 0, 0, 0);
    // The cast relies on the form's top layout being a box layout; stretch 1 gives the composer
    // the space left by the hidden layout control.
    static_cast<QBoxLayout *>(layout())->addWidget(PanelContainer, 1);
    Composer = new TFormHTMLMain(nullptr, qv::forms::dm().Connection);
    qv::forms::dm().SetMainConfig(Composer, false);
    Composer->EmbedIn(PanelContainer);
    Composer->SetMassiveMode();
    qv::forms::addCloseButtons(*this);
    // Looked up by object name, so this has to follow addCloseButtons. The rest of the class uses
    // both pointers without a check.
    ButtonAceptar = findChild<QPushButton *>(QStringLiteral("ButtonAceptar"));
    ButtonCancelar = findChild<QPushButton *>(QStringLiteral("ButtonCancelar"));
    TimerSend = new QTimer(this);
    TimerSend->setObjectName(QStringLiteral("TimerSend"));
    TimerSend->setInterval(100);
    connect(TimerSend, &QTimer::timeout, this, &TQDBFormMailings::TimerSendTimer);
    connect(Composer, &TFormHTMLMain::testEmailRequested, this, &TQDBFormMailings::SendTestEmail);
    resize(1000, 700);
}

void TQDBFormMailings::SendTestEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles)
{
    TDataModuleMain &dm = qv::forms::dm();
    // The test goes to the sender's own address: the test box, which starts with it, or the
    // mail account's address when the box was emptied.
    QString to = sTo.trimmed();
    if (to.isEmpty())
        to = dm.ConfigValue(QStringLiteral("SMTPEmail")).toString().trimmed();
    if (to.isEmpty()) {
        dm.qShowMessage(localized("No hay dirección a la que enviar el email de prueba."));
        return;
    }
    // SendEmail tells the user itself why a mail did not go.
    if (dm.SendEmail(to, sSubject, sBody, sFiles, false))
        dm.qShowMessage(localized("Email de prueba enviado a %1").arg(to));
}

TQDBFormMailings::~TQDBFormMailings() = default;

void TQDBFormMailings::FormShow()
{
    TQDBForm::FormShow();
    // The buttons act by mode: in send mode "Enviar" starts the run and "Cancelar" stops it.
    for (QPushButton *b : {ButtonAceptar, ButtonCancelar})
        disconnect(b, &QAbstractButton::clicked, this, nullptr);
    // The disconnect above drops every clicked connection from the two buttons to this form,
    // including those of an earlier FormShow. Without it one click could be handled twice.
    connect(ButtonAceptar, &QAbstractButton::clicked, this, &TQDBFormMailings::ButtonAceptarClick);
    connect(ButtonCancelar, &QAbstractButton::clicked, this, &TQDBFormMailings::ButtonCancelarClick);
    m_complete = false;
    bEnd = false;
    // Goes before the steps below because they read what it loads: applySendMode takes its
    // starting position from EditNumero.
    fillComposer();
    ButtonAceptar->setText(localized("Aceptar"));
    ButtonAceptar->setEnabled(true);
    Composer->cxBarEditItemEmailTest->setEnabled(true);
    if (QAction *test = Composer->findChild<QAction *>(QStringLiteral("ActionEnviarPrueba")))
        test->setEnabled(true);
    Composer->dxRibbon1->tabs()->setTabVisible(Composer->dxRibbonEditor, !Composer->bPlainText);
    // Last on purpose: send mode overrides the button text, the test controls and the tab
    // visibility just set.
    if (bSend)
        applySendMode();
}

// Loads the record into the composer, after first changing the record itself where a default or a
// reset is due. The order matters, since the controls are filled from the values as changed.
void TQDBFormMailings::fillComposer()
{
    qv::data::DataSet *ds = dataSourceMaster()->dataSet();
    if (!ds || !ds->isActive())
        return;
    const auto text = [ds](const char *field) { return ds->value(QString::fromLatin1(field)).toString(); };
    // The placeholder contains "</", so the test further down opens an empty message in the HTML
    // editor; left empty, it would open as plain text. Tag 3 is exempt, and FormCloseQuery never
    // writes such a record back either.
    if (Tag() != 3 && text("Mensaje").isEmpty())
        ds->setValue(QStringLiteral("Mensaje"), QStringLiteral("<p></p>"));
    // Progress starts over here: a record arriving with Enviados 250 and Finalizado 1 becomes 0
    // and 0, so its first run begins at the first recipient.
    if (Tag() == 1) {
        ds->setValue(QStringLiteral("Fecha"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        ds->setValue(QStringLiteral("Enviados"), 0);
        ds->setValue(QStringLiteral("Finalizado"), 0);
        // A copy is not being sent by the run that may hold the original.
        for (const QString &lease : {QStringLiteral("EnvioToken"), QStringLiteral("EnvioHasta")})
            if (ds->findField(lease))
                ds->setValue(lease, QVariant());
    }
    // Kept apart from EditNumero, which may be set to another position. The worker compares this
    // value with the table before it sends: if 40 was read here and another run has since stored
    // 55, it refuses to start, whatever position was chosen.
    m_storedEnviados = ds->value(QStringLiteral("Enviados")).toInt();
    Composer->cxBarEditItemEmailTest->setText(qv::forms::dm().ConfigValue(QStringLiteral("Email")).toString());
    Composer->EditNombre->setText(text("Nombre"));
    Composer->EditFecha->setDate(ds->value(QStringLiteral("Fecha")).toDate());
    Composer->EditNumero->setValue(ds->value(QStringLiteral("Enviados")).toInt());
    Composer->dxBarEditPos->setValue(ds->value(QStringLiteral("Enviados")).toInt());
    Composer->EditAsunto->setText(text("Asunto"));
    Composer->EditAdjunto->setText(text("Adjuntos"));
    Composer->dxBarButtonConfirmar->setChecked(ds->value(QStringLiteral("ConfirmarLectura")).toInt() == 1);
    // 1 is high and -1 is low; with other values neither button is checked.
    const int prioridad = ds->value(QStringLiteral("Prioridad")).toInt();
    Composer->dxBarButtonImportanciaAlta->setChecked(prioridad == 1);
    Composer->dxBarButtonImportanciaBaja->setChecked(prioridad == -1);
    const QString mensaje = text("Mensaje");
    // A closing tag anywhere makes the message HTML: "<p>Hola</p>" opens in the HTML editor,
    // "Hola" in the plain one. The worker puts the same test to the body when it merges fields.
    if (mensaje.contains(QLatin1String("</"))) {
        Composer->SetEditorMode(true);
        Composer->SetHTML(mensaje);
    } else {
        Composer->SetEditorMode(false);
        Composer->cxMemoHTML->setPlainText(mensaje);
    }
    // Campaign mode hides the source tab, which is the plain-text message's own "Inicio".
    Composer->dxRibbon1->tabs()->setTabVisible(Composer->dxRibbon1TabHTML, Composer->bPlainText);
    if (Composer->bPlainText)
        Composer->dxRibbon1->setCurrentTab(Composer->dxRibbon1TabHTML);
    // Only now: with recipients the preview tab is offered, and it must not take the place of
    // a formatting tab hidden above.
    Composer->EditPara->setText(text("Destinatarios"));
}

void TQDBFormMailings::applySendMode()
{
    Composer->dxRibbon1->tabs()->setTabVisible(Composer->dxRibbonEditor, false);
    Composer->cxBarEditItemEmailTest->setEnabled(false);
    Composer->dxBarEditPos->setEnabled(false);
    if (QAction *test = Composer->findChild<QAction *>(QStringLiteral("ActionEnviarPrueba")))
        test->setEnabled(false);
    bStop = false;
    ButtonAceptar->setText(localized("Enviar"));
    // The recipients as the run will take them up: right after those already processed.
    qv::ui::Ribbon *ribbon = Composer->dxRibbon1;
    ribbon->tabs()->setTabVisible(Composer->dxRibbon1TabPreview, true);
    ribbon->tabs()->setTabText(Composer->dxRibbon1TabPreview, localized("Envío"));
    ribbon->setCurrentTab(Composer->dxRibbon1TabPreview);
    if (qv::data::Query *recipients = Composer->pDSPreview; recipients && recipients->isActive() && !recipients->isEmpty()) {
        // Record numbers start at 1. With 40 of 100 processed the preview shows record 41; with
        // all 100 processed, min(101, 100) keeps it on the last one. The check for an empty query
        // above keeps the result from being 0.
        recipients->setRecNo(std::min(Composer->EditNumero->value() + 1, recipients->recordCount()));
        Composer->DataSetOpExecute();
    }
}

// Outside send mode, mrOk is what makes FormCloseQuery save the record. In send mode the window
// stays open, and the running() test keeps a second worker from being started.
void TQDBFormMailings::ButtonAceptarClick()
{
    if (!bSend) {
        setModalResult(mrOk);
        close();
        return;
    }
    if (!running())
        startRun();
}

// During a run this only raises bStop. The worker reads the flag at the start of a step and still
// handles that step's recipient, so one more mail may go out before it ends. The window stays
// open, and a second click after the end closes it, in send mode with mrOk so that the progress is
// saved.
void TQDBFormMailings::ButtonCancelarClick()
{
    if (running()) {
        bStop = true;
        return;
    }
    setModalResult(bSend ? mrOk : mrCancel);
    close();
}

void TQDBFormMailings::startRun()
{
    qv::data::DataSet *ds = dataSourceMaster()->dataSet();
    TQGenerateAndSendMailings::Campaign campaign;
    campaign.id = ds->value(QStringLiteral("ID_MAILINGS")).toString();
    campaign.recipients = Composer->EditPara->text();
    campaign.subject = Composer->EditAsunto->text();
    campaign.attachments = Composer->EditAdjunto->text();
    campaign.prioridad = Composer->dxBarButtonImportanciaAlta->isChecked()   ? 1
                         : Composer->dxBarButtonImportanciaBaja->isChecked() ? -1
                                                                             : 0;
    campaign.confirmarLectura = Composer->dxBarButtonConfirmar->isChecked();
    campaign.enviados = Composer->EditNumero->value();
    campaign.storedEnviados = m_storedEnviados;
    try {
        // Body can throw, so it is fetched before a flag, a button or the cursor is touched; on
        // failure the form is left as it was.
        campaign.body = Composer->Body();
    } catch (const std::exception &e) {
        qv::forms::dm().qShowMessage(TDataModuleMain::ErrorMessage(e));
        return;
    }
    // A flag left raised by a stopped run would end the new one after its first recipient.
    bStop = false;
    m_complete = false;
    ButtonAceptar->setEnabled(false);
    setCursor(Qt::BusyCursor);
    m_endNote.clear();
    // The worker's constructor already reserves the newsletter and opens the recipients, and may
    // call askResend before it returns. A failure there is reported from a zero timer, so the
    // connections made below are in time to receive it.
    m_worker = new TQGenerateAndSendMailings(
        campaign, nPacingMs, [this] { return bStop; }, [this](const QStringList &uncertain) { return askResend(uncertain); },
        this);
    // The worker emits this after updating the table, so m_storedEnviados follows the stored
    // counter. That lets a second run from this same window pass the worker's comparison.
    connect(m_worker, &TQGenerateAndSendMailings::progressed, this, [this](int enviados, int total) {
        m_storedEnviados = enviados;
        Composer->EditNumero->setValue(enviados);
        Composer->dxBarEditPos->setValue(enviados);
        Composer->dxBarStaticPosicion->setText(QStringLiteral(" de ") + QString::number(total));
    });
    connect(m_worker, &TQGenerateAndSendMailings::ended, this, [this](bool complete, const QString &message) {
        // Cleared by hand because the worker is still alive while it emits and is deleted later.
        // running() has to be false before runEnded reaches its listeners.
        m_worker = nullptr;
        m_complete = complete;
        ButtonAceptar->setEnabled(true);
        unsetCursor();
        if (complete) {
            m_endNote = message;
            // The completion message is left to the next TimerSend tick, so it is not shown from
            // inside the worker's signal.
            bEnd = true;
        } else if (!message.isEmpty()) {
            qv::forms::dm().qShowMessage(message);
        }
        emit runEnded(complete);
    });
    TimerSend->start();
}

void TQDBFormMailings::TimerSendTimer()
{
    if (!bEnd)
        return;
    // Lowered, and the timer stopped, before the message is shown; otherwise ticks arriving while
    // it is open could show it again.
    bEnd = false;
    TimerSend->stop();
    const QString done = localized("Envío completado");
    qv::forms::dm().qShowMessage(m_endNote.isEmpty() ? done : done + QStringLiteral("\n\n") + m_endNote);
}

// Passed to the worker as a callback. Yes has these recipients mailed first, before the run goes
// on from its counter; another answer has them recorded as "Sin confirmar", so a later run does
// not ask about them.
bool TQDBFormMailings::askResend(const QStringList &uncertain)
{
    const QString text = localized("Un envío anterior se interrumpió mientras enviaba a") + QStringLiteral(":\n\n")
                         + uncertain.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                         + localized("No se sabe si lo recibieron. ¿Quiere volver a enviárselo?");
    return qv::ui::Dialogs::question(this, windowTitle(), text) == QMessageBox::Yes;
}

void TQDBFormMailings::FormCloseQuery(bool &canClose)
{
    // A run in progress keeps the window open.
    if (running()) {
        canClose = false;
        return;
    }
    // In send mode the result is mrOk however the window is closed, since the mails already sent
    // have to be reflected in the record.
    if (bSend)
        setModalResult(mrOk);
    if (modalResult() == mrOk && Tag() != 3) {
        try {
            writeRecord();
        } catch (const std::exception &e) {
            // Refusing to close keeps the edits on screen when the record could not be filled.
            qv::forms::dm().qShowMessage(TDataModuleMain::ErrorMessage(e));
            canClose = false;
            return;
        }
    }
    TQDBForm::FormCloseQuery(canClose);
}

// Copies the controls back into the fields of the record, without posting it here. Exceptions,
// such as those Body can throw, are left to FormCloseQuery.
void TQDBFormMailings::writeRecord()
{
    qv::data::DataSet *ds = dataSourceMaster()->dataSet();
    if (!ds || !ds->isActive())
        return;
    const int enviados = Composer->EditNumero->value();
    ds->setValue(QStringLiteral("Nombre"), Composer->EditNombre->text());
    ds->setValue(QStringLiteral("Fecha"), QDateTime(Composer->EditFecha->date(), QTime(0, 0)));
    ds->setValue(QStringLiteral("Enviados"), enviados);
    // Finished only when a run got through every recipient; the stored mark stands otherwise,
    // unless the counter was taken back to the start.
    if (enviados == 0)
        ds->setValue(QStringLiteral("Finalizado"), 0);
    else if (m_complete)
        ds->setValue(QStringLiteral("Finalizado"), 1);
    ds->setValue(QStringLiteral("Destinatarios"), Composer->EditPara->text());
    ds->setValue(QStringLiteral("Asunto"), Composer->EditAsunto->text());
    ds->setValue(QStringLiteral("Adjuntos"), Composer->EditAdjunto->text());
    ds->setValue(QStringLiteral("ConfirmarLectura"), Composer->dxBarButtonConfirmar->isChecked() ? 1 : 0);
    if (Composer->dxBarButtonImportanciaAlta->isChecked())
        ds->setValue(QStringLiteral("Prioridad"), 1);
    else if (Composer->dxBarButtonImportanciaBaja->isChecked())
        ds->setValue(QStringLiteral("Prioridad"), -1);
    ds->setValue(QStringLiteral("Mensaje"), Composer->Body());
}
