/*
 * Edits a description in a popup whose panel is borrowed from a hidden product editor.
 * createEditor lends the panel and remembers the cell editor, setModelData hands the result to the
 * callback, and giveBackPanel cancels a popup that is still open.
 */
#include "documents/richdescriptiondelegate.h"

#include "forms/base/dbeditors.h"
#include "forms/tformproductos.h"

RichDescriptionDelegate::RichDescriptionDelegate(Commit commit, QWidget *owner)
    : PopupEditDelegate(qv::forms::PopupTextEdit::Mode::RichText, owner)
    , m_commit(std::move(commit))
    , m_owner(owner)
{
}

QWidget *RichDescriptionDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    auto *edit = static_cast<qv::forms::PopupTextEdit *>(PopupEditDelegate::createEditor(parent, option, index));
    // The guarded pointer turns null if the form is destroyed, and the next edit then makes a new
    // one.
    if (!m_panelForm)
        m_panelForm = new TFormProductos(m_owner);
    edit->lendRichPanel(m_panelForm->PanelContent, m_panelForm->Editor);
    m_edit = edit;
    return edit;
}

void RichDescriptionDelegate::giveBackPanel()
{
    if (m_edit && m_edit->popup()->isVisible())
        m_edit->cancelPopup();
}

void RichDescriptionDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const auto *edit = static_cast<qv::forms::PopupTextEdit *>(editor);
    // The model is not written here: the callback gets the row and the new value, and an untouched
    // text causes no call.
    if (edit->isModified())
        m_commit(index.row(), edit->value());
}
