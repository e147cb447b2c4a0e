/*
 * Runs a colour menu attached to an action and paints the current colour as that action's icon.
 * The menu is built from the theme at m_theme, and choosing another theme rebuilds it without
 * touching the current colour. A click on a colour first updates the glyph through setColor and
 * then calls the callback, while setColor alone just redraws.
 */
#include "mail/colorpickercontroller.h"

#include "mail/mailmerge.h"
#include "platform/i18n/translate.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace {

QIcon strip(const QStringList &colors)
{
    const int side = 12;
    // Eight colours give 8 * 13 + 1 = 105 by 14 pixels. Square i starts at x = 1 + 13 * i and its
    // outline is 12 pixels wide, which leaves one transparent pixel between neighbours.
    QPixmap pixmap(colors.size() * (side + 1) + 1, side + 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int i = 0; i < colors.size(); ++i) {
        const QRect square(1 + i * (side + 1), 1, side - 1, side - 1);
        painter.fillRect(square, QColor(colors.at(i)));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(square);
    }
    return QIcon(pixmap);
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // An invalid colour leaves the inside transparent, so "no colour" shows as an empty grey
    // frame.
    if (color.isValid())
        painter.fillRect(QRect(1, 1, 14, 14), color);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(QRect(0, 0, 15, 15));
    return QIcon(pixmap);
}

} // namespace

TColorPickerController::TColorPickerController(QAction *AColorGallery, std::function<void(const QColor &)> onPick,
                                               QObject *parent)
    : QObject(parent), m_gallery(AColorGallery), m_menu(new QMenu), m_onPick(std::move(onPick))
{
    m_gallery->setMenu(m_menu);
    // setMenu does not take ownership and the menu has no parent, so its life is tied to the
    // action here.
    connect(m_gallery, &QObject::destroyed, m_menu, &QObject::deleteLater);
    rebuildMenu();
    drawGlyph();
}

void TColorPickerController::setTheme(int index)
{
    // rebuildMenu indexes the theme list with m_theme unchecked; an index out of range is ignored
    // and the current theme stays.
    if (index < 0 || index >= qv::mail::ColorThemes().size())
        return;
    m_theme = index;
    rebuildMenu();
}

void TColorPickerController::setColor(const QColor &color)
{
    m_color = color;
    drawGlyph();
}

QColor TColorPickerController::fromHtml(const QString &text)
{
    // QColor alone would also accept names such as "red" and short forms such as "#FFF"; the
    // pattern lets through exactly six hex digits.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(text).hasMatch() ? QColor(text) : QColor();
}

void TColorPickerController::rebuildMenu()
{
    m_menu->clear();
    const qv::mail::ColorTheme &current = qv::mail::ColorThemes().at(m_theme);
    for (const QString &name : current.colors) {
        QAction *choice = m_menu->addAction(swatch(QColor(name)), name);
        connect(choice, &QAction::triggered, this, [this, name] {
            setColor(QColor(name));
            m_onPick(m_color);
        });
    }
    m_menu->addSeparator();
    QMenu *themes = m_menu->addMenu(qv::i18n::tr("Temas"));
    for (int i = 0; i < qv::mail::ColorThemes().size(); ++i) {
        const qv::mail::ColorTheme &theme = qv::mail::ColorThemes().at(i);
        QAction *choice = themes->addAction(strip(theme.colors), theme.name);
        choice->setCheckable(true);
        choice->setChecked(i == m_theme);
        // Queued: the menu that holds this choice is rebuilt.
        connect(choice, &QAction::triggered, this, [this, i] { setTheme(i); }, Qt::QueuedConnection);
    }
}

void TColorPickerController::drawGlyph()
{
    m_gallery->setIcon(swatch(m_color));
}
