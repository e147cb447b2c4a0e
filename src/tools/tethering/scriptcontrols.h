#pragma once

#include "platform/script/scriptproxy.h"

#include <QJSValue>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace qv::tethering {

class ScriptControl;

// The window scripts build their controls on.
class ScriptControlHost
{
public:
    virtual ~ScriptControlHost() = default;
    // Where controls land whose parent is the window.
    virtual QWidget *clientArea() = 0;
    // Runs the script function named for an event of that control.
    virtual void runHandler(ScriptControl *sender, const QString &function) = 0;
    // A control moved, resized, appeared or went: the area may need to grow.
    virtual void controlsMoved() = 0;
};

// The item list of a combo or list box, or the lines of a memo, as scripts handle them.
class ScriptStrings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit ScriptStrings(ScriptControl *control);

    int Count() const;
    QString Text() const;
    void SetText(const QString &text);
    Q_INVOKABLE int Add(const QString &s);
    Q_INVOKABLE void Insert(int index, const QString &s);
    Q_INVOKABLE void Delete(int index);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE QString Strings(int index) const;
    Q_INVOKABLE int IndexOf(const QString &s) const;

private:
    QStringList all() const;
    bool inRange(int index, int count) const;

    ScriptControl *m_control;
};

// A control a script created on its window: the widget and the face the script sees, with the
// properties, methods and events the scripts use (Left, Caption, Items, OnClick...). Events name
// a function of the script, or are the function itself; the window runs them.
class ScriptControl : public qv::script::ScriptProxy
{
    Q_OBJECT
    Q_PROPERTY(QString ClassName READ ClassName CONSTANT)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Text WRITE SetText)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QObject *Items READ Items CONSTANT)
    Q_PROPERTY(QObject *Lines READ Items CONSTANT)
    Q_PROPERTY(QObject *Parent READ Parent WRITE SetParent)
    Q_PROPERTY(QJSValue OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(QJSValue OnDblClick READ OnDblClick WRITE SetOnDblClick)
    Q_PROPERTY(QJSValue OnChange READ OnChange WRITE SetOnChange)
public:
    enum class Event { Click, DblClick, Change };

    // The classes scripts can create: TLabel, TButton, TEdit...
    static QStringList classNames();
    // A control of that class on the parent (the host's window, null for it, or a panel); null
    // with the reason in *error when the class is not one of classNames() or the parent cannot
    // hold controls.
    static ScriptControl *create(const QString &className, ScriptControlHost *host, QObject *parent, QString *error);
    // The script face of a widget, if a script created it.
    static ScriptControl *of(const QObject *widget);

    QObject *target() const override { return m_widget; }
    QWidget *widget() const { return m_widget; }

    QString ClassName() const { return m_className; }
    QString Name() const;
    void SetName(const QString &name);
    int Left() const;
    void SetLeft(int v);
    int Top() const;
    void SetTop(int v);
    int Width() const;
    void SetWidth(int v);
    int Height() const;
    void SetHeight(int v);
    QString Text() const;
    void SetText(const QString &text);
    bool Checked() const;
    void SetChecked(bool v);
    int ItemIndex() const;
    void SetItemIndex(int v);
    bool Visible() const;
    void SetVisible(bool v);
    bool Enabled() const;
    void SetEnabled(bool v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool Stretch() const;
    void SetStretch(bool v);
    QString Hint() const;
    void SetHint(const QString &v);
    QObject *Items() const { return m_items; }
    QObject *Parent() const;
    void SetParent(QObject *parent);
    QJSValue OnClick() const { return handler(Event::Click); }
    void SetOnClick(const QJSValue &v) { setHandler(Event::Click, v); }
    QJSValue OnDblClick() const { return handler(Event::DblClick); }
    void SetOnDblClick(const QJSValue &v) { setHandler(Event::DblClick, v); }
    QJSValue OnChange() const { return handler(Event::Change); }
    void SetOnChange(const QJSValue &v) { setHandler(Event::Change, v); }

    Q_INVOKABLE void SetBounds(int left, int top, int width, int height);
    Q_INVOKABLE void SetFocus();
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void Free();

    // The control's name for messages (its class while it has none).
    QString who() const;
    // Whether controls can be placed on this one (panels, group boxes).
    bool isContainer() const;
    // Fails the running script with that message.
    void fail(const QString &message) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScriptControl(const QString &className, QWidget *widget, ScriptControlHost *host);
    void connectEvents();
    void fire(Event event);
    QJSValue handler(Event event) const;
    void setHandler(Event event, const QJSValue &value);
    void setGeometry(const QRect &r);
    QString eventName(Event event) const;
    // The widget controls whose parent is that object go into; null when it cannot hold them.
    static QWidget *containerFor(QObject *parent, ScriptControlHost *host);

    QString m_className;
    QPointer<QWidget> m_widget;
    ScriptControlHost *m_host;
    ScriptStrings *m_items = nullptr;
    QString m_handlers[3];
    bool m_firing[3] = {false, false, false};
    bool m_autoSize = false;
};

} // namespace qv::tethering
