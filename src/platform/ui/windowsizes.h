#pragma once

#include <QSize>
#include <QString>

namespace qv::ui {

// The size each window had when the user last closed it, kept per user (not in the shared data
// folder: two people at screens of different sizes keep their own).
namespace WindowSizes {

// An invalid size when the window was never closed before.
QSize stored(const QString &window);
void store(const QString &window, const QSize &size);

} // namespace WindowSizes

} // namespace qv::ui
