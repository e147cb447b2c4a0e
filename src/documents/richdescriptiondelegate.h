#pragma once

#include "forms/base/popupeditors.h"

#include <QPointer>

#include <functional>

class TFormProductos;

// The rich-text description cell of a line: edited in the rich-text popup, and what the popup
// closes with goes to `commit` with its row, so the line's plain description follows the RTF.
// The popup is the product editor's description panel with its "Fuente" and "Párrafo" bars: one
// product editor, never shown, made at the first edit and owned by `owner` (the document editor).
class RichDescriptionDelegate : public qv::forms::PopupEditDelegate
{
    Q_OBJECT
public:
    using Commit = std::function<void(int row, const QVariant &rtf)>;
    RichDescriptionDelegate(Commit commit, QWidget *owner);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // Closes an open popup unchanged, so the panel is back home before the document editor that
    // owns that home is torn down.
    void giveBackPanel();

private:
    Commit m_commit;
    QPointer<QWidget> m_owner;
    mutable QPointer<TFormProductos> m_panelForm;
    mutable QPointer<qv::forms::PopupTextEdit> m_edit; // the cell editor the panel is lent to
};
