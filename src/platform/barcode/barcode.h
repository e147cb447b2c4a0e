#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace qv::barcode {

// The symbologies the program's bar-code controls draw.
enum class BarcodeKind {
    Code128,
    Code39Extended,
    Code39,
    Code93Extended,
    Code93,
    Ean13,
    Ean8,
    Msi,
    Interleaved2of5,
    UpcA,
    UpcE,
    Qr,
};

// The kind a field's settings text names: the first of "128", "39Ext", "39", "93Ext", "93",
// "EAN13", "EAN8", "MSI", "2Of5" found in it decides, then "UPCA" and after it "UPCE" take
// precedence when present; a text that names none gives a QR code.
BarcodeKind kindFromText(const QString &text);

// The program's own name of a kind ("128", "39Ext", ..., "QR").
QString kindName(BarcodeKind kind);

struct BarcodeOptions
{
    int moduleWidth = 2;      // pixels per narrow bar or QR module
    int height = 50;          // bar height in modules (linear kinds; QR is square)
    bool humanReadable = false;
    bool quietZones = true;   // the blank margins readers need around the symbol
};

struct BarcodeImage
{
    QImage image;  // null when the value cannot be encoded
    QString error; // why, in the user's language

    explicit operator bool() const { return !image.isNull(); }
};

// Renders `value` as a bar code of `kind`. A value the kind cannot carry (letters in an EAN,
// a wrong check digit, too long for the symbol, empty) gives a null image and a clear error.
BarcodeImage renderBarcode(const QString &value, BarcodeKind kind, const BarcodeOptions &options = {});

// Draws the bar code centred in `target`, scaled by whole pixels per module where the room
// allows so the bars stay sharp. False, with the reason in `error`, when it cannot be encoded.
bool paintBarcode(QPainter &painter, const QRectF &target, const QString &value, BarcodeKind kind,
                  QString *error = nullptr);

} // namespace qv::barcode
