/*
 * Drives VeriFactuEnvio with an engine made of lambdas, so each test decides what a submission
 * returns, how long the stored wait is and how many records are pending. Enviar calls the engine,
 * shows alerts and may arm a single-shot retry timer; tests read the returned text, the recorded
 * alerts and the timer's interval. Retries are not waited for: tests emit the timer's timeout
 * themselves. All the lambdas read this object's members at call time, so a test can change the
 * engine's behaviour between two submissions.
 */
#include "core/verifactuenvio.h"

#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The arguments of one alert callback, in the order the callback receives them.
struct Alert
{
    QString caption;
    QString text;
    int image;
    bool pinned;
};

} // namespace

// The submission trigger with an engine answering from the test.
class tst_VeriFactuEnvio : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void registerOff();
    void outcomes_data();
    void outcomes();
    void waitingTimeArmsRetryOnce();
    void otherInstallationArmsRetry();
    void reentryWhileSending();
    void retryTickReArmsWhilePending();
    void engineErrorReportedAndRetried();
    void failuresBackOff_data();
    void failuresBackOff();
    void cleanSendEndsFailureRun();

private:
    std::unique_ptr<VeriFactuEnvio> trigger();

    bool m_activado = true;
    // What the engine returns from a send: empty for success, "throw" to raise an exception,
    // anything else as the error text.
    QString m_result;
    int m_segundos = 60;
    int m_pendientes = 0;
    int m_calls = 0;
    // Runs inside the engine's send, while Enviar is still on the stack.
    std::function<void()> m_duringSend;
    QList<Alert> m_alerts;
};

void tst_VeriFactuEnvio::init()
{
    m_activado = true;
    m_result.clear();
    m_segundos = 60;
    m_pendientes = 0;
    m_calls = 0;
    // The re-entry test stores a lambda that refers to its local variables, so it must be gone
    // before another test sends.
    m_duringSend = {};
    m_alerts.clear();
}

// Builds the object under test on the four engine functions: register enabled, send, seconds to
// wait, records pending. They capture this, so the returned object must not outlive the test
// class, and m_calls counts a send even when it throws.
std::unique_ptr<VeriFactuEnvio> tst_VeriFactuEnvio::trigger()
{
    VeriFactuEnvio::Motor motor{[this] { return m_activado; },
                                [this](bool) {
                                    ++m_calls;
                                    if (m_duringSend)
                                        m_duringSend();
                                    if (m_result == u"throw"_s)
                                        throw std::runtime_error("database gone");
                                    return m_result;
                                },
                                [this] { return m_segundos; }, [this] { return m_pendientes; }};
    return std::make_unique<VeriFactuEnvio>(motor, [this](const QString &c, const QString &t, int i, bool p) {
        m_alerts << Alert{c, t, i, p};
    });
}

// An empty result also means success, so the absence of alerts and of engine calls is what shows
// that nothing was sent.
void tst_VeriFactuEnvio::registerOff()
{
    m_activado = false;
    const auto t = trigger();
    QCOMPARE(t->Enviar(false), QString());
    QVERIFY(m_alerts.isEmpty());
    QCOMPARE(m_calls, 0);
}

// Maps each engine answer to its closing alert. Rejected records and a transport failure share one
// alert, pinned so that it stays; the waiting and lease answers are not errors and are not pinned.
void tst_VeriFactuEnvio::outcomes_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("all sent") << QString() << u"VERI*FACTU » Enviado"_s << u"Registros de facturación enviados con éxito"_s << 4 << false;
    QTest::newRow("record errors") << u"2600001 con error 1105 NIF\r\n"_s << u"VERI*FACTU » Error"_s
                                   << u"Se han recibido errores, debe consultar las facturas marcadas con error"_s << 1 << true;
    QTest::newRow("no answer") << u"Error al enviar (SoapTransportError)-Timeout"_s << u"VERI*FACTU » Error"_s
                               << u"Se han recibido errores, debe consultar las facturas marcadas con error"_s << 1 << true;
    QTest::newRow("lease held") << u"Otra instalación está ya enviando."_s << u"VERI*FACTU » Enviado"_s
                                << u"Otra instalación está gestionando el envío"_s << 3 << false;
    QTest::newRow("waiting") << u"No es posible enviar hasta cumplir con el tiempo de espera de 30 segundos"_s
                             << u"VERI*FACTU » Esperar"_s
                             << u"Hay que esperar unos segundos para volver a enviar. La aplicación gestionará el envío automáticamente"_s
                             << 2 << false;
}

void tst_VeriFactuEnvio::outcomes()
{
    QFETCH(QString, result);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, image);
    QFETCH(bool, pinned);
    m_result = result;
    const auto t = trigger();
    // Enviar passes the engine's text through unchanged, whichever alert it chooses.
    QCOMPARE(t->Enviar(false), result);
    // The first alert announces the sending and is the same for every row; the second depends on
    // the result.
    QCOMPARE(m_alerts.size(), 2);
    QCOMPARE(m_alerts.at(0).caption, u"VERI*FACTU » Enviar"_s);
    QCOMPARE(m_alerts.at(0).text, u"Enviando registros de facturación pendientes..."_s);
    QCOMPARE(m_alerts.at(0).image, 0);
    QCOMPARE(m_alerts.at(1).caption, caption);
    QCOMPARE(m_alerts.at(1).text, text);
    QCOMPARE(m_alerts.at(1).image, image);
    QCOMPARE(m_alerts.at(1).pinned, pinned);
}

void tst_VeriFactuEnvio::waitingTimeArmsRetryOnce()
{
    m_result = u"No es posible enviar hasta cumplir con el tiempo de espera de 60 segundos"_s;
    const auto t = trigger();
    t->Enviar(false);
    QVERIFY(t->TimerVeriFactu()->isActive());
    QVERIFY(t->TimerVeriFactu()->isSingleShot());
    // The wait is the engine's seconds plus one: (60 + 1) * 1000 = 61000 ms.
    QCOMPARE(t->TimerVeriFactu()->interval(), 61000);
    // A second trigger while the retry is armed shows only the sending alert and leaves the timer.
    m_segundos = 10;
    m_alerts.clear();
    t->Enviar(false);
    QCOMPARE(m_alerts.size(), 1);
    QCOMPARE(t->TimerVeriFactu()->interval(), 61000);
}

void tst_VeriFactuEnvio::otherInstallationArmsRetry()
{
    m_result = u"Otra instalación está ya enviando."_s;
    const auto t = trigger();
    t->Enviar(false);
    QVERIFY(t->TimerVeriFactu()->isActive());
    QCOMPARE(t->TimerVeriFactu()->interval(), 61000);
}

// A save finished under the sending alert asks for a submission: it does not run inside the
// one in progress, and a retry picks its records up.
void tst_VeriFactuEnvio::reentryWhileSending()
{
    const auto t = trigger();
    // The starting text tells a nested call that returned an empty string from one that did not
    // take place.
    QString inner = u"not called"_s;
    m_duringSend = [&] { inner = t->Enviar(false); };
    QCOMPARE(t->Enviar(false), QString());
    QCOMPARE(m_calls, 1);
    QCOMPARE(inner, QString());
    QVERIFY(t->TimerVeriFactu()->isActive());
    // The retry after a nested request comes after one second, not after the engine's 60.
    QCOMPARE(t->TimerVeriFactu()->interval(), 1000);
}

// A tick sends once and arms the timer again while records remain; with none pending it stays
// stopped.
void tst_VeriFactuEnvio::retryTickReArmsWhilePending()
{
    const auto t = trigger();
    m_pendientes = 500;
    m_segundos = 60;
    // The tick is fired from the event loop, as a real one would be, and QTRY_COMPARE runs that
    // loop. The {} fills the private argument of QTimer's timeout signal.
    QTimer::singleShot(0, t->TimerVeriFactu(), [&] { emit t->TimerVeriFactu()->timeout({}); });
    QTRY_COMPARE(m_calls, 1);
    QVERIFY(t->TimerVeriFactu()->isActive());
    QCOMPARE(t->TimerVeriFactu()->interval(), 61000);
    // Emitting timeout does not stop the timer, whereas a real single-shot timer is already
    // inactive when it fires. Without stop(), the later isActive check would see the old arming.
    t->TimerVeriFactu()->stop();
    m_pendientes = 0;
    emit t->TimerVeriFactu()->timeout({});
    QCOMPARE(m_calls, 2);
    QVERIFY(!t->TimerVeriFactu()->isActive());
}

// A database failing inside the send (a timer tick or a save) ends as a reported error: nothing
// leaves the event loop, the records are retried later.
void tst_VeriFactuEnvio::engineErrorReportedAndRetried()
{
    m_result = u"throw"_s;
    // With no stored wait the delay comes from the failure run itself, whose first step is 60000
    // ms.
    m_segundos = 0;
    m_pendientes = 3;
    const auto t = trigger();
    QString result;
    QVERIFY_THROWS_NO_EXCEPTION(result = t->Enviar(false));
    QVERIFY2(result.startsWith(u"Error al enviar (DatabaseError)-database gone"_s), qPrintable(result));
    QCOMPARE(m_alerts.last().caption, u"VERI*FACTU » Error"_s);
    QVERIFY(t->TimerVeriFactu()->isActive());
    QCOMPARE(t->TimerVeriFactu()->interval(), 60000);
    // The tick of the retry timer does not throw either, and the next trigger sends.
    t->TimerVeriFactu()->stop();
    QVERIFY_THROWS_NO_EXCEPTION(emit t->TimerVeriFactu()->timeout({}));
    QCOMPARE(m_calls, 2);
    m_result.clear();
    // The failed tick may have armed the timer again; the next send starts without a pending
    // retry.
    t->TimerVeriFactu()->stop();
    QCOMPARE(t->Enviar(false), QString());
    QCOMPARE(m_calls, 3);
}

// Both kinds of failure must follow the same growing waits, though the second comes from a record
// refused before it reaches the agency.
void tst_VeriFactuEnvio::failuresBackOff_data()
{
    QTest::addColumn<QString>("result");
    QTest::newRow("agency keeps failing") << u"Error al enviar (SoapTransportError)-Connection refused"_s;
    QTest::newRow("only locally refused records") << u"2600002 no enviada: El país del destinatario \"QQ\" no es un código de la AEAT\r\n"_s;
}

// An agency that keeps failing (its error stores no waiting time) is asked again after growing
// waits of a minute up to an hour, with one pinned alert for the whole run.
void tst_VeriFactuEnvio::failuresBackOff()
{
    QFETCH(QString, result);
    m_result = result;
    m_segundos = 0;
    m_pendientes = 1;
    const auto t = trigger();
    // This first failure arms the timer; each of the 12 loop steps then notes the interval and
    // fires a tick, which gives the 13 calls checked below.
    t->Enviar(false);
    QList<int> intervals;
    for (int tick = 0; tick < 12; ++tick) {
        QVERIFY(t->TimerVeriFactu()->isActive());
        intervals << t->TimerVeriFactu()->interval();
        t->TimerVeriFactu()->stop();
        emit t->TimerVeriFactu()->timeout({});
    }
    QCOMPARE(m_calls, 13);
    // The wait doubles from one minute: 60, 120, 240, 480, 960 and 1920 seconds. The next would be
    // 3840, which the limit cuts to 3600, and it stays there.
    QCOMPARE(intervals.mid(0, 8), (QList<int>{60000, 120000, 240000, 480000, 960000, 1920000, 3600000, 3600000}));
    QCOMPARE(intervals.last(), 3600000);
    int pinned = 0;
    for (const Alert &a : std::as_const(m_alerts))
        pinned += a.pinned ? 1 : 0;
    QCOMPARE(pinned, 1);
}

// Two failures bring the wait to 120000 ms; a success between failures must start the run over.
void tst_VeriFactuEnvio::cleanSendEndsFailureRun()
{
    m_result = u"Error al enviar (SoapTransportError)-Timeout"_s;
    m_segundos = 0;
    m_pendientes = 1;
    const auto t = trigger();
    t->Enviar(false);
    t->TimerVeriFactu()->stop();
    t->Enviar(false);
    QCOMPARE(t->TimerVeriFactu()->interval(), 120000);
    // A clean submission ends the run: the next failure alerts again and waits a minute.
    m_result.clear();
    m_segundos = 60;
    t->TimerVeriFactu()->stop();
    t->Enviar(false);
    m_result = u"Error al enviar (SoapTransportError)-Timeout"_s;
    m_alerts.clear();
    t->TimerVeriFactu()->stop();
    t->Enviar(false);
    // A new pinned alert shows that this failure opens a run of its own, since a continued run
    // would stay quiet.
    QCOMPARE(m_alerts.last().pinned, true);
    // The stored wait of 60 seconds still applies and gives 61000 ms. Had the run continued, a
    // third failure would wait 240000 ms.
    QCOMPARE(t->TimerVeriFactu()->interval(), 61000);
}

// A core application is enough: the timers need an event loop, and the alerts go to a lambda
// instead of a window.
QTEST_GUILESS_MAIN(tst_VeriFactuEnvio)
#include "tst_verifactuenvio.moc"
