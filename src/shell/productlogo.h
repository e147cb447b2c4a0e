#pragma once

#include <QRect>

class QPainter;

// The product's logo, drawn so that it scales to any size without an image file.
void paintProductLogo(QPainter &painter, const QRect &area);
