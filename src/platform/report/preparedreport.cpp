/*
 * Draws laid-out pages and reads them back as rows of text. Drawing goes from paintPage through
 * paintItem to one branch per object kind, with a single factor turning millimetres into device
 * pixels; pageImage runs the same path on an image. On the text side rows() regroups a page's
 * items by position, and plainText() joins those rows. Both sides follow each item's `style`
 * pointer, so the template held in `source` must stay alive and unchanged as long as the pages are
 * used.
 */
#include "platform/report/preparedreport.h"

#include "platform/barcode/barcode.h"
#include "platform/report/reportstyle.h"
#include "platform/richtext/rtfreader.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace qv::report {

namespace {

QPen pen(const ReportObject &o, qreal dpmm)
{
    QPen p(o.color);
    // A width of 0 would give Qt's cosmetic pen, one device pixel at any resolution. The floor of
    // 0.05 mm makes the line scale instead: about 1.2 pixels at 600 dpi.
    p.setWidthF(qMax<qreal>(o.lineWidth, 0.05) * dpmm);
    return p;
}

void paintMemo(QPainter &painter, const LaidItem &item, const QRectF &r, qreal dpmm)
{
    const ReportObject &o = *item.style;
    if (o.background.isValid())
        painter.fillRect(r, o.background);
    if (o.frame) {
        painter.setPen(pen(o, dpmm));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    if (item.text.isEmpty())
        return;
    painter.setFont(reportFont(o));
    painter.setPen(o.color);
    if (o.rotation != 0) {
        painter.save();
        // The origin moves to the middle of the box so that the text turns around its centre, and
        // the rectangle below is built around that origin. QPainter turns clockwise for positive
        // angles, so the minus sign makes `rotation` count counter-clockwise.
        painter.translate(r.center());
        painter.rotate(-o.rotation);
        painter.drawText(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), int(o.align), item.text);
        painter.restore();
        return;
    }
    const qreal pad = kMemoPadding * dpmm;
    painter.drawText(r.adjusted(pad, pad, -pad, -pad), textFlags(o), item.text);
}

void paintImage(QPainter &painter, const QImage &image, const QRectF &r, bool smooth)
{
    if (image.isNull())
        return;
    QSizeF size = image.size();
    // Scales to fit without distortion: a 200 x 100 picture in a 50 x 50 box becomes 50 x 25, and
    // centring leaves 12.5 above and below it.
    size.scale(r.size(), Qt::KeepAspectRatio);
    const QRectF place(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(place, image);
    painter.restore();
}

void paintRich(QPainter &painter, const LaidItem &item, const QRectF &r)
{
    QTextDocument document;
    // Makes the layout measure fonts at the resolution of the target device. Without it, point
    // sizes would follow the screen and the text would come out tiny on a 600 dpi page.
    document.documentLayout()->setPaintDevice(painter.device());
    qv::richtext::readRtf(item.text, &document);
    document.setTextWidth(r.width());
    painter.save();
    painter.translate(r.topLeft());
    // The clip rectangle is in the document's own coordinates, hence the translate before it. Text
    // that runs past the item's height is cut off.
    document.drawContents(&painter, QRectF(QPointF(0, 0), r.size()));
    painter.restore();
}

void paintItem(QPainter &painter, const LaidItem &item, qreal dpmm)
{
    const ReportObject &o = *item.style;
    const QRectF r(item.rect.x() * dpmm, item.rect.y() * dpmm, item.rect.width() * dpmm, item.rect.height() * dpmm);
    switch (o.kind) {
    case ObjectKind::Memo:
        paintMemo(painter, item, r, dpmm);
        break;
    case ObjectKind::Line:
        painter.setPen(pen(o, dpmm));
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::Picture:
        paintImage(painter, item.image, r, true);
        break;
    case ObjectKind::RichText:
        paintRich(painter, item, r);
        break;
    case ObjectKind::Qr:
        painter.fillRect(r, Qt::white);
        // Smoothing stays off so that the edges of the code's modules remain sharp when the image
        // is scaled.
        paintImage(painter, qrCodeImage(item.text), r, false);
        break;
    case ObjectKind::Barcode:
        painter.fillRect(r, Qt::white);
        qv::barcode::paintBarcode(painter, r, item.text, qv::barcode::kindFromText(o.barcodeKind));
        break;
    }
}

bool isText(const LaidItem &item)
{
    return item.style->kind == ObjectKind::Memo || item.style->kind == ObjectKind::RichText;
}

} // namespace

void PreparedReport::paintPage(QPainter &painter, int index) const
{
    // Pixels per millimetre, about 3.78 at 96 dpi. The horizontal resolution serves both axes.
    const qreal dpmm = painter.device()->logicalDpiX() / 25.4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // List order is drawing order, so a later item covers an earlier one.
    for (const LaidItem &item : pages.at(index).items)
        paintItem(painter, item, dpmm);
    painter.restore();
}

QImage PreparedReport::pageImage(int index, qreal dpi) const
{
    // An A4 page of 210 x 297 mm at 96 dpi gives 794 x 1123 pixels.
    const QSizeF size = pages.at(index).size * (dpi / 25.4);
    QImage image(qRound(size.width()), qRound(size.height()), QImage::Format_RGB32);
    // Must be set before the painter starts: paintPage takes its scale from the image's
    // resolution, not from `dpi`.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, index);
    return image;
}

// The result points into `pages`, so it is valid only until that list or its items change.
QList<QList<const LaidItem *>> PreparedReport::rows(int pageIndex) const
{
    // Blank texts (a hidden zero, an empty field) stay in their row: the exports number a row's
    // cells by position, so dropping one would move every cell after it into the wrong column.
    QList<const LaidItem *> items;
    for (const LaidItem &item : pages.at(pageIndex).items)
        if (isText(item) && item.style->rotation == 0)
            items << &item;
    // Stable, so items with the same top keep their layout order.
    std::stable_sort(items.begin(), items.end(), [](const LaidItem *a, const LaidItem *b) {
        return a->rect.top() < b->rect.top();
    });
    QList<QList<const LaidItem *>> rows;
    qreal rowTop = -1e9;
    for (const LaidItem *item : items) {
        // The distance is measured from the row's first item, not from the previous one, so a row
        // cannot creep down the page. With tops 10.0, 10.4 and 10.7 the second joins the row,
        // while the third starts a new one, being 0.7 below 10.0.
        if (rows.isEmpty() || item->rect.top() - rowTop > 0.5) {
            rows.append(QList<const LaidItem *>());
            rowTop = item->rect.top();
        }
        rows.last() << item;
    }
    // A row with nothing written in it is no line of the page.
    rows.removeIf([](const QList<const LaidItem *> &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const LaidItem *item) { return item->text.isEmpty(); });
    });
    for (auto &row : rows)
        std::stable_sort(row.begin(), row.end(), [](const LaidItem *a, const LaidItem *b) {
            return a->rect.left() < b->rect.left();
        });
    return rows;
}

QString PreparedReport::itemText(const LaidItem &item)
{
    if (item.style->kind == ObjectKind::RichText)
        return qv::richtext::plainTextFromRtf(item.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return item.text;
}

QString PreparedReport::plainText() const
{
    QStringList lines;
    for (int p = 0; p < pages.size(); ++p) {
        for (const auto &row : rows(p)) {
            QStringList cells;
            for (const LaidItem *item : row)
                cells << itemText(*item);
            lines << cells.join(u'\t');
        }
        // A form feed on a line of its own stands between pages; none follows the last page.
        if (p + 1 < pages.size())
            lines << QString(u'\f');
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace qv::report
