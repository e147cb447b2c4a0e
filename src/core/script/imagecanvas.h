#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QLabel;

namespace qv::script {

// Drawing tools of a canvas as scripts set them: Color is a colour number with red in the low
// byte (as the stored scripts write them, clRed = 255), or -1 for none.
class CanvasTool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Size READ width WRITE setWidth)
    Q_PROPERTY(QString Name READ name WRITE setName)
public:
    using QObject::QObject;
    int color() const { return m_color; }
    void setColor(int value) { m_color = value; }
    int width() const { return m_width; }
    void setWidth(int value) { m_width = value; }
    QString name() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    // -1 and out-of-range numbers draw nothing.
    QColor qcolor() const;

private:
    int m_color = 0;
    int m_width = 1;
    QString m_name;
};

// The canvas of a picture control: what a script draws lands on the control's picture at once.
// A picture control without a picture gets a white one of its own size.
class ImageCanvas : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Pen READ pen CONSTANT)
    Q_PROPERTY(QObject *Brush READ brush CONSTANT)
    Q_PROPERTY(QObject *Font READ font CONSTANT)
    Q_PROPERTY(int Width READ imageWidth)
    Q_PROPERTY(int Height READ imageHeight)
public:
    // The canvas of a picture control, made once and kept with the control.
    static ImageCanvas *of(QLabel *control);

    QObject *pen() { return m_pen; }
    QObject *brush() { return m_brush; }
    QObject *font() { return m_font; }
    int imageWidth() const { return m_image.width(); }
    int imageHeight() const { return m_image.height(); }
    const QImage &image() const { return m_image; }

    Q_INVOKABLE void MoveTo(int x, int y);
    Q_INVOKABLE void LineTo(int x, int y);
    Q_INVOKABLE void Rectangle(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void FillRect(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void Ellipse(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void TextOut(int x, int y, const QString &text);
    Q_INVOKABLE int TextWidth(const QString &text) const;
    Q_INVOKABLE int TextHeight(const QString &text) const;
    Q_INVOKABLE int Pixel(int x, int y) const;
    Q_INVOKABLE void SetPixel(int x, int y, int color);
    // Empties the picture to the brush colour.
    Q_INVOKABLE void Clear();

private:
    explicit ImageCanvas(QLabel *control);
    template<typename Draw>
    void paint(Draw draw);
    QFont qfont() const;

    QPointer<QLabel> m_control;
    QImage m_image;
    QPoint m_position;
    CanvasTool *m_pen;
    CanvasTool *m_brush;
    CanvasTool *m_font;
};

} // namespace qv::script
