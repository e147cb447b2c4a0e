/*
 * Fetches http(s) addresses for scripts and turns the bytes into text, a file or a picture. A bad
 * address, undecodable bytes or an unusable target throws ScriptError, while a request that gets
 * no successful answer only yields an empty result, so callers must handle both outcomes.
 */
#include "core/script/urlreads.h"

#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/net/httpclient.h"
#include "platform/script/scripterror.h"
#include "platform/text/textconversion.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QUrl>

using qv::script::ScriptError;

namespace UrlReads {

std::optional<QByteArray> read(const QString &sURL, bool bypassCache)
{
    const QUrl url(sURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw ScriptError(qv::i18n::tr("«%1» no es una dirección http(s) válida.").arg(sURL));
    qv::net::HttpRequest request;
    request.url = url;
    const int ms = qv::ini::DeploySettings::value(QStringLiteral("Scripts"), QStringLiteral("HttpTimeoutMs")).toInt();
    // Zero, negative or unreadable settings fall back to 30 seconds, so a request is never sent
    // without a positive timeout.
    request.timeoutMs = ms > 0 ? ms : 30000;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Quorvel")));
    if (bypassCache)
        request.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    const qv::net::HttpResponse answer = qv::net::HttpClient::send(request);
    if (!answer.success())
        return std::nullopt;
    return answer.body;
}

QString decode(const QByteArray &bytes, const QString &sEncoding)
{
    // Names are matched case-sensitively and unmatched ones keep ASCII, so "utf8" is decoded as
    // ASCII, not as UTF-8.
    const char *from = "ASCII";
    if (sEncoding == u"ANSI")
        from = "WINDOWS-1252";
    else if (sEncoding == u"UTF8")
        from = "UTF-8";
    else if (sEncoding == u"Unicode")
        from = "UTF-16LE";
    else if (sEncoding == u"UTF7")
        from = "UTF-7";
    const auto text = qv::text::toUnicode(bytes, from);
    if (!text)
        throw ScriptError(text.error);
    return *text.value;
}

QString qGetInetURL(const QString &sURL, const QString &sFile, const QString &sEncoding)
{
    const std::optional<QByteArray> body = read(sURL, false);
    if (!body)
        return {};
    if (!sFile.isEmpty()) {
        // The file gets the raw bytes, before decoding, so it stays written even if decode throws.
        // QSaveFile replaces an existing file only on commit, so a failed write leaves the old one
        // intact.
        QSaveFile file(sFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(*body) != body->size() || !file.commit())
            throw ScriptError(qv::i18n::tr("No se pudo escribir %1: %2").arg(sFile, file.errorString()));
    }
    return decode(*body, sEncoding);
}

void showPicture(QObject *target, const QByteArray &bytes)
{
    if (!target)
        throw ScriptError(qv::i18n::tr("No se indicó dónde mostrar la imagen."));
    QImage image;
    if (!image.loadFromData(bytes))
        throw ScriptError(qv::i18n::tr("Los datos recibidos no son una imagen."));
    if (auto *label = qobject_cast<QLabel *>(target)) {
        label->setPixmap(QPixmap::fromImage(image));
        return;
    }
    // setProperty returns false for an undeclared property, which is how an object unable to show
    // pictures is detected.
    if (!target->setProperty("picture", image))
        throw ScriptError(qv::i18n::tr("%1 no puede mostrar imágenes.").arg(target->objectName()));
}

} // namespace UrlReads
