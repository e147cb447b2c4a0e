#pragma once

#include "forms/base/editorrepository.h"

#include <functional>

class QCompleter;
class QLineEdit;

// The editor of a line's description cell: typing offers the product names that contain the
// text (after the shared type-ahead delay), and what the cell ends with goes to `commit` with
// its row instead of straight into the field, so a named product can fill the whole line.
class DescriptionDelegate : public qv::forms::FocusCellDelegate
{
    Q_OBJECT
public:
    using Offers = std::function<QStringList(const QString &typed)>;
    using Commit = std::function<void(int row, const QString &text)>;
    DescriptionDelegate(Offers offers, Commit commit, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    void offer(QLineEdit *edit) const;
    Offers m_offers;
    Commit m_commit;
};
