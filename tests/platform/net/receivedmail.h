#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

// The messages the mail peer received, as its Python reader parsed them. Tests run in parallel
// against one peer, so each test finds its own message by a subject nobody else uses.
namespace qv::test {

inline QString mailDir()
{
    return qEnvironmentVariable("QV_SMTP_MAILDIR");
}

inline bool mailPeerRunning()
{
    return !mailDir().isEmpty() && !qEnvironmentVariable("QV_SMTP_PLAIN_PORT").isEmpty();
}

inline int mailPort(const char *flavour)
{
    return qEnvironmentVariableIntValue(flavour);
}

// Every received message `accept` takes, waiting until there are `expected` of them or the time
// is up.
template<typename Accept>
QList<QJsonObject> receivedMails(Accept accept, int expected, int waitMs = 3000)
{
    QList<QJsonObject> found;
    QDeadlineTimer deadline(waitMs);
    do {
        found.clear();
        const QDir dir(mailDir());
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
            if (accept(mail))
                found << mail;
        }
        if (found.size() >= expected)
            break;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return found;
}

// The received message with that subject, or an empty object after a short wait.
inline QJsonObject receivedMail(const QString &subject, int waitMs = 3000)
{
    const QList<QJsonObject> found = receivedMails(
        [&subject](const QJsonObject &mail) { return mail.value(QStringLiteral("subject")).toString() == subject; }, 1, waitMs);
    return found.isEmpty() ? QJsonObject() : found.first();
}

} // namespace qv::test
