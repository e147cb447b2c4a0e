#include "documents/richdescriptiondelegate.h"

RichDescriptionDelegate::RichDescriptionDelegate(Commit commit, QObject *parent)
    : PopupEditDelegate(qv::forms::PopupTextEdit::Mode::RichText, parent)
    , m_commit(std::move(commit))
{
}

void RichDescriptionDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const auto *edit = static_cast<qv::forms::PopupTextEdit *>(editor);
    if (edit->isModified())
        m_commit(index.row(), edit->value());
}
