/*
 * Turns a look's identifier into a ThemeStyle value and puts such a value on the application.
 * fromIdentifier() recognises the look and fills in the skin, ribbon style and accent;
 * styleSheetFile() derives the path of an optional sheet; apply() then sets the style, the palette
 * and the sheet, in that order.
 */
#include "core/themestyle.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QStyleFactory>

namespace qv::core {

namespace {

QColor accentColorOf(const QString &accent)
{
    if (accent == QLatin1String("Verde"))
        return QColor(0x21, 0x73, 0x46);
    if (accent == QLatin1String("Naranja"))
        return QColor(0xD2, 0x47, 0x26);
    // Blue serves "Azul", an empty accent and any word not recognised above.
    return QColor(0x2B, 0x57, 0x9A);
}

} // namespace

std::optional<ThemeStyle> ThemeStyle::fromIdentifier(const QString &identifier)
{
    ThemeStyle style;
    style.identifier = identifier;
    style.skinName = QStringLiteral("UserSkin");
    QString name = identifier;
    if (name.contains(QLatin1String("Office2016")))
        style.ribbonStyle = RibbonStyle::Office2016;
    if (name.contains(QLatin1String("Office2019"))) {
        // "Office2019" is ten characters: the accent word follows it.
        style.accent = name.mid(10);
        // Every accent variant is folded into one name for the check below, while identifier keeps
        // the full text. "Office2019Verde" gives accent "Verde", skin "Colorful" and the green
        // colour.
        name = QStringLiteral("Office2019Colorful");
        style.ribbonStyle = RibbonStyle::Office2019;
    }
    if (name == QLatin1String("Office2016Colorful") || name == QLatin1String("Office2019Colorful"))
        style.skinName = QStringLiteral("Colorful");
    else if (name != QLatin1String("Office2013White"))
        return std::nullopt;
    style.accentColor = accentColorOf(style.accent);
    style.glassFrame = false; // every known look draws its own frame
    return style;
}

QString ThemeStyle::styleSheetFile(const QString &dataFolder) const
{
    // Dots and slashes do not match, so an identifier such as "../x" yields no path.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_ -]+$"));
    if (dataFolder.isEmpty() || !plainName.match(identifier).hasMatch())
        return {};
    return dataFolder + QLatin1Char('/') + identifier + QStringLiteral(".qss");
}

void ThemeStyle::apply(QApplication &app, const QString &styleSheetFile) const
{
    // QApplication takes ownership of the style object.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const bool white = skinName == QLatin1String("UserSkin");
    const QColor window = white ? QColor(Qt::white) : QColor(0xF3, 0xF3, 0xF3);
    // This constructor derives a whole palette from the button and window colours, so the
    // individual roles must be set after it.
    QPalette palette(QColor(0xF0, 0xF0, 0xF0), window);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    palette.setColor(QPalette::Highlight, accentColor);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accentColor);
    palette.setColor(QPalette::WindowText, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, QColor(0x26, 0x26, 0x26));
    QApplication::setPalette(palette);
    QString sheet;
    QFile file(styleSheetFile);
    if (!styleSheetFile.isEmpty() && file.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(file.readAll());
    // Set even when empty, which removes the sheet of the look applied before.
    app.setStyleSheet(sheet);
}

} // namespace qv::core
