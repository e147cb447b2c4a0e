#pragma once

#include "forms/base/tqdbform.h"

#include <QPointer>

class QPushButton;
class QTimer;
class TFormHTMLMain;
class TQGenerateAndSendMailings;

// The newsletter editor: the mail composer in campaign mode fills the whole window. Opened by
// the list's "Enviar" it is in send mode: its button starts the run, and the run's progress is
// saved with the newsletter when the window closes.
class TQDBFormMailings : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormMailings(QWidget *owner);
    ~TQDBFormMailings() override;

    TFormHTMLMain *Composer = nullptr;
    QWidget *PanelContainer = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;
    QTimer *TimerSend = nullptr;
    bool bSend = false;
    bool bStop = false;
    bool bEnd = false;
    // The pause between two recipients of a run.
    int nPacingMs = 1000;

    void ButtonAceptarClick();
    void ButtonCancelarClick();
    void TimerSendTimer();
    // "Enviar email de prueba": the merged preview of the current recipient, to the sender.
    void SendTestEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles);
    bool running() const { return !m_worker.isNull(); }

signals:
    // A run has ended; complete when every recipient was processed.
    void runEnded(bool complete);

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;

private:
    void fillComposer();
    void applySendMode();
    void writeRecord();
    void startRun();

    // Whether to mail again those a run cut short may have mailed.
    bool askResend(const QStringList &uncertain);

    QPointer<TQGenerateAndSendMailings> m_worker;
    bool m_complete = false;
    int m_storedEnviados = 0;   // the counter as last stored, by the record or by a run
    QString m_endNote;          // told with "Envío completado": the addresses that did not get it
};
