#include "platform/report/reportstyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>

#include <qrencode.h>

namespace qv::report {

namespace {

// Text is measured at a fixed, fine resolution so that every device lays out the same way.
constexpr qreal kMeasureDpi = 720;

const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return image;
    }();
    return device;
}

} // namespace

QStringList reportFontFamilies(const QString &family)
{
    // Templates name the office families. Each is drawn with its metric-compatible free family,
    // which the program installs with itself, so that text takes the same room and the page
    // looks the same on every machine whatever else it has installed.
    static const QHash<QString, QString> compatible{
        {QStringLiteral("arial"), QString::fromLatin1(kSansFamily)},
        {QStringLiteral("helvetica"), QString::fromLatin1(kSansFamily)},
        {QStringLiteral("sans-serif"), QString::fromLatin1(kSansFamily)},
        {QStringLiteral("times new roman"), QString::fromLatin1(kSerifFamily)},
        {QStringLiteral("times"), QString::fromLatin1(kSerifFamily)},
        {QStringLiteral("serif"), QString::fromLatin1(kSerifFamily)},
        {QStringLiteral("courier new"), QString::fromLatin1(kMonoFamily)},
        {QStringLiteral("courier"), QString::fromLatin1(kMonoFamily)},
        {QStringLiteral("monospace"), QString::fromLatin1(kMonoFamily)},
    };
    const QString named = family.trimmed();
    QStringList families;
    const QString substitute = compatible.value(named.toLower());
    if (!substitute.isEmpty())
        families << substitute;
    // Any other family is used where the machine has it; where it does not, the page falls back
    // to the installed sans family rather than to whatever the machine would pick.
    else if (!named.isEmpty() && QFontDatabase::hasFamily(named))
        families << named;
    for (const char *fallback : {kSansFamily, kFallbackFamily})
        if (!families.contains(QString::fromLatin1(fallback)))
            families << QString::fromLatin1(fallback);
    return families;
}

QFont reportFont(const ReportObject &object)
{
    QFont font;
    font.setFamilies(reportFontFamilies(object.fontFamily));
    font.setPointSizeF(object.fontSize > 0 ? object.fontSize : 10);
    font.setBold(object.bold);
    font.setItalic(object.italic);
    font.setUnderline(object.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int textFlags(const ReportObject &object)
{
    int flags = int(object.align);
    if (object.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

qreal textHeight(const ReportObject &object, const QString &text)
{
    const qreal pxPerMm = kMeasureDpi / 25.4;
    const QFontMetricsF metrics(reportFont(object), &measureDevice());
    const qreal width = qMax<qreal>(1, (object.rect.width() - 2 * kMemoPadding) * pxPerMm);
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, width, 1e7), textFlags(object), text);
    return needed.height() / pxPerMm + 2 * kMemoPadding;
}

QImage qrCodeImage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int quiet = 4;
    const int size = code->width + 2 * quiet;
    QImage image(size, size, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + quiet, y + quiet, 1);
    QRcode_free(code);
    return image;
}

} // namespace qv::report
