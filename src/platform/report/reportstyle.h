#pragma once

#include "platform/report/reporttemplate.h"

#include <QFont>
#include <QImage>

namespace qv::report {

// The blank kept between a memo's frame and its text, millimetres.
inline constexpr qreal kMemoPadding = 0.5;

QFont reportFont(const ReportObject &object);
// QPainter text flags for a memo: its alignment and word wrapping.
int textFlags(const ReportObject &object);
// The height in millimetres the memo's text needs at the memo's width, padding included.
qreal textHeight(const ReportObject &object, const QString &text);
// A QR code of `text` with error correction level M, one pixel per module and the four-module
// quiet zone readers need; null when the text is too long for any QR version.
QImage qrCodeImage(const QString &text);

} // namespace qv::report
