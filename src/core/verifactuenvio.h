#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The one way pending tax-register records are submitted: the data module's qVeriFactuEnviar.
// It asks the engine to send, tells the user the outcome in an alert and arms the one-shot retry
// timer when the agency imposed a waiting time or another installation is sending.
class VeriFactuEnvio : public QObject
{
    Q_OBJECT
public:
    // What the submission needs of the tax-register engine.
    struct Motor
    {
        std::function<bool()> activado;            // VeriFactuActivado
        std::function<QString(bool)> enviar;       // EnviarRegistros
        std::function<int()> segundosEspera;       // SegundosEspera
        std::function<int()> pendientes;           // ObtenerPendientes
    };
    // Shows an alert (caption, text, image); pinned alerts stay until the user closes them.
    using Alerta = std::function<void(const QString &caption, const QString &text, int image, bool pinned)>;

    VeriFactuEnvio(Motor motor, Alerta alerta, QObject *parent = nullptr);

    // The engine's result: empty when everything went, nothing was due or the register is off.
    // Never throws: an error raised by the engine (a failing database) comes back as
    // "Error al enviar (DatabaseError)-..." and is shown and retried like any failure.
    // A call while a submission runs (from an event processed under its alert) returns empty at
    // once and leaves a retry armed, so the records it was meant for still go.
    QString Enviar(bool bForzar);

    // One-shot; its tick submits again and re-arms while records remain pending.
    QTimer *TimerVeriFactu() const { return m_timer; }

private:
    void TimerVeriFactuTimer();
    void armar(qint64 milisegundos);
    void decidir(const QString &result);
    qint64 esperaTrasFallo() const;
    qint64 esperaAgencia() const;
    bool quedanPendientes() const;

    Motor m_motor;
    Alerta m_alerta;
    QTimer *m_timer = nullptr;
    bool m_enviando = false;
    int m_fallos = 0;   // failed submissions in a row
};
