#pragma once

#include <QString>

#include <optional>

// Secrets the program keeps in the configuration row for its own use (the SMTP password or
// token, the signing certificate's password) are stored protected: AES-256-GCM under the
// installation's key, as "qvp1:" + Base64 of nonce, ciphertext and tag. Values written in clear
// by older versions keep working and are stored protected at their next write. A value in the
// protected form that does not decrypt (the key changed, or another machine without the shared
// key) is an error: it is never taken for the secret itself, and never protected a second time.
//
// The key is the deployment setting [Secrets] ProtectKey (64 hexadecimal digits), shared by every
// machine of an installation; without it, a key made for this user on first use and kept in the
// user's configuration folder (readable by the user only).
// Empty, with `ok` false, when no key can be had (the per-user key cannot be written): the caller
// must then refuse to store rather than store the secret in clear.
// A value already in the protected form comes back as it is: for values the program itself
// moves between rows and tokens, never for what a user types.
QString ProtectSecret(const QString &clearText, bool *ok = nullptr);
// What a user typed, always protected, even when it looks like the protected form: a password
// that happens to start with "qvp1:" is still a password and never stored as it was typed.
QString ProtectTypedSecret(const QString &clearText, bool *ok = nullptr);
// The clear secret; a value not in the protected form is clear text already. Nothing when the
// value is in the protected form but this installation's key does not open it.
std::optional<QString> UnprotectSecret(const QString &stored);

// True when the value is in the protected form (whether or not this installation can open it):
// the prefix and Base64 of at least a nonce and a tag.
bool IsProtectedSecret(const QString &stored);

// What the user is told when the stored value of `column` cannot be decrypted.
QString UnreadableSecretMessage(const QString &column);
