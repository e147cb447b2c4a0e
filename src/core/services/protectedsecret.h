#pragma once

#include <QString>

// Secrets the program keeps in the configuration row for its own use (the SMTP password or
// token, the signing certificate's password) are stored protected: AES-256-GCM under the
// installation's key, as "qvp1:" + Base64 of nonce, ciphertext and tag. A stored value that does
// not decrypt is taken as clear text, so values written in clear keep working and are stored
// protected at their next write.
//
// The key is the deployment setting [Secrets] ProtectKey (64 hexadecimal digits), shared by every
// machine of an installation; without it, a key made for this user on first use and kept in the
// user's configuration folder (readable by the user only).
// Empty, with `ok` false, when no key can be had (the per-user key cannot be written): the caller
// must then refuse to store rather than store the secret in clear.
QString ProtectSecret(const QString &clearText, bool *ok = nullptr);
QString UnprotectSecret(const QString &stored);

// True when the value is in the protected form (whether or not this installation can open it).
bool IsProtectedSecret(const QString &stored);
