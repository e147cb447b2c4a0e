/*
 * Lets a script draw on the picture of a QLabel. The drawing lives in an image held by the canvas:
 * each drawing call changes that image and then gives the label a fresh pixmap made from it. Pen,
 * brush and font are plain settings read at the moment of drawing, so a script sets them before
 * the call they are meant for. Lines also depend on a current position, which MoveTo and LineTo
 * leave behind for the next LineTo.
 */
#include "core/script/imagecanvas.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace qv::script {

namespace {

// The inverse of the unpacking in qcolor: red 255, green 128, blue 0 gives 255 + 128 * 256 =
// 33023.
int colorNumber(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The corners may come in any order. QRect counts its second point as inside, hence the - 1:
// (10,10) and (0,0) give 0 to 9 on both axes, and equal corners an empty rectangle.
QRect corners(int x1, int y1, int x2, int y2)
{
    // Right and bottom edges are outside the shape, as the scripts count them.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

QColor CanvasTool::qcolor() const
{
    if (m_color < 0 || m_color > 0xFFFFFF)
        return Qt::transparent;
    return QColor(m_color & 0xFF, (m_color >> 8) & 0xFF, (m_color >> 16) & 0xFF);
}

ImageCanvas *ImageCanvas::of(QLabel *control)
{
    // Finding the earlier canvas again keeps its tools and position from one script call to the
    // next.
    if (auto *existing = control->findChild<ImageCanvas *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ImageCanvas(control);
}

ImageCanvas::ImageCanvas(QLabel *control)
    : QObject(control)
    , m_control(control)
    , m_pen(new CanvasTool(this))
    , m_brush(new CanvasTool(this))
    , m_font(new CanvasTool(this))
{
    const QPixmap current = control->pixmap();
    if (!current.isNull()) {
        m_image = current.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        // At least 1 by 1, because a painter cannot work on the null image a control without size
        // would give.
        m_image = QImage(control->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::white);
    }
    m_brush->setColor(0xFFFFFF);
    // Qt reports a point size of -1 for a font sized in pixels; 10 stands in for it.
    m_font->setWidth(control->font().pointSize() > 0 ? control->font().pointSize() : 10);
    m_font->setName(control->font().family());
}

template<typename Draw>
void ImageCanvas::paint(Draw draw)
{
    {
        // The painter must be gone before the image is turned into a pixmap, hence the inner
        // block.
        QPainter painter(&m_image);
        QPen pen(m_pen->qcolor());
        pen.setWidth(std::max(1, m_pen->width()));
        painter.setPen(m_pen->qcolor().alpha() ? pen : QPen(Qt::NoPen));
        painter.setBrush(m_brush->qcolor().alpha() ? QBrush(m_brush->qcolor()) : QBrush(Qt::NoBrush));
        painter.setFont(qfont());
        draw(painter);
    }
    if (m_control)
        m_control->setPixmap(QPixmap::fromImage(m_image));
}

QFont ImageCanvas::qfont() const
{
    QFont f = m_control ? m_control->font() : QFont();
    if (!m_font->name().isEmpty())
        f.setFamily(m_font->name());
    if (m_font->width() > 0)
        f.setPointSize(m_font->width());
    return f;
}

void ImageCanvas::MoveTo(int x, int y)
{
    m_position = QPoint(x, y);
}

void ImageCanvas::LineTo(int x, int y)
{
    // The start is copied first, since m_position already holds the end when the line is drawn.
    const QPoint from = m_position;
    m_position = QPoint(x, y);
    paint([&](QPainter &p) { p.drawLine(from, m_position); });
}

void ImageCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    paint([&](QPainter &p) { p.drawRect(corners(x1, y1, x2, y2)); });
}

void ImageCanvas::FillRect(int x1, int y1, int x2, int y2)
{
    paint([&](QPainter &p) { p.fillRect(corners(x1, y1, x2, y2), p.brush()); });
}

void ImageCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    paint([&](QPainter &p) { p.drawEllipse(corners(x1, y1, x2, y2)); });
}

void ImageCanvas::TextOut(int x, int y, const QString &text)
{
    paint([&](QPainter &p) {
        const QFontMetrics metrics(p.font());
        const QRect box(QPoint(x, y), metrics.size(Qt::TextSingleLine, text));
        if (p.brush().style() != Qt::NoBrush)
            p.fillRect(box, p.brush());
        // paint set the pen tool's colour; text takes the font's instead.
        p.setPen(QPen(m_font->qcolor()));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    });
}

int ImageCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(qfont()).horizontalAdvance(text);
}

int ImageCanvas::TextHeight(const QString &text) const
{
    return QFontMetrics(qfont()).size(Qt::TextSingleLine, text).height();
}

int ImageCanvas::Pixel(int x, int y) const
{
    // Outside the picture the answer is -1, which no real colour number can be.
    if (!m_image.valid(x, y))
        return -1;
    return colorNumber(m_image.pixelColor(x, y));
}

void ImageCanvas::SetPixel(int x, int y, int color)
{
    if (!m_image.valid(x, y) || color < 0 || color > 0xFFFFFF)
        return;
    m_image.setPixelColor(x, y, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    if (m_control)
        m_control->setPixmap(QPixmap::fromImage(m_image));
}

void ImageCanvas::Clear()
{
    paint([&](QPainter &p) { p.fillRect(m_image.rect(), m_brush->qcolor().alpha() ? m_brush->qcolor() : QColor(Qt::white)); });
}

} // namespace qv::script
