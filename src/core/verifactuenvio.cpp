#include "core/verifactuenvio.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The sending lease of another installation lasts 60 seconds; try again just after it.
constexpr int RetryAfterLeaseMs = 61000;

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
    } catch (...) {
        m_enviando = false;
        throw;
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
        armar(m_motor.segundosEspera() * 1000 + 1000);
        m_alerta(u"VERI*FACTU » Esperar"_s,
                 u"Hay que esperar unos segundos para volver a enviar. La aplicación gestionará el envío automáticamente"_s, 2,
                 false);
    } else if (result.contains(u"está ya enviando"_s)) {
        // The other installation may stop before it has sent this one's records.
        if (!m_timer->isActive())
            armar(RetryAfterLeaseMs);
        m_alerta(u"VERI*FACTU » Enviado"_s, u"Otra instalación está gestionando el envío"_s, 3, false);
    } else if (!result.isEmpty()) {
        m_alerta(u"VERI*FACTU » Error"_s, u"Se han recibido errores, debe consultar las facturas marcadas con error"_s, 1, true);
    } else {
        m_alerta(u"VERI*FACTU » Enviado"_s, u"Registros de facturación enviados con éxito"_s, 4, false);
    }
}

void VeriFactuEnvio::armar(int milisegundos)
{
    m_timer->setInterval(qMax(1000, milisegundos));
    m_timer->start();
}

void VeriFactuEnvio::TimerVeriFactuTimer()
{
    m_timer->stop();
    Enviar(false);
    if (!m_timer->isActive() && m_motor.pendientes() > 0)
        armar(m_motor.segundosEspera() * 1000 + 1000);
}
