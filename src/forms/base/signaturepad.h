#pragma once

#include "forms/base/dbeditors.h"

#include <QImage>

namespace qv::forms {

// A signature drawn with the mouse on a picture bound to a binary field. The pen width is the
// control's tool tip and the pen colour its "what's this" text (a colour integer, red + green ×
// 256 + blue × 65,536), both as the field's properties give them.
//
// Each stroke is written into the field as a PNG when the button is released, so a window
// closed by keyboard right after signing keeps the signature.
class SignaturePad : public DBImage
{
    Q_OBJECT
public:
    explicit SignaturePad(QWidget *parent = nullptr);

    // Where a point of the control falls on a picture of another size: a wider picture is fitted
    // to the width and centred vertically, a taller one to the height and centred horizontally,
    // any other centred unscaled.
    static QPoint mapToPicture(const QPoint &point, const QSize &control, const QSize &picture);

    const QImage &picture() const { return m_picture; }
    bool isDrawing() const { return m_drawing; }

    void qImageSignMouseDown(const QPoint &at);
    void qImageSignMouseMove(const QPoint &at);
    void qImageSignMouseUp();
    void qImageSignMouseLeave();

protected:
    void showValue() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void store();
    QPen pen() const;

    QImage m_picture;
    QPoint m_last;
    bool m_drawing = false;
    bool m_pending = false;
};

} // namespace qv::forms
