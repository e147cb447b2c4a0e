#pragma once

#include <QString>

#include <memory>
#include <optional>

class ConfigurationRow;
class TDataModuleMain;
class TQEmail;
namespace qv::mail {
class MapiLibrary;
}

// The transport of a sending run, chosen once for the whole run: the desktop's mail program
// when the configuration asks for it and its library is there, SMTP otherwise. The configured
// copies (SMTPEmailCC, SMTPEmailBCC) go with every mail either way; priority and read receipt
// are the configuration's unless the run brings its own (a newsletter stores them).
class BulkMailer
{
public:
    struct Flags
    {
        std::optional<bool> highPriority;
        std::optional<bool> readReceipt;
    };
    explicit BulkMailer(TDataModuleMain &dm, const Flags &flags = {});
    ~BulkMailer();

    // True when the mail was handed over or accepted; otherwise the reason is in *error, and
    // *refused tells whether the server refused the address for good (other addresses may go).
    bool send(const QString &to, const QString &subject, const QString &body, const QString &files, QString *error,
              bool *refused = nullptr);
    bool usesMailProgram() const { return m_library != nullptr; }

private:
    QString m_cc, m_bcc;
    bool m_highPriority = false;
    bool m_readReceipt = false;
    std::unique_ptr<qv::mail::MapiLibrary> m_library;
    std::unique_ptr<ConfigurationRow> m_row;
    std::unique_ptr<ConfigurationRow> m_overlay;
    std::unique_ptr<TQEmail> m_smtp;
};
