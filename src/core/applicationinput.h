#pragma once

#include <QObject>

#include <functional>

class QWheelEvent;
class QWidget;

namespace qv::core {

// The program's keyboard and mouse conventions, applied to every window of the application:
// the wheel moves like the arrow keys (a turned wheel in a list moves the focused row), F1 asks
// for help from anywhere, F7 checks the spelling of the focused control, and Enter moves to the next control except where Enter has a meaning
// of its own (text areas, buttons, grids and their in-place editors, Qt's own dialogs and the
// dialogs that Enter answers).
class ApplicationInput : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationInput(std::function<void()> help, QObject *parent = nullptr);

    // F7 checks the spelling of the focused control.
    void setSpellCheck(std::function<void(QWidget *)> spellCheck) { m_spellCheck = std::move(spellCheck); }
    // Called for every text area that takes the focus, to check it as the user types.
    void setTextAreaFocused(std::function<void(QWidget *)> focused) { m_textAreaFocused = std::move(focused); }

    // Whether Enter keeps its own meaning in this control.
    static bool keepsEnter(const QWidget *widget);
    // A window whose default button Enter presses from any of its controls (a short dialog that
    // Enter answers) sets this property to true; Qt's own dialogs do so without it.
    static constexpr const char *EnterPressesDefault = "qvEnterPressesDefault";
    // A control whose Enter does a thing of its own (the value of a list's filter applies the
    // filter) sets this property to true.
    static constexpr const char *KeepsEnter = "qvKeepsEnter";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool wheelAsArrow(QWidget *target, const QWheelEvent &wheel);

    std::function<void()> m_help;
    std::function<void(QWidget *)> m_spellCheck;
    std::function<void(QWidget *)> m_textAreaFocused;
};

} // namespace qv::core
