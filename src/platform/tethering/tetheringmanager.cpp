/*
 * Finds other running instances of the same group by UDP and keeps TCP links to them. start()
 * listens on a TCP port, binds a discovery port and announces both itself and that TCP port on a
 * timer. readAnnouncements() connects to peers it hears of, and acceptLink() takes incoming links.
 * Both hand the PeerLink to adopt(), which lists it in m_links and connects its signals;
 * linkPaired() closes a second link to the same peer, and linkClosed() unlists and deletes a link.
 * sendString() and sendStream() use the first paired link. stop() undoes start(), which can then
 * run again.
 */
#include "platform/tethering/tetheringmanager.h"

#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/tethering/peerlink.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

namespace qv::tethering {

namespace {

const QString kSection = QStringLiteral("Tethering");

QString deployValue(const QString &key)
{
    return qv::ini::DeploySettings::value(kSection, key).trimmed();
}

} // namespace

TetheringSettings TetheringSettings::fromDeploySettings()
{
    TetheringSettings settings;
    settings.secret = deployValue(QStringLiteral("Secreto")).toUtf8();
    bool ok = false;
    // A missing, non-numeric or out-of-range value leaves the setting as the struct initialises
    // it; the same goes for the port count below.
    const int port = deployValue(QStringLiteral("Puerto")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        settings.discoveryPort = quint16(port);
    const int ports = deployValue(QStringLiteral("Puertos")).toInt(&ok);
    if (ok && ports > 0 && ports <= 64)
        settings.discoveryPorts = ports;
    const QString addresses = deployValue(QStringLiteral("Direcciones"));
    if (!addresses.isEmpty()) {
        // A given list replaces the initial one. QHostAddress does not resolve names, so a host
        // name is null here and is left out; if no entry parses, announce() sends to nobody.
        settings.announceTo.clear();
        for (const QString &text : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QHostAddress address(text.trimmed());
            if (!address.isNull())
                settings.announceTo.append(address);
        }
    }
    return settings;
}

// The id is new for each manager object, so it stands for a running instance, not for a machine or
// a user.
TetheringManager::TetheringManager(TetheringSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

TetheringManager::~TetheringManager()
{
    stop();
}

bool TetheringManager::start()
{
    if (m_server)
        return true;
    m_error.clear();
    if (m_settings.secret.isEmpty()) {
        m_error = qv::i18n::tr("Falta el secreto compartido de la conexión entre aplicaciones (deploy.ini, sección "
                               "\"Tethering\", clave \"Secreto\").");
        return false;
    }
    m_server = new QTcpServer(this);
    // Port 0 lets the system pick a free port; peers learn it from the announcement.
    if (!m_server->listen(m_settings.bindAddress, 0)) {
        m_error = m_server->errorString();
        stop();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &TetheringManager::acceptLink);
    m_udp = new QUdpSocket(this);
    bool bound = false;
    // DontShareAddress makes binding fail on a port another instance holds, so instances on one
    // machine spread over the range: with base port 5000 and 3 ports, the second instance gets
    // 5001 and a fourth finds none.
    for (int i = 0; i < m_settings.discoveryPorts && !bound; ++i)
        bound = m_udp->bind(m_settings.bindAddress, quint16(m_settings.discoveryPort + i), QUdpSocket::DontShareAddress);
    if (!bound) {
        m_error = qv::i18n::tr("No queda libre ningún puerto de descubrimiento a partir del %1.").arg(m_settings.discoveryPort);
        // Frees the server and socket already made and leaves m_error as it is; with m_server null
        // again, start() can be retried.
        stop();
        return false;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &TetheringManager::readAnnouncements);
    m_announcer = new QTimer(this);
    connect(m_announcer, &QTimer::timeout, this, &TetheringManager::announce);
    m_announcer->start(m_settings.announceIntervalMs);
    // The timer first fires after a full interval, so the first announcement is sent directly.
    announce();
    return true;
}

void TetheringManager::stop()
{
    // A copy, because close() leads to linkClosed(), which removes the link from m_links during
    // the loop.
    const QList<PeerLink *> links = m_links;
    for (PeerLink *link : links)
        link->close();
    delete m_announcer;
    m_announcer = nullptr;
    delete m_udp;
    m_udp = nullptr;
    delete m_server;
    m_server = nullptr;
}

void TetheringManager::announce()
{
    const QByteArray datagram = QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("tether")},
                                                          {QStringLiteral("group"), m_settings.group},
                                                          {QStringLiteral("id"), m_id},
                                                          {QStringLiteral("port"), int(m_server->serverPort())}})
                                    .toJson(QJsonDocument::Compact);
    for (const QHostAddress &address : std::as_const(m_settings.announceTo))
        for (int i = 0; i < m_settings.discoveryPorts; ++i) {
            const quint16 port = quint16(m_settings.discoveryPort + i);
            // Skips just this instance's own socket on the local host; the same port on another
            // address may belong to a peer.
            if (port != m_udp->localPort() || address != QHostAddress::LocalHost)
                m_udp->writeDatagram(datagram, address, port);
        }
}

void TetheringManager::readAnnouncements()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram(4096);
        // Data that is not a JSON object becomes an empty object here, so it drops out at the
        // checks below.
        const QJsonObject message = QJsonDocument::fromJson(datagram.data()).object();
        const QString id = message.value(QLatin1String("id")).toString();
        const int port = message.value(QLatin1String("port")).toInt();
        if (message.value(QLatin1String("t")) != QLatin1String("tether") || id.isEmpty() || id == m_id
            || message.value(QLatin1String("group")).toString() != m_settings.group || port <= 0 || port > 65535)
            continue;
        // Of two peers, the one with the smaller id connects; one link per peer.
        if (m_id > id)
            continue;
        // announcedId matches links opened from here, even before they pair; remoteId() matches
        // paired links that the peer opened.
        const bool known = std::any_of(m_links.cbegin(), m_links.cend(), [&id](const PeerLink *link) {
            return link->property("announcedId").toString() == id || link->remoteId() == id;
        });
        // value() gives 0 for an id that was never refused, which lies in the past.
        if (known || m_refusedUntil.value(id) > QDateTime::currentMSecsSinceEpoch())
            continue;
        auto *socket = new QTcpSocket;
        auto *link = new PeerLink(socket, PeerLink::Role::Connecting, m_id, m_settings.text, m_settings.secret,
                                  m_settings.timeoutMs, this);
        // Set before connecting, because PeerLink compares it with the id in hello and
        // linkClosed() uses it as the key of the retry delay.
        link->setProperty("announcedId", id);
        adopt(link);
        // Comes last, so that even a connection that fails at once is reported to linkClosed().
        socket->connectToHost(datagram.senderAddress(), quint16(port));
    }
}

void TetheringManager::acceptLink()
{
    // One newConnection signal may stand for several waiting sockets, so the loop takes them until
    // none is left. PeerLink becomes the socket's parent, which keeps the socket from being
    // deleted with m_server.
    while (QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr)
        adopt(new PeerLink(socket, PeerLink::Role::Accepted, m_id, m_settings.text, m_settings.secret,
                           m_settings.timeoutMs, this));
}

void TetheringManager::adopt(PeerLink *link)
{
    m_links.append(link);
    // Searches the current links, not just this one, because a nonce sent out on one link could
    // come back on another.
    link->setNonceGuard([this](const QByteArray &nonce) {
        return std::any_of(m_links.cbegin(), m_links.cend(), [&nonce](const PeerLink *l) { return l->ownNonce() == nonce; });
    });
    connect(link, &PeerLink::pairedUp, this, &TetheringManager::linkPaired);
    connect(link, &PeerLink::closed, this, &TetheringManager::linkClosed);
    connect(link, &PeerLink::resource, this, [this](const QJsonObject &message) {
        const QString description = message.value(QLatin1String("description")).toString();
        if (message.value(QLatin1String("t")) == QLatin1String("string")) {
            emit stringReceived(description, message.value(QLatin1String("value")).toString());
            return;
        }
        // PeerLink passes on only string and stream messages, so this one is a stream. Data that
        // does not decode is dropped whole; empty data is still emitted.
        const auto bytes = QByteArray::fromBase64Encoding(message.value(QLatin1String("data")).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            emit streamReceived(description, *bytes);
    });
}

void TetheringManager::linkPaired(PeerLink *link)
{
    // Compares ids, since two peers may show the same text. The link that paired first stays and
    // the newer one is closed.
    const bool twice = std::any_of(m_links.cbegin(), m_links.cend(), [link](const PeerLink *other) {
        return other != link && other->isPaired() && other->remoteId() == link->remoteId();
    });
    if (twice) {
        link->close();
        return;
    }
    emit paired(link->remoteText());
}

void TetheringManager::linkClosed(PeerLink *link)
{
    m_links.removeOne(link);
    // The wait is ten announcement intervals: at 3000 ms each, a peer whose link failed is passed
    // over for 30 seconds.
    if (link->isPaired())
        emit unpaired(link->remoteText());
    else
        // A peer that did not prove the secret is not tried again at every announcement.
        m_refusedUntil.insert(link->property("announcedId").toString(),
                              QDateTime::currentMSecsSinceEpoch() + 10 * m_settings.announceIntervalMs);
    // Deleted later because this runs inside a signal that the link itself is emitting.
    link->deleteLater();
}

QStringList TetheringManager::remoteProfiles() const
{
    QStringList texts;
    for (const PeerLink *link : m_links)
        if (link->isPaired())
            texts << link->remoteText();
    return texts;
}

// m_links keeps the order of adoption, so this is the earliest adopted link among the paired ones.
static PeerLink *firstPaired(const QList<PeerLink *> &links)
{
    const auto it = std::find_if(links.cbegin(), links.cend(), [](const PeerLink *link) { return link->isPaired(); });
    return it == links.cend() ? nullptr : *it;
}

// True means there was a paired link to write to, not that the peer has received the value.
bool TetheringManager::sendString(const QString &description, const QString &value)
{
    PeerLink *link = firstPaired(m_links);
    if (link)
        link->send({{QStringLiteral("t"), QStringLiteral("string")}, {QStringLiteral("description"), description},
                    {QStringLiteral("value"), value}});
    return link;
}

bool TetheringManager::sendStream(const QString &description, const QByteArray &bytes)
{
    PeerLink *link = firstPaired(m_links);
    // Base64 turns 3 bytes into 4 characters, and the receiving PeerLink refuses lines over 16
    // MiB, so the bytes have to stay below 12 MiB, less the room for the other fields.
    if (link)
        link->send({{QStringLiteral("t"), QStringLiteral("stream")}, {QStringLiteral("description"), description},
                    {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
    return link;
}

} // namespace qv::tethering
