#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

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

    bool isPaired() const { return m_paired; }
    QString remoteId() const { return m_remoteId; }
    QString remoteText() const { return m_remoteText; }
    void send(const QJsonObject &message);
    void close();

    // HMAC-SHA256 of `label` and the two nonces under `secret`, so that an answer can never be
    // replayed as a challenge or the other way round.
    static QByteArray proof(const QByteArray &secret, const char *label, const QByteArray &first, const QByteArray &second);

signals:
    void pairedUp(qv::tethering::PeerLink *link);
    void resource(const QJsonObject &message);
    void closed(qv::tethering::PeerLink *link);

private:
    void readLines();
    void handle(const QJsonObject &message);
    void fail();

    QTcpSocket *m_socket;
    Role m_role;
    QString m_ownId, m_ownText;
    QByteArray m_secret;
    QByteArray m_ownNonce, m_remoteNonce;
    QString m_remoteId, m_remoteText;
    QTimer *m_deadline;
    bool m_paired = false;
    bool m_closed = false;
};

} // namespace qv::tethering
