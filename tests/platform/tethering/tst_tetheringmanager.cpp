/*
 * Checks that managers on the loopback find each other, prove they share a secret and then
 * exchange texts. Most tests start two TetheringManager objects in one thread and watch their
 * signals, so everything advances only while the event loop runs, which the QTRY macros and qWait
 * see to. The last two tests speak the protocol by hand over raw sockets: one JSON object per
 * line, where the manager opens with a hello holding a nonce and expects an answer holding a mac.
 * The settings helper gives all managers the same ports and short intervals, on which the waits
 * depend.
 */
#include "platform/tethering/peerlink.h"
#include "platform/tethering/tetheringmanager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUdpSocket>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace qv::tethering;

class tst_TetheringManager : public QObject
{
    Q_OBJECT
private slots:
    void pairsWithTheSameSecret();
    void doesNotPairWithAnotherSecret();
    void otherGroupsAreNotSeen();
    void textsSurviveTheTrip();
    void closedPeerIsUnpaired();
    void nothingStartsWithoutSecret();
    void wrongAnswerIsDropped();
    void reflectedAnswerDoesNotPair();

private:
    static TetheringSettings settings(const QString &text, const QByteArray &secret, const QString &group = QStringLiteral("MORVANE"));
};

namespace {
// A range of ports of its own for each run, on the loopback only.
quint16 basePort()
{
    // The process id picks one of 2000 blocks of 8 ports: id 12345 leaves 345, giving 42000 + 2760
    // = 44760. The highest base is 57992, which fits a quint16.
    static const quint16 base = quint16(42000 + (QCoreApplication::applicationPid() % 2000) * 8);
    return base;
}
} // namespace

TetheringSettings tst_TetheringManager::settings(const QString &text, const QByteArray &secret, const QString &group)
{
    TetheringSettings s;
    s.text = text;
    s.group = group;
    s.secret = secret;
    s.bindAddress = QHostAddress::LocalHost;
    s.discoveryPort = basePort();
    // Both managers of a test share this range of four ports; the hand-made announcements in
    // reflectedAnswerDoesNotPair go to the same four.
    s.discoveryPorts = 4;
    s.announceTo = {QHostAddress::LocalHost};
    // Short, so that the fixed waits span several announcements: 400 ms covers about four and 1500
    // ms about fifteen.
    s.announceIntervalMs = 100;
    s.timeoutMs = 2000;
    return s;
}

void tst_TetheringManager::pairsWithTheSameSecret()
{
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido"));
    TetheringManager b(settings(QStringLiteral("Almacén"), "compartido"));
    // The spies exist before start, so no early signal is missed.
    QSignalSpy pairedA(&a, &TetheringManager::paired);
    QSignalSpy pairedB(&b, &TetheringManager::paired);
    QVERIFY2(a.start(), qPrintable(a.errorString()));
    QVERIFY2(b.start(), qPrintable(b.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(pairedA.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(pairedB.size(), 1, 5000);
    // The first argument of paired is the text of the other side's settings, the same name that
    // remoteProfiles lists.
    QCOMPARE(pairedA.first().first().toString(), QStringLiteral("Almacén"));
    QCOMPARE(b.remoteProfiles(), QStringList{QStringLiteral("Tienda")});
    // Announcements go on; the pair stays one.
    QTest::qWait(400);
    QCOMPARE(a.remoteProfiles().size(), 1);
    QCOMPARE(pairedA.size(), 1);
}

void tst_TetheringManager::doesNotPairWithAnotherSecret()
{
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido"));
    TetheringManager b(settings(QStringLiteral("Intruso"), "otro"));
    QSignalSpy pairedA(&a, &TetheringManager::paired);
    QSignalSpy pairedB(&b, &TetheringManager::paired);
    QVERIFY(a.start());
    QVERIFY(b.start());
    // An absence has no signal to wait for, so the test lets a fixed time pass, far longer than
    // one announcement interval.
    QTest::qWait(1500);
    QCOMPARE(pairedA.size(), 0);
    QCOMPARE(pairedB.size(), 0);
    // With no paired peer, sendString reports false.
    QVERIFY(!a.sendString(QStringLiteral("x"), QStringLiteral("y")));
}

void tst_TetheringManager::otherGroupsAreNotSeen()
{
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido"));
    // The secret is the same on both sides, so only the group can keep them apart.
    TetheringManager b(settings(QStringLiteral("Vecino"), "compartido", QStringLiteral("OTRO")));
    QSignalSpy pairedA(&a, &TetheringManager::paired);
    QVERIFY(a.start());
    QVERIFY(b.start());
    QTest::qWait(800);
    QCOMPARE(pairedA.size(), 0);
}

void tst_TetheringManager::textsSurviveTheTrip()
{
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido"));
    TetheringManager b(settings(QStringLiteral("Almacén"), "compartido"));
    QSignalSpy strings(&b, &TetheringManager::stringReceived);
    QSignalSpy streams(&a, &TetheringManager::streamReceived);
    QVERIFY(a.start());
    QVERIFY(b.start());
    // Both sides must be ready, since a sends first and b sends back afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!a.remoteProfiles().isEmpty() && !b.remoteProfiles().isEmpty(), 5000);
    // Covers characters outside Latin-1, two that need surrogate pairs in UTF-16, and a line
    // break, which must not be taken for the end of a message in a protocol that works line by
    // line.
    const QString text = QStringLiteral("Pedido nº 5: «Peña» — 𝄞 😀\nsegunda línea");
    QVERIFY(a.sendString(QStringLiteral("pedido"), text));
    QTRY_COMPARE_WITH_TIMEOUT(strings.size(), 1, 3000);
    QCOMPARE(strings.first().at(0).toString(), QStringLiteral("pedido"));
    QCOMPARE(strings.first().at(1).toString(), text);
    // A stream carries bytes instead of a string, so the text is encoded here and decoded again
    // for the comparison.
    QVERIFY(b.sendStream(QStringLiteral("fichero"), text.toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(streams.size(), 1, 3000);
    QCOMPARE(QString::fromUtf8(streams.first().at(1).toByteArray()), text);
}

void tst_TetheringManager::closedPeerIsUnpaired()
{
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido"));
    // Held by pointer so that b can be destroyed in mid-test while a keeps running.
    auto b = std::make_unique<TetheringManager>(settings(QStringLiteral("Almacén"), "compartido"));
    QSignalSpy unpaired(&a, &TetheringManager::unpaired);
    QVERIFY(a.start());
    QVERIFY(b->start());
    QTRY_VERIFY_WITH_TIMEOUT(!a.remoteProfiles().isEmpty(), 5000);
    b.reset();
    QTRY_COMPARE_WITH_TIMEOUT(unpaired.size(), 1, 3000);
    QCOMPARE(unpaired.first().first().toString(), QStringLiteral("Almacén"));
    // By the time unpaired has been emitted, the profile must also be gone from the list.
    QVERIFY(a.remoteProfiles().isEmpty());
}

void tst_TetheringManager::nothingStartsWithoutSecret()
{
    // An empty secret makes start return false, with a message that mentions the secret.
    TetheringManager a(settings(QStringLiteral("Tienda"), QByteArray()));
    QVERIFY(!a.start());
    QVERIFY(a.errorString().contains(QLatin1String("Secreto")));
}

void tst_TetheringManager::wrongAnswerIsDropped()
{
    // A raw client that sees the challenge but does not know the secret: the manager hangs up,
    // and nothing it sent carries the secret.
    TetheringManager a(settings(QStringLiteral("Tienda"), "compartido-muy-secreto"));
    QVERIFY(a.start());
    // The manager has no accessor used here for its port, so the listening server is found among
    // its child objects.
    auto *server = a.findChild<QTcpServer *>();
    QVERIFY(server);
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server->serverPort());
    // Blocking is fine at this point although the manager shares the thread: the system completes
    // the connection for a listening socket. The hello needs the event loop, hence the QTRY on the
    // next line.
    QVERIFY(raw.waitForConnected(2000));
    QTRY_VERIFY_WITH_TIMEOUT(raw.canReadLine(), 2000);
    const QByteArray hello = raw.readLine();
    QVERIFY(hello.contains("\"nonce\""));
    // "secreto" is part of the secret set above, so finding it would mean the hello carries the
    // secret in the clear.
    QVERIFY(!hello.contains("secreto"));
    // A complete answer with all its fields, but with 32 bytes of 'b' as the mac, not computed
    // from the secret.
    raw.write("{\"t\":\"answer\",\"id\":\"x\",\"name\":\"x\",\"nonce\":\"" + QByteArray(32, 'a').toBase64()
              + "\",\"mac\":\"" + QByteArray(32, 'b').toBase64() + "\"}\n");
    QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::UnconnectedState, 3000);
    QVERIFY(a.remoteProfiles().isEmpty());
}

void tst_TetheringManager::reflectedAnswerDoesNotPair()
{
    // An intruder without the secret opens a link to the victim and gets its challenge,
    // announces itself so that the victim links back, hands the victim its own challenge on
    // that second link as if it were the intruder's, and replays the victim's answer on the
    // first one.
    TetheringManager victim(settings(QStringLiteral("Tienda"), "compartido"));
    QSignalSpy paired(&victim, &TetheringManager::paired);
    QSignalSpy strings(&victim, &TetheringManager::stringReceived);
    QVERIFY(victim.start());
    auto *server = victim.findChild<QTcpServer *>();
    QVERIFY(server);
    // Compact JSON has no line breaks of its own, so the one added ends the message. The return
    // type is spelled out so that the sum becomes a QByteArray even where Qt's string builder is
    // enabled.
    const auto line = [](const QJsonObject &o) -> QByteArray { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; };
    const QString intruderId = QStringLiteral("zzzz-intruso"); // above any id the victim has: the victim connects

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, server->serverPort());
    QVERIFY(first.waitForConnected(2000));
    QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), 2000);
    // The nonce stays in its text form and is handed back unchanged on the second link.
    const QString victimNonce = QJsonDocument::fromJson(first.readLine()).object().value(QLatin1String("nonce")).toString();
    QVERIFY(!victimNonce.isEmpty());

    QTcpServer intruder;
    QVERIFY(intruder.listen(QHostAddress::LocalHost));
    QUdpSocket udp;
    const QByteArray announcement = QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("tether")},
                                                              {QStringLiteral("group"), QStringLiteral("MORVANE")},
                                                              {QStringLiteral("id"), intruderId},
                                                              {QStringLiteral("port"), int(intruder.serverPort())}})
                                        .toJson(QJsonDocument::Compact);
    QTimer announcer;
    // Which of the four ports the victim listens on is not known here, so each tick sends to all
    // of them. The lambda refers to locals declared before the timer; the timer is destroyed
    // first, on an early return too.
    connect(&announcer, &QTimer::timeout, this, [&] {
        for (int i = 0; i < 4; ++i)
            udp.writeDatagram(announcement, QHostAddress::LocalHost, quint16(basePort() + i));
    });
    announcer.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(intruder.hasPendingConnections(), 3000);
    announcer.stop();
    // The socket belongs to the intruder server, which deletes it.
    QTcpSocket *second = intruder.nextPendingConnection();
    second->write(line({{QStringLiteral("t"), QStringLiteral("hello")}, {QStringLiteral("id"), intruderId},
                        {QStringLiteral("name"), QStringLiteral("Intruso")}, {QStringLiteral("nonce"), victimNonce}}));
    // Both outcomes are accepted: the victim may answer or hang up. The result is therefore
    // ignored and the next lines look at what arrived.
    QTest::qWaitFor([second] { return second->canReadLine() || second->state() != QAbstractSocket::ConnectedState; }, 2000);
    // If no line came, the empty input parses to an empty object and the replay is skipped.
    const QJsonObject answer = QJsonDocument::fromJson(second->canReadLine() ? second->readLine() : QByteArray()).object();
    if (!answer.isEmpty()) {
        // Nonce and mac are the victim's own, copied unchanged; only the id and the name are the
        // intruder's.
        first.write(line({{QStringLiteral("t"), QStringLiteral("answer")}, {QStringLiteral("id"), intruderId},
                          {QStringLiteral("name"), QStringLiteral("Intruso")}, {QStringLiteral("nonce"), answer.value(QLatin1String("nonce"))},
                          {QStringLiteral("mac"), answer.value(QLatin1String("mac"))}}));
        // Runs the event loop so that the answer is sent and handled before the text that follows
        // it.
        QTest::qWait(200);
        first.write(line({{QStringLiteral("t"), QStringLiteral("string")}, {QStringLiteral("description"), QStringLiteral("pedido")},
                          {QStringLiteral("value"), QStringLiteral("inyectado-por-intruso")}}));
    }
    QTest::qWait(400);
    QCOMPARE(paired.size(), 0);
    QCOMPARE(strings.size(), 0);
    QVERIFY(victim.remoteProfiles().isEmpty());
    // The victim must also close the first link, whether or not an answer was replayed on it. The
    // limit of 3000 ms is longer than the timeoutMs of 2000.
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QAbstractSocket::UnconnectedState, 3000);
}

QTEST_GUILESS_MAIN(tst_TetheringManager)
#include "tst_tetheringmanager.moc"
