/*
 * Reads and writes one size per window name in a per-user INI file, which is opened on first use
 * and shared by both functions.
 */
#include "platform/ui/windowsizes.h"

#include <QSettings>

namespace qv::ui::WindowSizes {

namespace {

QSettings &settings()
{
    static QSettings file(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvel"), QStringLiteral("ventanas"));
    return file;
}

QString keyOf(const QString &window)
{
    return QStringLiteral("Size/") + window;
}

} // namespace

QSize stored(const QString &window)
{
    const QSize size = settings().value(keyOf(window)).toSize();
    // QSize counts 0 x 0 as valid, so isEmpty() is needed to turn away a zero width or height.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void store(const QString &window, const QSize &size)
{
    if (window.isEmpty() || size.isEmpty())
        return;
    settings().setValue(keyOf(window), size);
    settings().sync();
}

} // namespace qv::ui::WindowSizes
