/*
 * Draws a ring with a tail at the left of the area and the product's name to its right, sized from
 * the area, and leaves the painter's state as it was.
 */
#include "shell/productlogo.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

void paintProductLogo(QPainter &painter, const QRect &area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 200x40 area gives min(40, 50) = 40 for the mark, text starting 53 pixels in and a first
    // font size of 20.
    const int mark = qMin(area.height(), area.width() / 4);
    const QRect circle(area.left(), area.center().y() - mark / 2, mark, mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2B, 0x57, 0x9A));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::white);
    painter.drawEllipse(circle.adjusted(mark / 4, mark / 4, -mark / 4, -mark / 4));
    painter.setBrush(QColor(0x2B, 0x57, 0x9A));
    painter.drawRect(QRect(circle.center(), circle.bottomRight()).adjusted(mark / 8, mark / 8, 0, 0));
    const QString name = QStringLiteral("Quorvel Cloud");
    const QRect text = area.adjusted(mark + mark / 3, 0, 0, 0);
    QFont font = painter.font();
    font.setBold(true);
    // The name is drawn whole: the letters shrink until it fits beside the mark.
    int size = qMax(10, mark / 2);
    // One pixel less per turn, ending at 6 at the latest.
    for (font.setPixelSize(size); size > 6 && QFontMetrics(font).horizontalAdvance(name) > text.width(); font.setPixelSize(--size)) {
    }
    painter.setFont(font);
    painter.setPen(QColor(0x26, 0x26, 0x26));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter.restore();
}
