#include "platform/barcode/barcode.h"

#include "platform/i18n/translate.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <zint.h>

namespace qv::barcode {

namespace {

struct KindInfo
{
    BarcodeKind kind;
    const char *name;
    int symbology;
};

// In the order the settings text is searched.
constexpr std::array<KindInfo, 11> kSearchOrder{{
    {BarcodeKind::Code128, "128", BARCODE_CODE128},
    {BarcodeKind::Code39Extended, "39Ext", BARCODE_EXCODE39},
    {BarcodeKind::Code39, "39", BARCODE_CODE39},
    {BarcodeKind::Code93Extended, "93Ext", BARCODE_CODE93},
    {BarcodeKind::Code93, "93", BARCODE_CODE93},
    {BarcodeKind::Ean13, "EAN13", BARCODE_EANX},
    {BarcodeKind::Ean8, "EAN8", BARCODE_EANX},
    {BarcodeKind::Msi, "MSI", BARCODE_MSI_PLESSEY},
    {BarcodeKind::Interleaved2of5, "2Of5", BARCODE_C25INTER},
    {BarcodeKind::UpcA, "UPCA", BARCODE_UPCA},
    {BarcodeKind::UpcE, "UPCE", BARCODE_UPCE},
}};

constexpr KindInfo kQr{BarcodeKind::Qr, "QR", BARCODE_QRCODE};

const KindInfo &info(BarcodeKind kind)
{
    for (const KindInfo &k : kSearchOrder) {
        if (k.kind == kind)
            return k;
    }
    return kQr;
}

struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// The fixed lengths the EAN and UPC kinds take, with or without their check digit. The library
// would silently switch between EAN-8 and EAN-13 by length, so each kind keeps to its own.
std::pair<int, int> digitsAccepted(BarcodeKind kind)
{
    switch (kind) {
    case BarcodeKind::Ean13: return {12, 13};
    case BarcodeKind::Ean8: return {7, 8};
    case BarcodeKind::UpcA: return {11, 12};
    case BarcodeKind::UpcE: return {6, 8};
    default: return {0, 0};
    }
}

QString checkValue(const QString &value, BarcodeKind kind)
{
    if (value.isEmpty())
        return qv::i18n::tr("No hay valor para el código de barras");
    const auto [shortest, longest] = digitsAccepted(kind);
    if (shortest > 0) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (!digits.match(value).hasMatch() || value.size() < shortest || value.size() > longest)
            return qv::i18n::tr("El código %1 admite de %2 a %3 dígitos: %4")
                .arg(kindName(kind)).arg(shortest).arg(longest).arg(value);
    }
    // The plain kinds carry only their own character set; the extended ones any ASCII.
    static const QRegularExpression plain39(QStringLiteral("^[0-9A-Z\\-. $/+%]+$"));
    if ((kind == BarcodeKind::Code39 || kind == BarcodeKind::Code93) && !plain39.match(value).hasMatch())
        return qv::i18n::tr("El código %1 solo admite dígitos, mayúsculas y - . $ / + %: %2")
            .arg(kindName(kind), value);
    return QString();
}

// The GS1 check digit of the digits before it (EAN, UPC).
int gs1CheckDigit(QStringView digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digits.at(digits.size() - 1 - i).digitValue();
        sum += (i % 2 == 0) ? 3 * d : d;
    }
    return (10 - sum % 10) % 10;
}

QImage toImage(const zint_symbol &symbol)
{
    QImage image(symbol.bitmap_width, symbol.bitmap_height, QImage::Format_RGB888);
    const int rowBytes = symbol.bitmap_width * 3;
    for (int y = 0; y < symbol.bitmap_height; ++y)
        memcpy(image.scanLine(y), symbol.bitmap + qsizetype(y) * rowBytes, size_t(rowBytes));
    return image;
}

bool isAscii(const QString &value)
{
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The least a reader decodes on screen: two pixels a module (one pixel blurs into its
// neighbours), and linear bars this many pixels tall.
constexpr int MinimumPixelsPerModule = 2;
constexpr int MinimumBarHeight = 20;

} // namespace

BarcodeKind kindFromText(const QString &text)
{
    BarcodeKind kind = BarcodeKind::Qr;
    for (const KindInfo &k : kSearchOrder) {
        if (text.contains(QLatin1String(k.name))) {
            kind = k.kind;
            break;
        }
    }
    if (text.contains(QLatin1String("UPCA")))
        kind = BarcodeKind::UpcA;
    if (text.contains(QLatin1String("UPCE")))
        kind = BarcodeKind::UpcE;
    return kind;
}

QString kindName(BarcodeKind kind)
{
    return QLatin1String(info(kind).name);
}

BarcodeImage renderBarcode(const QString &value, BarcodeKind kind, const BarcodeOptions &options)
{
    if (const QString error = checkValue(value, kind); !error.isEmpty())
        return {QImage(), error};

    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return {QImage(), qv::i18n::tr("No hay memoria para el código de barras")};
    symbol->symbology = info(kind).symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->scale = float(qBound(1, options.moduleWidth, 50)) / 2.0f; // the library's scale 1 is 2 pixels
    symbol->height = float(qBound(1, options.height, 1000));
    symbol->show_hrt = options.humanReadable ? 1 : 0;
    // Readers guess the character set of undeclared QR bytes, and guess Latin-1 accents wrong:
    // text beyond ASCII goes as UTF-8 with its declaration.
    if (kind == BarcodeKind::Qr && !isAscii(value))
        symbol->eci = 26;
    if (options.quietZones)
        symbol->output_options |= BARCODE_QUIET_ZONES;

    // Given in full, an EAN-8 would be read by length as an EAN-13 with leading zeros: its check
    // digit is verified here and the library adds it back.
    QString encoded = value;
    if (kind == BarcodeKind::Ean8 && value.size() == 8) {
        if (gs1CheckDigit(QStringView(value).first(7)) != value.at(7).digitValue())
            return {QImage(), qv::i18n::tr("El dígito de control del código %1 no es correcto: %2").arg(kindName(kind), value)};
        encoded.chop(1);
    }
    const QByteArray utf8 = encoded.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                              int(utf8.size()), 0);
    if (rc >= ZINT_ERROR)
        return {QImage(), qv::i18n::tr("No se puede generar el código %1 de «%2»: %3")
                              .arg(kindName(kind), value, QString::fromUtf8(symbol->errtxt))};
    return {toImage(*symbol), QString()};
}

bool paintBarcode(QPainter &painter, const QRectF &target, const QString &value, BarcodeKind kind, QString *error)
{
    BarcodeOptions options;
    options.moduleWidth = 1; // one pixel per module: the image's size counts the modules
    BarcodeImage rendered = renderBarcode(value, kind, options);
    if (!rendered) {
        if (error)
            *error = rendered.error;
        return false;
    }
    const QSize natural = rendered.image.size();
    // Readers need every module the same whole number of pixels wide. A linear code grows by
    // whole modules to the width and takes the whole height (bars only grow taller); a QR code
    // grows by whole modules both ways.
    // Counted in the device's pixels: a printer has many more of them than the report's units.
    const QRectF device = painter.deviceTransform().mapRect(target);
    const bool square = kind == BarcodeKind::Qr;
    const int across = int(square ? std::min(device.width(), device.height()) : device.width());
    const int pixels = natural.width() > 0 ? across / natural.width() : 0;
    const int minimumHeight = square ? natural.height() * MinimumPixelsPerModule : MinimumBarHeight;
    if (pixels < MinimumPixelsPerModule || device.height() < minimumHeight) {
        if (error)
            *error = qv::i18n::tr("El control es demasiado pequeño para el código %1: necesita al menos %2 × %3 píxeles")
                         .arg(kindName(kind))
                         .arg(natural.width() * MinimumPixelsPerModule)
                         .arg(minimumHeight);
        return false;
    }
    const QSizeF size(natural.width() * pixels, square ? natural.height() * pixels : device.height());
    // Whole device pixels, so no module comes out a pixel narrower than its neighbours.
    const QPointF corner(std::floor(device.center().x() - size.width() / 2), std::floor(device.center().y() - size.height() / 2));
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(corner, size), rendered.image);
    painter.restore();
    return true;
}

} // namespace qv::barcode
