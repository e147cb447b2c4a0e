#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class ConfigurationRow;

// Sends one e-mail over SMTP with the settings of the configuration row, and obtains and
// refreshes the OAuth2 token of the "OA2" mode. Failures are written to "qemail.txt" in the data
// folder and returned to the caller; no secret is ever written there.
//
// Deployment settings, section [Mail]: IdentityPlatform (base address of the token endpoint),
// ClientId, ClientSecret, RelayUrl (the sign-in relay), CAFile (extra trusted roots),
// TimeoutMs (each SMTP conversation or HTTP call, default 60000).
class TQEmail
{
public:
    TQEmail(ConfigurationRow *pDS, const QString &sPath);

    // True when the server accepted the message; otherwise the reason is in lastError() and in
    // qemail.txt. Recipients and attachments are ";"-separated lists.
    bool SendCKEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                     const QString &sCC, const QString &sBCC);
    QString lastError() const { return m_lastError; }
    // The last failure was the server refusing the recipient's address for good.
    bool lastRecipientRefused() const { return m_lastRecipientRefused; }

    void SaveMsg(const QString &sText) const;
    void ShowMsg(const QString &sText) const;

    // Opens the relay's sign-in page for the address through the URL opener.
    bool GetTokenMicrosoftOAUTH2Web(const QString &sEmail) const;
    QUrl signInPageUrl(const QString &sEmail) const;
    // The token JSON the relay holds for the address; empty on failure.
    QString GetTokenMicrosoftOAUTH2WebCompleted(const QString &sEmail) const;
    // The token JSON with new "access_token" and "refresh_token", indented; empty on failure.
    QString RefreshTokenMicrosoftOAUTH2(const QString &sToken) const;

    // The data module wires these to its message box and to the desktop's browser.
    void setMessageHandler(std::function<void(const QString &)> handler) { m_showMsg = std::move(handler); }
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    ConfigurationRow *pDSConfig = nullptr;
    QString sSavePath;

private:
    bool fail(const QString &error, const QStringList &secrets = {});

    QString m_lastError;
    bool m_lastRecipientRefused = false;
    std::function<void(const QString &)> m_showMsg;
    std::function<bool(const QUrl &)> m_openUrl;
};
