#include "core/verifactuenvio.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The sending lease of another installation lasts 60 seconds; try again just after it.
constexpr int RetryAfterLeaseMs = 61000;
// After a failure the retry waits longer each time, from a minute up to an hour: an agency that
// keeps failing, or records that only the user can mend, never make the program call it in a loop.
constexpr qint64 FirstBackOffMs = 60000;
constexpr qint64 MaxBackOffMs = 3600000;

} // namespace

VeriFactuEnvio::VeriFactuEnvio(Motor motor, Alerta alerta, QObject *parent)
    : QObject(parent)
    , m_motor(std::move(motor))
    , m_alerta(std::move(alerta))
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(u"TimerVeriFactu"_s);
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &VeriFactuEnvio::TimerVeriFactuTimer);
}

QString VeriFactuEnvio::Enviar(bool bForzar)
{
    if (m_enviando) {
        if (!m_timer->isActive())
            armar(1000);
        return {};
    }
    if (!m_motor.activado())
        return {};
    m_alerta(u"VERI*FACTU » Enviar"_s, u"Enviando registros de facturación pendientes..."_s, 0, false);
    QCoreApplication::processEvents();
    QString result;
    m_enviando = true;
    try {
        result = m_motor.enviar(bForzar);
    } catch (const std::exception &e) {
        // A failing database during a send ends as a reported error: the program keeps running
        // and the records, still pending, go with a later retry.
        result = u"Error al enviar "_s + u"(%1)-%2"_s.arg(u"DatabaseError"_s, QString::fromUtf8(e.what()));
    } catch (...) {
        result = u"Error al enviar "_s + u"(%1)-%2"_s.arg(u"Error"_s, u"error desconocido"_s);
    }
    m_enviando = false;
    decidir(result);
    QCoreApplication::processEvents();
    return result;
}

void VeriFactuEnvio::decidir(const QString &result)
{
    if (result.contains(u"tiempo de espera"_s)) {
        if (m_timer->isActive())
            return;
        armar(esperaAgencia());
        m_alerta(u"VERI*FACTU » Esperar"_s,
                 u"Hay que esperar unos segundos para volver a enviar. La aplicación gestionará el envío automáticamente"_s, 2,
                 false);
    } else if (result.contains(u"está ya enviando"_s)) {
        // The other installation may stop before it has sent this one's records.
        if (!m_timer->isActive())
            armar(RetryAfterLeaseMs);
        m_alerta(u"VERI*FACTU » Enviado"_s, u"Otra instalación está gestionando el envío"_s, 3, false);
    } else if (!result.isEmpty()) {
        // One pinned alert for a run of failures; the run ends with the next clean submission.
        if (++m_fallos == 1)
            m_alerta(u"VERI*FACTU » Error"_s, u"Se han recibido errores, debe consultar las facturas marcadas con error"_s, 1,
                     true);
        if (!m_timer->isActive() && quedanPendientes())
            armar(esperaTrasFallo());
    } else {
        m_fallos = 0;
        m_alerta(u"VERI*FACTU » Enviado"_s, u"Registros de facturación enviados con éxito"_s, 4, false);
    }
}

qint64 VeriFactuEnvio::esperaTrasFallo() const
{
    qint64 ms = FirstBackOffMs;
    for (int n = 1; n < m_fallos && ms < MaxBackOffMs; ++n)
        ms *= 2;
    return qMax(qMin(ms, MaxBackOffMs), esperaAgencia());
}

qint64 VeriFactuEnvio::esperaAgencia() const
{
    return qint64(qMax(0, m_motor.segundosEspera())) * 1000 + 1000;
}

bool VeriFactuEnvio::quedanPendientes() const
{
    try {
        return m_motor.pendientes() > 0;
    } catch (const std::exception &) {
        // The database that failed the send may fail the count too: assume there is still work.
        return true;
    }
}

void VeriFactuEnvio::armar(qint64 milisegundos)
{
    m_timer->setInterval(int(qBound<qint64>(1000, milisegundos, MaxBackOffMs)));
    m_timer->start();
}

void VeriFactuEnvio::TimerVeriFactuTimer()
{
    m_timer->stop();
    Enviar(false);
    if (!m_timer->isActive() && quedanPendientes())
        armar(m_fallos > 0 ? esperaTrasFallo() : esperaAgencia());
}
