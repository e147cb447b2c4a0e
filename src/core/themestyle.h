#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QApplication;

namespace qv::core {

// The looks offered in table TEMAS, keyed by their ID_TEMAS identifiers, as Qt styles and
// palettes: "Office2013White", "Office2016Colorful" and "Office2019" followed by an accent
// word ("Azul", "Verde", "Naranja").
struct ThemeStyle
{
    enum class RibbonStyle { Office2013, Office2016, Office2019 };

    QString identifier;       // as asked for
    QString skinName;         // "UserSkin", or "Colorful" for the colourful looks
    RibbonStyle ribbonStyle = RibbonStyle::Office2013;
    QString accent;           // "Azul", "Verde", "Naranja" or empty
    QColor accentColor;
    bool glassFrame = true;

    // No value for an identifier the program does not know: the current look stays.
    static std::optional<ThemeStyle> fromIdentifier(const QString &identifier);

    // data folder + "/" + identifier + ".qss"; empty when the identifier is not a plain file
    // name (it comes from the database and must not reach other folders).
    QString styleSheetFile(const QString &dataFolder) const;

    // Sets the Qt style and palette on the application; `styleSheetFile`, when it exists, is
    // laid over them (a look of the data folder that refines the built-in one).
    void apply(QApplication &app, const QString &styleSheetFile) const;
};

} // namespace qv::core
