#include "core/applicationinput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

namespace qv::core {

ApplicationInput::ApplicationInput(std::function<void()> help, QObject *parent)
    : QObject(parent)
    , m_help(std::move(help))
{
}

bool ApplicationInput::keepsEnter(const QWidget *widget)
{
    if (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QAbstractButton *>(widget) || widget->property(KeepsEnter).toBool())
        return true;
    // Qt's own dialogs (files, input, colour, font) and the short dialogs that ask for it answer
    // with Enter: their default button takes it from any control.
    if (const QWidget *window = widget->window()) {
        if (window->property(EnterPressesDefault).toBool())
            return true;
        for (const char *dialog : {"QFileDialog", "QInputDialog", "QColorDialog", "QFontDialog"})
            if (window->inherits(dialog))
                return true;
    }
    // A grid, or an editor open in one of its cells: Enter ends the edit or opens the row.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool ApplicationInput::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::Wheel)
        return wheelAsArrow(widget, *static_cast<QWheelEvent *>(event));
    if (event->type() == QEvent::FocusIn && m_textAreaFocused
        && (qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))) {
        m_textAreaFocused(widget);
        return false;
    }
    // Only the control that has the focus decides; a key its parents see after it has
    // passed it on keeps the parents' own handling (a dialog's default button).
    QWidget *focus = QApplication::focusWidget();
    if (event->type() != QEvent::KeyPress || (focus && widget != focus))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_F1) {
        if (m_help)
            m_help();
        return true;
    }
    if (key->key() == Qt::Key_F7 && m_spellCheck) {
        m_spellCheck(widget);
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !keepsEnter(widget)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, key->modifiers() & ~Qt::KeypadModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    }
    return false;
}

bool ApplicationInput::wheelAsArrow(QWidget *target, const QWheelEvent &wheel)
{
    const QPoint delta = wheel.angleDelta();
    if (delta.y() == 0 && delta.x() != 0)
        return false; // a sideways wheel scrolls as usual
    QWidget *focus = QApplication::focusWidget();
    QWidget *receiver = focus && focus->window() == target->window() ? focus : target;
    const Qt::Key arrow = delta.y() > 0 ? Qt::Key_Up : Qt::Key_Down;
    QKeyEvent press(QEvent::KeyPress, arrow, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, arrow, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &release);
    return true;
}

} // namespace qv::core
