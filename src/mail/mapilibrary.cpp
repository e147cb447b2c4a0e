/*
 * Loads an optional shared library and sends one message through its exported function. The
 * constructor does the finding, loading and resolving; a failure at one of these steps leaves
 * m_send null and a reason in m_error. sendEmail relies on that pointer alone, so a failed load
 * needs no other check.
 */
#include "mail/mapilibrary.h"

#include "mapi/qmapi.h"
#include "platform/i18n/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv::mail {

namespace {
// The pointer is into the string's own buffer, so the string must outlive the call and stay
// unchanged during it.
const char16_t *utf16(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}
} // namespace

MapiLibrary::MapiLibrary(const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("libqMapi.so"));
    if (!QFileInfo(path).isFile()) {
        m_error = qv::i18n::tr("No se encuentra la biblioteca de correo %1").arg(path);
        return;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = qv::i18n::tr("No se puede cargar la biblioteca de correo: %1").arg(m_library.errorString());
        return;
    }
    m_send = reinterpret_cast<void *>(m_library.resolve("QMapiSendEmail"));
    m_flush = reinterpret_cast<void *>(m_library.resolve("QMapiFlushQueues"));
    // Only the send export is required; a library without the flush export still counts as loaded.
    if (!m_send)
        m_error = qv::i18n::tr("La biblioteca de correo no tiene la función QMapiSendEmail");
}

MapiLibrary::~MapiLibrary()
{
    if (m_library.isLoaded())
        m_library.unload();
}

std::optional<int> MapiLibrary::sendEmail(const MapiMessage &m)
{
    // No value means that nothing was called, which differs from a result of 0 returned by the
    // library.
    if (!m_send)
        return std::nullopt;
    const auto send = reinterpret_cast<QMapiSendEmailFunction>(m_send);
    const int result = send(nullptr, 1, utf16(m.to), utf16(m.cc), utf16(m.bcc), utf16(m.subject), utf16(m.body),
                            utf16(m.files), m.highPriority ? 1 : 0, m.readReceipt ? 1 : 0, m.dialog ? 1 : 0);
    if (result != 0 && m_flush && m.dialog)
        reinterpret_cast<QMapiFlushQueuesFunction>(m_flush)(nullptr, 1);
    return result;
}

} // namespace qv::mail
