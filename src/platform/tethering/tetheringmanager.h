#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace qv::tethering {

struct TetheringSettings
{
    QString text;                 // this manager's name, shown to paired peers
    QString group;                // peers see each other only inside the same group
    QByteArray secret;            // shared by the peers; without one nothing pairs
    QHostAddress bindAddress = QHostAddress::AnyIPv4;
    quint16 discoveryPort = 47800; // the first of `discoveryPorts` consecutive UDP ports
    int discoveryPorts = 8;
    QList<QHostAddress> announceTo = {QHostAddress::Broadcast, QHostAddress::LocalHost};
    int announceIntervalMs = 1000;
    int timeoutMs = 5000;         // connecting and pairing each end within this

    // deploy.ini [Tethering]: Secreto, Puerto, Puertos, Direcciones (comma-separated addresses).
    static TetheringSettings fromDeploySettings();
};

class PeerLink;

// Finds peers of the same group (UDP announcements on a range of ports, so several instances
// fit on one machine), links with them over TCP (JSON lines), and pairs only with a peer that
// proves it holds the same secret: each side answers the other's random challenge with its
// HMAC-SHA256 under the secret; the secret itself never travels.
class TetheringManager : public QObject
{
    Q_OBJECT
public:
    explicit TetheringManager(TetheringSettings settings, QObject *parent = nullptr);
    ~TetheringManager() override;

    // Starts listening and announcing (the automatic discovery and connection). False, with
    // errorString(), when there is no secret or no port to listen on.
    bool start();
    void stop();
    QString errorString() const { return m_error; }
    const TetheringSettings &settings() const { return m_settings; }

    // The texts of the paired peers' managers, first paired first.
    QStringList remoteProfiles() const;
    // Sends a text (or bytes) resource to the first paired peer; false when there is none.
    bool sendString(const QString &description, const QString &value);
    bool sendStream(const QString &description, const QByteArray &bytes);

signals:
    void paired(const QString &remoteText);
    void unpaired(const QString &remoteText);
    void stringReceived(const QString &description, const QString &value);
    void streamReceived(const QString &description, const QByteArray &bytes);

private:
    void announce();
    void readAnnouncements();
    void acceptLink();
    void adopt(PeerLink *link);
    void linkPaired(PeerLink *link);
    void linkClosed(PeerLink *link);

    TetheringSettings m_settings;
    QString m_id;
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_server = nullptr;
    QTimer *m_announcer = nullptr;
    QList<PeerLink *> m_links;
    QHash<QString, qint64> m_refusedUntil;
    QString m_error;
};

} // namespace qv::tethering
