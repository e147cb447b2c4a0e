#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

namespace qv::tethering {

// One TCP link with a peer: the challenge-response that pairs it, then resources as JSON lines.
// The side that accepted the connection challenges first.
class PeerLink : public QObject
{
    Q_OBJECT
public:
    enum class Role { Accepted, Connecting };
    PeerLink(QTcpSocket *socket, Role role, const QString &ownId, const QString &ownText, const QByteArray &secret,
             int timeoutMs, QObject *parent);

    // Answers whether a nonce is one this program handed out on any of its links: a peer that
    // offers one of ours is only reflecting our own challenge back.
    using NonceGuard = std::function<bool(const QByteArray &nonce)>;
    void setNonceGuard(NonceGuard guard) { m_isOwnNonce = std::move(guard); }
    QByteArray ownNonce() const { return m_ownNonce; }

    bool isPaired() const { return m_paired; }
    QString remoteId() const { return m_remoteId; }
    QString remoteText() const { return m_remoteText; }
    void send(const QJsonObject &message);
    void close();

    // HMAC-SHA256 under `secret` of `label`, both peers' ids and both nonces, each field with its
    // length, always in the order accepting side then connecting side: an answer is valid only
    // for the link, the direction and the pair of peers it was made for, so it can neither be
    // replayed as a challenge nor reflected onto another link.
    static QByteArray proof(const QByteArray &secret, const char *label, const QString &acceptingId,
                            const QString &connectingId, const QByteArray &acceptingNonce, const QByteArray &connectingNonce);

signals:
    void pairedUp(qv::tethering::PeerLink *link);
    void resource(const QJsonObject &message);
    void closed(qv::tethering::PeerLink *link);

private:
    void readLines();
    void handle(const QJsonObject &message);
    void fail();
    bool acceptableRemote(const QString &id, const QByteArray &nonce) const;

    QTcpSocket *m_socket;
    Role m_role;
    QString m_ownId, m_ownText;
    QByteArray m_secret;
    QByteArray m_ownNonce, m_remoteNonce;
    QString m_remoteId, m_remoteText;
    NonceGuard m_isOwnNonce;
    QTimer *m_deadline;
    bool m_paired = false;
    bool m_closed = false;
};

} // namespace qv::tethering
