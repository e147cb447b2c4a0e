/*
 * Edits the long text of a grid cell, plain or RTF, in a frame that drops down from it. The
 * delegate creates a read-only cell editor and opens its popup from the event loop. Tab or a click
 * outside leads to closeUp(), whose closedUp signal makes the delegate commit and close the
 * editor; Esc leads to cancelPopup(), which commits nothing. m_closing marks a close in progress,
 * so that the popup's own hiding is not taken for a click outside. A lent rich-text panel sits in
 * the popup only while that is open.
 */
#include "forms/base/popupeditors.h"

#include "forms/base/editoritems.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::forms {

namespace {
constexpr int popupHeight = 200;
constexpr int panelPopupHeight = 300; // room for the format bars above the text

// The width of the cell's column (the cell itself is narrower by the grid line).
int columnWidth(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (const auto *table = qobject_cast<const QTableView *>(option.widget))
        return table->columnWidth(index.column());
    // Without a table view there is no column to ask, so the cell's own width has to do.
    return option.rect.width();
}
} // namespace

PopupTextEdit::PopupTextEdit(Mode mode, QWidget *parent)
    : QLineEdit(parent)
    , m_mode(mode)
{
    // Typing happens in the popup; the line edit only shows the result.
    setReadOnly(true);
    if (mode == Mode::RichText) {
        // The cell never shows the RTF source: one blank per character.
        setEchoMode(QLineEdit::Password);
        setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 32; }"));
    }
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("Popup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    QWidget *editor = nullptr;
    if (mode == Mode::Memo) {
        m_memo = new QPlainTextEdit(m_popup);
        m_memo->setTabChangesFocus(true);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor = m_memo;
    } else {
        m_rich = new QTextEdit(m_popup);
        m_rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor = m_rich;
    }
    editor->setObjectName(QStringLiteral("PopupEditor"));
    layout->addWidget(editor);
    // The frame is watched for its hiding, the editor for Esc and Tab.
    m_popup->installEventFilter(this);
    editor->installEventFilter(this);
    setPopupWidth(mode == Mode::RichText ? RichTextPopupWidth : 0);
}

PopupTextEdit::~PopupTextEdit()
{
    // A panel still in the popup would be deleted with it as its child, so it goes home first.
    giveBackPanel();
}

// Replaces the built-in rich-text editor by one that lives inside a panel owned elsewhere. The
// panel stays with its present parent, remembered as its home, until takePanel() fetches it for
// showing.
void PopupTextEdit::lendRichPanel(QWidget *panel, QTextEdit *editor)
{
    if (m_mode != Mode::RichText || !panel || !editor)
        return;
    // Read before the old editor is deleted; setValue() below loads it into the lent one.
    const QString value = this->value().toString();
    delete m_rich;
    m_rich = editor;
    m_panel = panel;
    m_panelHome = panel->parentWidget();
    m_popup->resize(m_popup->width(), panelPopupHeight);
    setValue(value);
}

// Does nothing when no panel was lent or it is already here.
void PopupTextEdit::takePanel()
{
    if (!m_panel || m_panel->parentWidget() == m_popup)
        return;
    m_panel->setParent(m_popup);
    m_popup->layout()->addWidget(m_panel);
    // setParent() leaves a widget hidden, so it must be shown again.
    m_panel->show();
    m_rich->installEventFilter(this);
}

void PopupTextEdit::giveBackPanel()
{
    if (!m_panel || m_panel->parentWidget() != m_popup)
        return;
    // Back home, Esc and Tab in the editor must no longer reach this popup.
    m_rich->removeEventFilter(this);
    m_panel->hide();
    // A panel whose home has gone stays here, hidden, and goes with the popup: never a stray window.
    if (m_panelHome)
        m_panel->setParent(m_panelHome);
}

QWidget *PopupTextEdit::popupEditor() const
{
    return m_memo ? static_cast<QWidget *>(m_memo) : m_rich;
}

void PopupTextEdit::setValue(const QString &value)
{
    // Kept for cancelPopup() to restore and, for a memo, for closeUp() to compare with.
    m_original = value;
    if (m_memo)
        m_memo->setPlainText(value);
    else if (value.isEmpty())
        m_rich->clear();
    else if (qv::richtext::isRtf(value))
        qv::richtext::readRtf(value, m_rich->document());
    else
        m_rich->setPlainText(value);
    // Loading text can mark the document as modified; closeUp() relies on the flag meaning changes
    // by the user.
    if (m_rich)
        m_rich->document()->setModified(false);
    m_modified = false;
    showCellText();
}

// An empty editor gives a null QVariant rather than an empty string; rich text is given as RTF
// source.
QVariant PopupTextEdit::value() const
{
    if (m_memo)
        return m_memo->toPlainText().isEmpty() ? QVariant() : QVariant(m_memo->toPlainText());
    if (m_rich->document()->isEmpty())
        return {};
    return QString::fromLatin1(qv::richtext::writeRtf(*m_rich->document()));
}

void PopupTextEdit::setPopupWidth(int width)
{
    // Rich text never gets narrower than RichTextPopupWidth, however narrow the column; a memo
    // takes the width it is given.
    const int minimum = m_mode == Mode::RichText ? RichTextPopupWidth : 0;
    m_popup->setMinimumWidth(minimum);
    m_popup->resize(std::max(width, minimum), popupHeight);
}

void PopupTextEdit::showPopup()
{
    if (m_closing || m_popup->isVisible())
        return;
    // The memo drops down below the cell; the rich-text popup is moved up by the editor's
    // height, over the cell itself.
    const QPoint at = mapToGlobal(m_mode == Mode::RichText ? QPoint(0, 0) : QPoint(0, height()));
    // The panel must be in the layout before the frame appears, and the focus can go to its editor
    // only then.
    takePanel();
    m_popup->move(at);
    m_popup->show();
    popupEditor()->setFocus(Qt::PopupFocusReason);
}

void PopupTextEdit::closeUp()
{
    if (m_closing)
        return;
    // Set before hide(), whose Hide event would otherwise make eventFilter() schedule a second
    // close.
    m_closing = true;
    m_popup->hide();
    giveBackPanel();
    // A memo typed in and put back to its old text counts as unchanged; rich text goes by the
    // document's own flag.
    m_modified = m_memo ? m_memo->toPlainText() != m_original : m_rich->document()->isModified();
    showCellText();
    m_closing = false;
    // Comes last, with the state settled, because the delegate answers by reading the value and
    // closing this editor.
    emit closedUp();
}

// Puts the original value back and emits no closedUp, so nothing is committed and the cell's
// editor stays open.
void PopupTextEdit::cancelPopup()
{
    m_closing = true;
    m_popup->hide();
    giveBackPanel();
    setValue(m_original);
    m_closing = false;
}

bool PopupTextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true keeps the key from the text editor, so in rich text Tab closes the popup
        // and inserts nothing.
        if (key->key() == Qt::Key_Escape) {
            cancelPopup();
            return true;
        }
        // Tab leaves the memo, taking what was typed.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            closeUp();
            return true;
        }
    }
    // A click outside closes the popup like its close-up: the value is taken.
    if (watched == m_popup && event->type() == QEvent::Hide && !m_closing)
        QTimer::singleShot(0, this, &PopupTextEdit::closeUp);
    return QLineEdit::eventFilter(watched, event);
}

void PopupTextEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    showPopup();
}

void PopupTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool drop = event->key() == Qt::Key_F4 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                      || (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier));
    // F4, Enter and Alt+Down open the popup and go no further; other keys keep their QLineEdit
    // meaning.
    if (drop) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PopupTextEdit::showCellText()
{
    setText(m_memo ? m_memo->toPlainText() : m_rich->toPlainText());
    // Shows a long text from its beginning, since setText() leaves the cursor at the end.
    setCursorPosition(0);
}

PopupEditDelegate::PopupEditDelegate(PopupTextEdit::Mode mode, QObject *parent)
    : FocusCellDelegate(parent, mode == PopupTextEdit::Mode::Memo ? QStringLiteral("qMemoPopup") : QStringLiteral("qRTFPopup"))
    , m_mode(mode)
{
}

QWidget *PopupEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *editor = new PopupTextEdit(m_mode, parent);
    editor->setPopupWidth(columnWidth(option, index));
    connect(editor, &PopupTextEdit::closedUp, this, [this, editor] {
        // createEditor() is const but the signals are not, hence the cast. commitData comes first:
        // the view calls setModelData() while the editor still exists.
        auto *self = const_cast<PopupEditDelegate *>(this);
        emit self->commitData(editor);
        emit self->closeEditor(editor);
    });
    // The popup drops down as the cell is edited.
    QTimer::singleShot(0, editor, &PopupTextEdit::showPopup);
    return editor;
}

void PopupEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = static_cast<PopupTextEdit *>(editor);
    // A model refresh while the user types in the popup does not overwrite the typing.
    if (!edit->popup()->isVisible())
        edit->setValue(index.data(Qt::EditRole).toString());
}

void PopupEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const auto *edit = static_cast<PopupTextEdit *>(editor);
    // An untouched cell leaves the model alone; writing rich text back would replace the stored
    // source by newly generated RTF, even with nothing edited.
    if (edit->isModified())
        model->setData(index, edit->value(), Qt::EditRole);
}

void PopupEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    editor->setGeometry(option.rect);
    // The memo's popup is as wide as the column.
    static_cast<PopupTextEdit *>(editor)->setPopupWidth(columnWidth(option, index));
}

void PopupEditDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    FocusCellDelegate::initStyleOption(option, index);
    // The painted cell stays blank, as its value is RTF source.
    if (m_mode == PopupTextEdit::Mode::RichText)
        option->text = QString();
}

// Returns nullptr for an unknown item name, so the caller must check; a delegate it does return
// belongs to parent.
FocusCellDelegate *delegateForItem(const QString &itemName, QObject *parent)
{
    const EditorItem *item = findEditorItem(itemName);
    if (!item)
        return nullptr;
    if (item->kind == EditorKind::MemoPopup)
        return new PopupEditDelegate(PopupTextEdit::Mode::Memo, parent);
    if (item->kind == EditorKind::RichTextPopup)
        return new PopupEditDelegate(PopupTextEdit::Mode::RichText, parent);
    return new FocusCellDelegate(parent, item->name);
}

} // namespace qv::forms
