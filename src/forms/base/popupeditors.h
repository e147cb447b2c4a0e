#pragma once

#include "forms/base/editorrepository.h"

#include <QLineEdit>
#include <QPointer>

class QFrame;
class QPlainTextEdit;
class QTextEdit;

namespace qv::forms {

// The in-cell editor of the popup items "qMemoPopup" and "qRTFPopup": a read-only line that
// shows the memo's text (or blanks instead of rich-text source) and a popup that holds the
// whole value. Closing the popup takes the value (close-up); Escape closes it unchanged.
class PopupTextEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum class Mode { Memo, RichText };
    // The rich-text popup is never narrower than this.
    static constexpr int RichTextPopupWidth = 500;

    explicit PopupTextEdit(Mode mode, QWidget *parent = nullptr);
    ~PopupTextEdit() override;
    Mode mode() const { return m_mode; }
    QFrame *popup() const { return m_popup; }
    // The popup's editor: a QPlainTextEdit for a memo, a QTextEdit for rich text.
    QWidget *popupEditor() const;
    QPlainTextEdit *memo() const { return m_memo; }
    QTextEdit *richText() const { return m_rich; }

    // Rich text only: the popup shows `panel` (the window's rich-text panel with its format bars)
    // and edits in its `editor` instead of a bare text box. The panel is lent: while the popup is
    // closed it is back, hidden, where it came from.
    void lendRichPanel(QWidget *panel, QTextEdit *editor);

    // The memo's text, or the stored RTF (RTF of older data included).
    void setValue(const QString &value);
    // What the popup holds now: the text, or the document written as RTF; null when empty.
    QVariant value() const;
    bool isModified() const { return m_modified; }

    // The memo popup is as wide as its column; the rich-text one at least RichTextPopupWidth.
    void setPopupWidth(int width);
    void showPopup();
    // Takes the popup's value (the memo's Enter) and hides it.
    void closeUp();
    // Hides the popup and drops what was typed in it.
    void cancelPopup();

signals:
    void closedUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCellText();
    void takePanel();
    void giveBackPanel();

    Mode m_mode;
    QFrame *m_popup = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QTextEdit *m_rich = nullptr;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_panelHome;
    QString m_original;
    bool m_modified = false;
    bool m_closing = false;
};

// The grid delegate of the popup items. The memo kind is what memo columns of user-defined
// fields get in grids (its popup as wide as the column); the rich-text kind shows blanks in its
// cells and edits the RTF in a 500-wide popup laid over the cell.
class PopupEditDelegate : public FocusCellDelegate
{
    Q_OBJECT
public:
    explicit PopupEditDelegate(PopupTextEdit::Mode mode, QObject *parent = nullptr);
    PopupTextEdit::Mode mode() const { return m_mode; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    PopupTextEdit::Mode m_mode;
};

// The delegate a grid column of a named editor item gets: the popup items edit in their popup,
// every other item paints in its format. Null for a name no item has.
FocusCellDelegate *delegateForItem(const QString &itemName, QObject *parent);

} // namespace qv::forms
