/*
 * Lets the user sign with the mouse and keeps the signature as a PNG in the bound field. The Qt
 * mouse handlers pass the pointer position to the qImageSign methods: a press opens a stroke,
 * moves draw it on m_picture, and the release hands the picture to store(). Positions go through
 * mapToPicture first, because the stored picture may differ in size from the control. m_drawing
 * marks a stroke in progress and m_pending one that is drawn but not yet written.
 */
#include "forms/base/signaturepad.h"

#include "platform/data/field.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qv::forms {

SignaturePad::SignaturePad(QWidget *parent)
    : DBImage(parent)
{
    setMouseTracking(true);
    setScaledContents(false);
}

QPoint SignaturePad::mapToPicture(const QPoint &point, const QSize &control, const QSize &picture)
{
    double scale = 1.0;
    int offsetX = 0;
    int offsetY = 0;
    // A 400×100 picture in a 200×100 control gives scale 2 and a fitted height of 50, so offsetY
    // is 25 and the point (100, 50) falls on (200, 50).
    if (picture.width() > control.width() && picture.height() <= control.height()) {
        scale = double(picture.width()) / control.width();
        offsetY = (control.height() - int(std::lround(picture.height() / scale))) / 2;
    } else if (picture.width() < control.width() && picture.height() > control.height()) {
        scale = double(picture.height()) / control.height();
        offsetX = (control.width() - int(std::lround(picture.width() / scale))) / 2;
    } else {
        offsetX = (control.width() - picture.width()) / 2;
        offsetY = (control.height() - picture.height()) / 2;
    }
    return {int(std::lround((point.x() - offsetX) * scale)), int(std::lround((point.y() - offsetY) * scale))};
}

QPen SignaturePad::pen() const
{
    // Text that is no number reads as 0, which gives a black pen of width 1.
    const int width = toolTip().toInt();
    const int c = whatsThis().toInt();
    return QPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), width > 0 ? width : 1, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

void SignaturePad::showValue()
{
    // A refresh in the middle of a stroke would replace m_picture and lose what is not stored yet.
    if (m_drawing)
        return;
    const qv::data::Field *f = field();
    m_picture = QImage();
    if (f && !f->isNull())
        m_picture.loadFromData(f->asBytes());
    if (m_picture.isNull())
        clear();
    else
        setPixmap(QPixmap::fromImage(m_picture));
}

void SignaturePad::qImageSignMouseDown(const QPoint &at)
{
    if (!field())
        return;
    if (m_picture.isNull()) {
        // A new picture takes the control's size, so points map one to one. It must be filled, as
        // a fresh QImage holds undefined pixels.
        m_picture = QImage(size(), QImage::Format_RGB888);
        m_picture.fill(Qt::white);
    }
    m_last = mapToPicture(at, size(), m_picture.size());
    m_drawing = true;
}

void SignaturePad::qImageSignMouseMove(const QPoint &at)
{
    const QPoint to = mapToPicture(at, size(), m_picture.size());
    if (m_drawing && !m_picture.isNull()) {
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen());
        painter.drawLine(m_last, to);
        painter.end();
        setPixmap(QPixmap::fromImage(m_picture));
        // Set only once a line is drawn, so a click without movement writes nothing.
        m_pending = true;
    }
    m_last = to;
}

void SignaturePad::qImageSignMouseUp()
{
    if (!m_drawing)
        return;
    // Cleared before store(), as showValue() ignores calls while a stroke is open.
    m_drawing = false;
    if (m_pending)
        store();
}

void SignaturePad::qImageSignMouseLeave()
{
    // Drawing goes on when the pointer comes back with the button still down; what was drawn so
    // far is kept already.
    if (m_pending && !m_drawing)
        store();
}

void SignaturePad::store()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_picture.save(&buffer, "PNG");
    m_pending = false;
    writeValue(png);
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        qImageSignMouseDown(event->position().toPoint());
    DBImage::mousePressEvent(event);
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    qImageSignMouseMove(event->position().toPoint());
    DBImage::mouseMoveEvent(event);
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        qImageSignMouseUp();
    DBImage::mouseReleaseEvent(event);
}

void SignaturePad::leaveEvent(QEvent *event)
{
    qImageSignMouseLeave();
    DBImage::leaveEvent(event);
}

} // namespace qv::forms
