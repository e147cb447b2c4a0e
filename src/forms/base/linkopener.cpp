/*
 * Decides what a link or mail text points to and opens it through the data module. OpenMail
 * composes a message for a plain address and passes other texts to OpenLink, which has
 * classifyLink sort them into web, mail, file or refused. classifyLink only looks at the text; the
 * file check, the user's consent and the warnings belong to OpenLink.
 */
#include "forms/base/linkopener.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"
#include "platform/web/safewebpage.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qv::forms {

LinkTarget classifyLink(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // Paths are tested before schemes, because the "C:" of "C:\x" would otherwise read as a scheme
    // named "c".
    if (t.startsWith(QLatin1Char('/')) || drive.match(t).hasMatch())
        return {LinkTarget::Kind::File, QUrl::fromLocalFile(t)};
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(t);
    // "localhost:8080" also fits the scheme pattern, so a colon followed by nothing but digits up
    // to a slash or the end is taken as a port.
    if (!m.hasMatch() || t.contains(QRegularExpression(QStringLiteral("^[^:/]+:\\d+(/|$)")))) {
        // A host without scheme ("www.quorvel.es", "quorvel.es:8080/x") is a web address.
        const QUrl url(QStringLiteral("http://") + t, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() && !t.contains(QLatin1Char(' ')))
            return {LinkTarget::Kind::Web, url};
        return {};
    }
    // Lower case lets "HTTP:" and "MailTo:" match the names below.
    const QString name = m.captured(1).toLower();
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    if ((name == QLatin1String("http") || name == QLatin1String("https")) && !url.host().isEmpty())
        return {LinkTarget::Kind::Web, url};
    if (name == QLatin1String("mailto") && !url.path().isEmpty())
        return {LinkTarget::Kind::Mail, url};
    if (name == QLatin1String("file") && url.isLocalFile())
        return {LinkTarget::Kind::File, url};
    return {};
}

bool OpenLink(QWidget *parent, const QString &text)
{
    // A blank field is no mistake of the user's: it returns without the warning that refused texts
    // get.
    if (text.trimmed().isEmpty())
        return false;
    const LinkTarget target = classifyLink(text);
    const QString title = dm().sSoftware;
    switch (target.kind) {
    case LinkTarget::Kind::Web:
    case LinkTarget::Kind::Mail:
        return dm().OpenUrl(target.url);
    case LinkTarget::Kind::File: {
        const QString path = target.url.toLocalFile();
        if (!QFileInfo::exists(path)) {
            qv::ui::Dialogs::warning(parent, title, qv::i18n::tr("No se encuentra el archivo %1").arg(path));
            return false;
        }
        // The order matters: OpenUrl runs only once the user has agreed, and a refusal returns
        // false with no further message.
        return qv::web::agreesToOpenFile(parent, path) && dm().OpenUrl(target.url);
    }
    case LinkTarget::Kind::Refused:
        break;
    }
    qv::ui::Dialogs::warning(parent, title,
                             qv::i18n::tr("Solo se abren direcciones web (http, https) y de correo: %1").arg(text.trimmed()));
    return false;
}

bool OpenMail(QWidget *parent, const QString &text)
{
    const QString address = text.trimmed();
    if (!address.contains(QLatin1Char('@')) || address.contains(QLatin1Char(':')))
        return OpenLink(parent, address);
    return dm().SendEmail(address, dm().ConfigValue(QStringLiteral("EmailAsunto")).toString(),
                          dm().ConfigValue(QStringLiteral("EmailCuerpo")).toString(), QString(), true);
}

} // namespace qv::forms
