#pragma once

#include <QLibrary>
#include <QString>

#include <optional>

namespace qv::mail {

// What the mail program library is handed for one message.
struct MapiMessage
{
    QString to, cc, bcc, subject, body, files;
    bool highPriority = false;
    bool readReceipt = false;
    bool dialog = false;
};

// The optional mail program library libqMapi.so, loaded only from the program folder (never the
// data folder: whatever the database can write there must not become code). Unloaded with the
// object.
class MapiLibrary
{
public:
    explicit MapiLibrary(const QString &programFolder = QString());
    ~MapiLibrary();

    bool loaded() const { return m_send != nullptr; }
    // Why the library cannot be used; empty when it can.
    QString error() const { return m_error; }
    // The export's result (nonzero: handed over); no value when the library or export is missing.
    // Flushes the queues after a handed-over message the user was to see, as the callers expect.
    std::optional<int> sendEmail(const MapiMessage &message);

private:
    QLibrary m_library;
    void *m_send = nullptr;
    void *m_flush = nullptr;
    QString m_error;
};

} // namespace qv::mail
