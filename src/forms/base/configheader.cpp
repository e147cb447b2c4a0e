/*
 * Dresses a window's header panel from the configuration row. applyConfiguredHeader sets the logo,
 * gradient, title font and height; placeHeaderLabel then positions the title and enlarges the
 * panel if it needs more room. The order matters, since the second step measures the label in its
 * final font and starts from the height the first one set.
 */
#include "forms/base/configheader.h"

#include "core/datamodulemain.h"
#include "forms/base/editorrepository.h"
#include "forms/base/formhelpers.h"

#include <QColor>
#include <QLabel>
#include <QLayout>

namespace qv::forms {

namespace {

QColor fromConfigColor(const QVariant &value)
{
    // Configuration rows keep colours as integers: blue, green and red from the high byte down.
    const int c = value.toInt();
    // The low byte is red: 255 gives pure red and 16711680 (0xFF0000) pure blue.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

void applyConfiguredHeader(QWidget *panel, QLabel *logo, QLabel *label)
{
    if (logo)
        logo->setVisible(qBlob2Canvas(dm().ConfigValue(QStringLiteral("ImagenCabecera")), logo));
    const QVariant from = dm().ConfigValue(QStringLiteral("ColorCabeceraA"));
    const QVariant to = dm().ConfigValue(QStringLiteral("ColorCabeceraB"));
    // The gradient needs both ends; with just one set the background is left alone. The "#"
    // selector matches by object name, which keeps the gradient off the child widgets, so the
    // panel must have a name.
    if (!from.isNull() && !to.isNull())
        panel->setStyleSheet(QStringLiteral("#%1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %2, "
                                            "stop:1 %3); }")
                                 .arg(panel->objectName(), fromConfigColor(from).name(), fromConfigColor(to).name()));
    QFont font = label->font();
    if (const QString family = dm().ConfigValue(QStringLiteral("FuenteCabeceraName")).toString(); !family.isEmpty())
        font.setFamily(family);
    if (const int size = dm().ConfigValue(QStringLiteral("FuenteCabeceraSize")).toInt(); size > 0)
        font.setPointSize(size);
    // Written in any case, unlike the family and size: an empty setting reads as 0 and makes the
    // title not bold.
    font.setBold(dm().ConfigValue(QStringLiteral("FuenteCabeceraBold")).toInt() != 0);
    label->setFont(font);
    if (const QVariant color = dm().ConfigValue(QStringLiteral("FuenteCabeceraColor")); !color.isNull())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(fromConfigColor(color).name()));
    if (const int height = dm().ConfigValue(QStringLiteral("ImagenFondoHeight")).toInt(); height > 0)
        panel->setFixedHeight(height);
}

void placeHeaderLabel(QWidget *panel, QLabel *label)
{
    // The configured position counts from the panel's corner, not from a layout's margin.
    if (panel->layout())
        panel->layout()->setContentsMargins(0, 0, 0, 0);
    // An empty or negative position counts as 0, so the title starts inside the panel.
    const int left = qMax(0, dm().ConfigValue(QStringLiteral("FuenteCabeceraLeft")).toInt());
    const int top = qMax(0, dm().ConfigValue(QStringLiteral("FuenteCabeceraTop")).toInt());
    label->adjustSize();
    label->move(left, top);
    label->raise();
    // A configured height too small for the logo or the text grows until both are whole.
    const int layoutHeight = panel->layout() ? panel->layout()->sizeHint().height() : 0;
    const int needed = qMax(layoutHeight, top + label->height());
    // With top 10 and a label 40 high, 50 is needed: a panel fixed at 30 is fixed again at 50,
    // while one free to grow just has its minimum raised.
    if (panel->maximumHeight() < needed)
        panel->setFixedHeight(needed);
    else
        panel->setMinimumHeight(qMax(panel->minimumHeight(), needed));
}

} // namespace qv::forms
