#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QObject;

// URL reads of the scripts: http(s) only, through the program's HTTP client with its timeouts and
// certificate checks. Another scheme or a malformed address throws ScriptError.
namespace UrlReads {

// The body of a 2xx answer; no value when the address could not be read.
std::optional<QByteArray> read(const QString &sURL, bool bypassCache);
// Decodes with the named encoding: "ANSI" (Windows-1252), "UTF8", "Unicode" (UTF-16LE), "UTF7",
// "ASCII" and any other name. Bytes the encoding cannot hold throw ScriptError.
QString decode(const QByteArray &bytes, const QString &sEncoding);
// qGetInetURL: the decoded body, also written to sFile when given; empty when the read failed.
QString qGetInetURL(const QString &sURL, const QString &sFile, const QString &sEncoding);
// Shows the picture in `target` (a label, or an object with a "picture" property); throws
// ScriptError when the bytes are no picture or the object cannot show one.
void showPicture(QObject *target, const QByteArray &bytes);

} // namespace UrlReads
