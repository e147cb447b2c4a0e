/*
 * Paints a register state as a centred icon in place of its text. imageIndex maps the state to a
 * number, initStyleOption maps that number to a standard icon of the current style, and helpEvent
 * shows the text as tooltip.
 */
#include "documents/estadodelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

// The comparison is exact, including case; the caller trims the text first.
int EstadoDelegate::imageIndex(const QString &estado)
{
    if (estado == QLatin1String("Aceptada"))
        return 0;
    if (estado == QLatin1String("Rechazada"))
        return 1;
    if (estado == QLatin1String("Aceptada con errores"))
        return 4;
    return -1;
}

void EstadoDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QStyle::StandardPixmap pixmap;
    switch (imageIndex(option->text.trimmed())) {
    case 0:
        pixmap = QStyle::SP_DialogApplyButton;
        break;
    case 1:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case 4:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    // An unknown state keeps the option as the base class filled it, so its text is painted.
    default:
        return;
    }
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    option->icon = style->standardIcon(pixmap);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationAlignment = Qt::AlignCenter;
    // Clears only this painting's copy; the model keeps the text, which helpEvent reads.
    option->text.clear();
}

bool EstadoDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    const QString estado = index.data().toString().trimmed();
    if (event->type() != QEvent::ToolTip || estado.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), estado, view);
    return true;
}
