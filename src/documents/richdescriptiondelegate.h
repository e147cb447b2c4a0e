#pragma once

#include "forms/base/popupeditors.h"

#include <functional>

// The rich-text description cell of a line: edited in the rich-text popup, and what the popup
// closes with goes to `commit` with its row, so the line's plain description follows the RTF.
class RichDescriptionDelegate : public qv::forms::PopupEditDelegate
{
    Q_OBJECT
public:
    using Commit = std::function<void(int row, const QVariant &rtf)>;
    explicit RichDescriptionDelegate(Commit commit, QObject *parent = nullptr);

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    Commit m_commit;
};
