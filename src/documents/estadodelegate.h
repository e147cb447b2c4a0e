#pragma once

#include <QStyledItemDelegate>

// The register state of a sales invoice shown as a picture: accepted, rejected, accepted with
// errors; an empty state shows nothing and any other state its text. The state's text stays
// the cell's tooltip.
class EstadoDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The picture's number in the states' image list, -1 when the state has none.
    static int imageIndex(const QString &estado);

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
