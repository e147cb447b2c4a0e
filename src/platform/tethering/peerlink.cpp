/*
 * Lets two peers prove to each other over TCP that they share a secret, then passes on JSON
 * messages, one per line. The accepting side sends hello with its nonce; the connecting side
 * replies with answer, holding its own nonce and an HMAC; the accepting side checks that and
 * returns welcome with a second HMAC. Each side sets m_paired and emits pairedUp after its last
 * check. readLines() feeds complete lines to handle(), which tells the stages apart by role,
 * m_paired and m_remoteNonce. Failures and disconnects end in close(), which emits closed once.
 */
#include "platform/tethering/peerlink.h"

#include "platform/crypto/aescipher.h"
#include "platform/crypto/passwordhash.h"

#include <QJsonDocument>
#include <QtEndian>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QTimer>

namespace qv::tethering {

namespace {

// A line longer than this is not a peer of ours speaking.
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;
constexpr int kNonceBytes = 32;

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64(const QJsonValue &value)
{
    // One invalid character gives an empty array, which then fails the nonce size check or the
    // HMAC comparison.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

PeerLink::PeerLink(QTcpSocket *socket, Role role, const QString &ownId, const QString &ownText, const QByteArray &secret,
                   int timeoutMs, QObject *parent)
    : QObject(parent), m_socket(socket), m_role(role), m_ownId(ownId), m_ownText(ownText), m_secret(secret),
      m_ownNonce(qv::crypto::AesCipher::randomBytes(kNonceBytes)), m_deadline(new QTimer(this))
{
    m_socket->setParent(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &PeerLink::fail);
    // One timer covers connecting and the whole handshake; handle() stops it on pairing.
    m_deadline->start(timeoutMs);
    connect(m_socket, &QTcpSocket::readyRead, this, &PeerLink::readLines);
    connect(m_socket, &QTcpSocket::disconnected, this, &PeerLink::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PeerLink::close);
    if (m_ownNonce.size() != kNonceBytes) {
        // Left to the event loop, so the creator can connect to closed before it is emitted.
        QTimer::singleShot(0, this, &PeerLink::fail);
        return;
    }
    if (m_role == Role::Accepted)
        send({{QStringLiteral("t"), QStringLiteral("hello")}, {QStringLiteral("id"), m_ownId},
              {QStringLiteral("name"), m_ownText}, {QStringLiteral("nonce"), base64(m_ownNonce)}});
}

QByteArray PeerLink::proof(const QByteArray &secret, const char *label, const QString &acceptingId,
                           const QString &connectingId, const QByteArray &acceptingNonce, const QByteArray &connectingNonce)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, secret);
    // The length prefix keeps the field borders: without it the ids "ab", "c" and "a", "bc" would
    // feed the same bytes to the HMAC.
    const auto field = [&mac](const QByteArray &bytes) {
        const quint32 size = qToBigEndian(quint32(bytes.size()));
        mac.addData(reinterpret_cast<const char *>(&size), sizeof size);
        mac.addData(bytes);
    };
    field(QByteArray(label));
    field(acceptingId.toUtf8());
    field(connectingId.toUtf8());
    field(acceptingNonce);
    field(connectingNonce);
    return mac.result();
}

bool PeerLink::acceptableRemote(const QString &id, const QByteArray &nonce) const
{
    return !id.isEmpty() && id != m_ownId && nonce.size() == kNonceBytes && nonce != m_ownNonce
           && !(m_isOwnNonce && m_isOwnNonce(nonce));
}

void PeerLink::send(const QJsonObject &message)
{
    if (m_closed)
        return;
    // JSON escapes line breaks inside strings and the compact form adds none, so the newline
    // appended here marks the end of the message.
    m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void PeerLink::readLines()
{
    // m_closed is tested on each pass because handle() can close the link while more lines are
    // waiting.
    while (!m_closed && m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine(kMaxLine);
        // readLine() stops at kMaxLine bytes, so a missing newline means the line was longer.
        if (!line.endsWith('\n'))
            return fail();
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            return fail();
        handle(document.object());
    }
    // Covers a line still without its end, which canReadLine() would not report however much data
    // piled up.
    if (!m_closed && m_socket->bytesAvailable() > kMaxLine)
        fail();
}

void PeerLink::handle(const QJsonObject &message)
{
    const QString type = message.value(QLatin1String("t")).toString();
    if (m_paired) {
        // After pairing, other message types are ignored and do not end the link.
        if (type == QLatin1String("string") || type == QLatin1String("stream"))
            emit resource(message);
        return;
    }
    // An empty m_remoteNonce means no hello has come yet, so a second hello falls through to
    // fail().
    if (m_role == Role::Connecting && type == QLatin1String("hello") && m_remoteNonce.isEmpty()) {
        m_remoteNonce = fromBase64(message.value(QLatin1String("nonce")));
        m_remoteId = message.value(QLatin1String("id")).toString();
        m_remoteText = message.value(QLatin1String("name")).toString();
        // The peer we linked to because it announced itself must be the one that challenges.
        const QVariant announced = property("announcedId");
        if (!acceptableRemote(m_remoteId, m_remoteNonce) || (announced.isValid() && announced.toString() != m_remoteId))
            return fail();
        send({{QStringLiteral("t"), QStringLiteral("answer")}, {QStringLiteral("id"), m_ownId},
              {QStringLiteral("name"), m_ownText}, {QStringLiteral("nonce"), base64(m_ownNonce)},
              {QStringLiteral("mac"), base64(proof(m_secret, "answer", m_remoteId, m_ownId, m_remoteNonce, m_ownNonce))}});
    } else if (m_role == Role::Accepted && type == QLatin1String("answer")) {
        m_remoteNonce = fromBase64(message.value(QLatin1String("nonce")));
        const QString remoteId = message.value(QLatin1String("id")).toString();
        const QByteArray mac = fromBase64(message.value(QLatin1String("mac")));
        if (!acceptableRemote(remoteId, m_remoteNonce)
            || !qv::crypto::PasswordHash::equalBytes(mac, proof(m_secret, "answer", m_ownId, remoteId, m_ownNonce, m_remoteNonce)))
            return fail();
        // Stored only after the proof holds, so remoteId() of an accepted link stays empty until
        // then.
        m_remoteId = remoteId;
        m_remoteText = message.value(QLatin1String("name")).toString();
        // Written before pairedUp is emitted, so the peer gets welcome ahead of any resource sent
        // in response to that signal.
        send({{QStringLiteral("t"), QStringLiteral("welcome")},
              {QStringLiteral("mac"), base64(proof(m_secret, "welcome", m_ownId, m_remoteId, m_ownNonce, m_remoteNonce))}});
        m_paired = true;
    } else if (m_role == Role::Connecting && type == QLatin1String("welcome") && !m_remoteNonce.isEmpty()) {
        const QByteArray mac = fromBase64(message.value(QLatin1String("mac")));
        // The label differs from the one in the answer, so the connecting side's own HMAC sent
        // back to it does not match.
        if (!qv::crypto::PasswordHash::equalBytes(mac, proof(m_secret, "welcome", m_remoteId, m_ownId, m_remoteNonce, m_ownNonce)))
            return fail();
        m_paired = true;
    } else {
        return fail();
    }
    if (m_paired) {
        m_deadline->stop();
        emit pairedUp(this);
    }
}

void PeerLink::fail()
{
    // abort() discards unsent data and can emit disconnected, which runs close() at once; the call
    // below then returns early.
    if (!m_paired)
        m_socket->abort();
    close();
}

void PeerLink::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_deadline->stop();
    m_socket->disconnect(this);
    m_socket->close();
    emit closed(this);
}

} // namespace qv::tethering
