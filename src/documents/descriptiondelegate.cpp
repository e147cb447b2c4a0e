/*
 * Edits a description cell in a line edit whose completer is filled by the offers callback. A
 * typed change starts the shared delayed search, which ends in offer(); closing the editor passes
 * a changed text to the commit callback, and the model is not written here.
 */
#include "documents/descriptiondelegate.h"

#include <QCompleter>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>

DescriptionDelegate::DescriptionDelegate(Offers offers, Commit commit, QObject *parent)
    : FocusCellDelegate(parent)
    , m_offers(std::move(offers))
    , m_commit(std::move(commit))
{
}

QWidget *DescriptionDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("DescripcionEditor"));
    auto *completer = new QCompleter(new QStringListModel(edit), edit);
    // The server already chose the rows (contained text, accents ignored): show them all.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    edit->setCompleter(completer);
    // textEdited fires for the user's typing only, so the setText of setEditorData starts no
    // search.
    connect(edit, &QLineEdit::textEdited, edit, [this, edit] {
        // The search runs later, when the cell's editor may already be destroyed; the guard is
        // then null.
        QPointer<QLineEdit> guard(edit);
        qv::forms::EditorRepository::instance().startSearch(edit, [this, guard] {
            if (guard)
                offer(guard);
        });
    });
    return edit;
}

void DescriptionDelegate::offer(QLineEdit *edit) const
{
    auto *model = static_cast<QStringListModel *>(edit->completer()->model());
    model->setStringList(m_offers(edit->text()));
    // The offers open at least 200 pixels high, whatever the row's height.
    edit->completer()->popup()->setMinimumHeight(200);
    // An answer that arrives after the focus has left must not open a popup.
    if (model->rowCount() > 0 && edit->hasFocus())
        edit->completer()->complete();
}

void DescriptionDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
}

void DescriptionDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const QString text = static_cast<QLineEdit *>(editor)->text();
    // An untouched text isn't committed, so just opening and leaving a cell changes nothing in its
    // line.
    if (text != index.data(Qt::EditRole).toString())
        m_commit(index.row(), text);
}
