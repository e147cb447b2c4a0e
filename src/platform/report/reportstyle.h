#pragma once

#include "platform/report/reporttemplate.h"

#include <QFont>
#include <QImage>
#include <QStringList>

namespace qv::report {

// The blank kept between a memo's frame and its text, millimetres.
inline constexpr qreal kMemoPadding = 0.5;

// The families reports are drawn with (Debian: fonts-liberation2, with fonts-dejavu-core as the
// last resort); scripts/deps/fonts.apt installs them.
inline constexpr const char *kSansFamily = "Liberation Sans";
inline constexpr const char *kSerifFamily = "Liberation Serif";
inline constexpr const char *kMonoFamily = "Liberation Mono";
inline constexpr const char *kFallbackFamily = "DejaVu Sans";

// The families asked for, in order, for a template's font family: the installed metric-compatible
// family for the office families, the family itself when the machine has it, then the fallbacks.
QStringList reportFontFamilies(const QString &family);
QFont reportFont(const ReportObject &object);
// QPainter text flags for a memo: its alignment and word wrapping.
int textFlags(const ReportObject &object);
// The height in millimetres the memo's text needs at the memo's width, padding included.
qreal textHeight(const ReportObject &object, const QString &text);
// A QR code of `text` with error correction level M, one pixel per module and the four-module
// quiet zone readers need; null when the text is too long for any QR version.
QImage qrCodeImage(const QString &text);

} // namespace qv::report
