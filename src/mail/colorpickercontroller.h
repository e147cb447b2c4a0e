#pragma once

#include <QColor>
#include <QObject>

#include <functional>

class QAction;
class QMenu;

// One colour gallery of the composer's ribbon: the eight colours of its theme, the choice of
// theme (each shown as a strip of its colours) and the glyph of the current colour.
class TColorPickerController : public QObject
{
    Q_OBJECT
public:
    // `onPick` gets each colour the user chooses; an invalid colour is "no colour".
    TColorPickerController(QAction *AColorGallery, std::function<void(const QColor &)> onPick, QObject *parent = nullptr);

    int theme() const { return m_theme; }
    void setTheme(int index);
    QColor color() const { return m_color; }
    // Shows the colour on the glyph without telling anyone.
    void setColor(const QColor &color);
    // "#RRGGBB" read as red, green, blue; anything else is no colour.
    static QColor fromHtml(const QString &text);

private:
    void rebuildMenu();
    void drawGlyph();

    QAction *m_gallery;
    QMenu *m_menu;
    std::function<void(const QColor &)> m_onPick;
    int m_theme = 0;
    QColor m_color;
};
