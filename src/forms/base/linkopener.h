#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace qv::forms {

// What a link or mail field's text may open. Text in these fields comes from the database, so it
// is never handed to the desktop as it is: only web and mail addresses open at once, a file of
// this machine only after the user agrees, and anything else (another scheme, a program) never.
struct LinkTarget
{
    enum class Kind { Web, Mail, File, Refused };
    Kind kind = Kind::Refused;
    QUrl url;
};

// "https://…", "http://…", "www.…" or a bare host → Web; "mailto:…" → Mail; "/path", "file:…"
// or "C:\…" → File; any other scheme → Refused. Blanks around the text are ignored.
LinkTarget classifyLink(const QString &text);

// Double click of link fields: opens the text through the data module's OpenUrl. A file asks
// first; a refused scheme is reported. True when something was opened.
bool OpenLink(QWidget *parent, const QString &text);

// Start click of mail fields: an address with "@" gets a mail with the configuration's
// EmailAsunto and EmailCuerpo, the composer shown; any other text is opened as a link.
bool OpenMail(QWidget *parent, const QString &text);

} // namespace qv::forms
