/*
 * Lets a script create Qt widgets by class name, read and change them, and get their events.
 * ScriptControl::create() looks the class up in a table, builds the widget inside an allowed
 * container and attaches a ScriptControl to it. Qt signals and filtered mouse events then meet in
 * fire(), which asks the host to run the script function set for that event. ScriptStrings gives
 * combo boxes, lists and memos one line-by-line interface, reading the widget afresh each time.
 * Misuse goes through fail(), which raises a script error but does not leave the C++ method, so
 * its callers must return themselves.
 */
#include "tools/tethering/scriptcontrols.h"

#include "platform/i18n/translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJSEngine>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <array>

namespace qv::tethering {

namespace {

// One row of the class table. The `container` flag here only exempts a class from the minimum
// height in create(); whether a control accepts children is decided by isContainer(), so the two
// must agree.
struct ControlClass
{
    const char *name;
    QWidget *(*make)(QWidget *container);
    QSize size;          // the size a new one has, as script authors know it
    bool container;
};

// A panel is a framed QLabel, so the label branches of Text(), SetText() and Clear() serve its
// caption too.
QLabel *panel(QWidget *container)
{
    auto *p = new QLabel(container);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setAlignment(Qt::AlignCenter);
    return p;
}

// The array size must equal the number of rows: with fewer rows, the last entry would have a null
// name and a null `make`. Some names are also compared as literals further down (TLabel, TImage,
// TMemo, TListBox, TPanel, TGroupBox), so renaming a row means changing those as well.
const std::array<ControlClass, 11> kClasses = {{
    {"TLabel", [](QWidget *c) -> QWidget * { return new QLabel(c); }, {65, 17}, false},
    {"TButton",
     [](QWidget *c) -> QWidget * {
         // Enter in a text box of the window must not press a button the script did not choose.
         auto *button = new QPushButton(c);
         button->setAutoDefault(false);
         return button;
     },
     {75, 25}, false},
    {"TEdit", [](QWidget *c) -> QWidget * { return new QLineEdit(c); }, {121, 23}, false},
    {"TMemo", [](QWidget *c) -> QWidget * { return new QPlainTextEdit(c); }, {185, 89}, false},
    {"TCheckBox", [](QWidget *c) -> QWidget * { return new QCheckBox(c); }, {97, 17}, false},
    {"TRadioButton", [](QWidget *c) -> QWidget * { return new QRadioButton(c); }, {113, 17}, false},
    {"TComboBox",
     [](QWidget *c) -> QWidget * {
         auto *combo = new QComboBox(c);
         combo->setEditable(true);
         // Pressing Enter on a typed text must not add it to the list; items come only from the
         // script.
         combo->setInsertPolicy(QComboBox::NoInsert);
         return combo;
     },
     {145, 23}, false},
    {"TListBox", [](QWidget *c) -> QWidget * { return new QListWidget(c); }, {121, 97}, false},
    {"TPanel", [](QWidget *c) -> QWidget * { return panel(c); }, {185, 41}, true},
    {"TGroupBox", [](QWidget *c) -> QWidget * { return new QGroupBox(c); }, {185, 105}, true},
    {"TImage",
     [](QWidget *c) -> QWidget * {
         auto *image = new QLabel(c);
         image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
         return image;
     },
     {105, 105}, false},
}};

// The property that a control of that class does not have, as a script error.
QString notOf(const QString &property, const ScriptControl &control)
{
    return qv::i18n::tr("Un control %1 no tiene la propiedad %2.").arg(control.ClassName(), property);
}

QString notAContainer(const QString &control)
{
    return qv::i18n::tr("%1 no puede ir dentro de ese objeto: el padre de un control es la ventana, un TPanel o un TGroupBox.")
        .arg(control);
}

// `count` is the number the message reports as the size of the list.
QString outOfList(const ScriptControl &control, int index, int count)
{
    return qv::i18n::tr("%1: el índice %2 está fuera de la lista (tiene %3 elementos).").arg(control.who()).arg(index).arg(count);
}

// eventName() indexes this by the value of the Event, so the order here must follow the enum.
const char *const kEventNames[] = {"OnClick", "OnDblClick", "OnChange"};

} // namespace

// --- ScriptStrings ---------------------------------------------------------------------------

ScriptStrings::ScriptStrings(ScriptControl *control)
    : QObject(control)
    , m_control(control)
{
    // The parent control owns this object. Without this the script engine could take ownership and
    // its garbage collector could delete it while m_items still points to it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

// Builds the list from the widget at each call, so it includes whatever the user has typed in a
// memo. A widget of another kind, or none, gives an empty list.
QStringList ScriptStrings::all() const
{
    QStringList out;
    QWidget *w = m_control->widget();
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        // Splitting an empty text would give one empty line; an empty memo has to count 0.
        if (!memo->document()->isEmpty())
            out = memo->toPlainText().split(QLatin1Char('\n'));
    }
    return out;
}

int ScriptStrings::Count() const
{
    return int(all().size());
}

QString ScriptStrings::Text() const
{
    // Lines are joined with no break after the last: "a" and "b" give "a\r\nb".
    return all().join(QStringLiteral("\r\n"));
}

// Replaces the whole content, adding line by line. "a\r\n\r\nb\r\n" splits into "a", "", "b" and
// "", and the last is dropped, so three lines remain. The empty text stops after Clear(), because
// splitting it would leave one empty item.
void ScriptStrings::SetText(const QString &text)
{
    Clear();
    if (text.isEmpty())
        return;
    // "\r\n" comes first in the pattern so that it counts as one break and not as two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // A text that ends with a line break holds no empty last line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : std::as_const(lines))
        Add(line);
}

// Accepts 0 to count - 1. Otherwise it raises the script error itself, and the caller only has to
// return.
bool ScriptStrings::inRange(int index, int count) const
{
    if (index >= 0 && index < count)
        return true;
    m_control->fail(outOfList(*m_control, index, count));
    return false;
}

int ScriptStrings::Add(const QString &s)
{
    // The count before inserting is the index of the new item, which is what the script gets back.
    const int count = Count();
    Insert(count, s);
    return count;
}

void ScriptStrings::Insert(int index, const QString &s)
{
    // One more than the count, because inserting just after the last item is allowed: with 3
    // items, 0 to 3 are valid.
    if (!inRange(index, Count() + 1))
        return;
    QWidget *w = m_control->widget();
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A new item does not replace what is typed in the box.
        const QString typed = combo->currentText();
        // QComboBox selects the first item put into an empty list, which would overwrite the typed
        // text. With no selection before, index -1 is restored first and the text second, since
        // setting the index changes the text in the box.
        const int current = combo->currentIndex();
        combo->insertItem(index, s);
        if (current < 0) {
            combo->setCurrentIndex(-1);
            combo->setEditText(typed);
        }
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        list->insertItem(index, s);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        // A memo has no items of its own, so its lines are rebuilt and the whole text is set
        // again, which also resets its undo history.
        QStringList lines = all();
        lines.insert(index, s);
        memo->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

void ScriptStrings::Delete(int index)
{
    if (!inRange(index, Count()))
        return;
    QWidget *w = m_control->widget();
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->removeItem(index);
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        // takeItem() only detaches the item and hands over its ownership, so it must be deleted
        // here.
        delete list->takeItem(index);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        QStringList lines = all();
        lines.removeAt(index);
        memo->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

void ScriptStrings::Clear()
{
    QWidget *w = m_control->widget();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->clear();
    else if (auto *list = qobject_cast<QListWidget *>(w))
        list->clear();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->clear();
}

// An index out of range raises a script error and returns an empty string.
QString ScriptStrings::Strings(int index) const
{
    const QStringList items = all();
    return inRange(index, int(items.size())) ? items.at(index) : QString();
}

// The comparison is case-sensitive; -1 means not found, which is not an error.
int ScriptStrings::IndexOf(const QString &s) const
{
    return int(all().indexOf(s));
}

// --- ScriptControl ---------------------------------------------------------------------------

QStringList ScriptControl::classNames()
{
    QStringList names;
    for (const ControlClass &c : kClasses)
        names << QLatin1String(c.name);
    return names;
}

// Class names match in any case, but the control keeps the spelling of the table, which later
// comparisons rely on. On an unknown class or an unsuitable parent it returns null and fills
// `error` if given; nothing has been built by then.
ScriptControl *ScriptControl::create(const QString &className, ScriptControlHost *host, QObject *parent, QString *error)
{
    for (const ControlClass &c : kClasses) {
        if (className.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
            continue;
        QWidget *container = containerFor(parent, host);
        if (!container) {
            if (error)
                *error = notAContainer(QLatin1String(c.name));
            return nullptr;
        }
        QWidget *w = c.make(container);
        // The table height is a minimum for these classes: a TEdit is listed as 23 high, so if its
        // size hint says 28 it gets 28, and if it says 20 it stays at 23.
        QSize size = c.size;
        // Text boxes and buttons are never drawn lower than their text needs.
        if (!c.container && qstrcmp(c.name, "TImage") != 0 && qstrcmp(c.name, "TMemo") != 0 && qstrcmp(c.name, "TListBox") != 0)
            size.setHeight(std::max(size.height(), w->sizeHint().height()));
        w->resize(size);
        auto *control = new ScriptControl(QLatin1String(c.name), w, host);
        // Only a TLabel follows the size of its text, and only until the script sets a width, a
        // height or bounds.
        control->m_autoSize = qstrcmp(c.name, "TLabel") == 0;
        // A child added to a window that is already showing stays hidden until it is shown
        // explicitly.
        w->show();
        host->controlsMoved();
        return control;
    }
    if (error)
        *error = qv::i18n::tr("«%1» no es un tipo de control. Los tipos son: %2.").arg(className, classNames().join(QStringLiteral(", ")));
    return nullptr;
}

// Finds the control of a widget among its direct children only; a deeper search could return the
// control of something placed inside a panel.
ScriptControl *ScriptControl::of(const QObject *widget)
{
    return widget ? widget->findChild<ScriptControl *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The widget is passed on as the parent, because of() looks for the control among the widget's
// children.
ScriptControl::ScriptControl(const QString &className, QWidget *widget, ScriptControlHost *host)
    : qv::script::ScriptProxy(widget)
    , m_className(className)
    , m_widget(widget)
    , m_host(host)
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // m_items exists only for these three kinds of widget; SetItemIndex() and Clear() use it to
    // tell whether the control has lines.
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QListWidget *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
        m_items = new ScriptStrings(this);
    connectEvents();
}

// Chooses the source of each event by widget type, using Qt signals where there are suitable ones
// and the event filter for the rest.
void ScriptControl::connectEvents()
{
    QWidget *w = m_widget;
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        connect(button, &QAbstractButton::clicked, this, [this] { fire(Event::Click); });
        // Only checkable buttons emit toggled. When the user changes a check box it comes before
        // clicked, so OnChange runs ahead of OnClick.
        connect(button, &QAbstractButton::toggled, this, [this] { fire(Event::Change); });
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        connect(edit, &QLineEdit::textChanged, this, [this] { fire(Event::Change); });
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { fire(Event::Change); });
        // In a scroll area the mouse events go to the viewport, so a filter on the memo alone
        // would miss clicks on its text.
        memo->viewport()->installEventFilter(this);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        connect(combo, &QComboBox::currentTextChanged, this, [this] { fire(Event::Change); });
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        connect(list, &QListWidget::itemClicked, this, [this] { fire(Event::Click); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { fire(Event::DblClick); });
        connect(list, &QListWidget::currentRowChanged, this, [this] { fire(Event::Change); });
        // A list reports clicks and double clicks through its own signals, so it goes without the
        // filter. Clicking its empty area gives no OnClick.
        return;
    }
    w->installEventFilter(this);
}

// A click is a left button release inside the widget, so dragging out before letting go cancels
// it. Qt sends press, release, double click, release, so a double-clicked label runs OnClick,
// OnDblClick and OnClick again. The event is passed on and the widget still reacts as usual.
bool ScriptControl::eventFilter(QObject *watched, QEvent *event)
{
    // Buttons say when they are clicked; labels, panels, images and text boxes only by the mouse.
    if (event->type() == QEvent::MouseButtonRelease && !qobject_cast<QAbstractButton *>(m_widget)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *target = qobject_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton && target && target->rect().contains(mouse->position().toPoint()))
            fire(Event::Click);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        fire(Event::DblClick);
    }
    return QObject::eventFilter(watched, event);
}

// Runs the script function set for the event, if there is one. The guard is kept per event, so an
// OnChange handler can still cause an OnClick.
void ScriptControl::fire(Event event)
{
    const int e = int(event);
    // An event its own handler causes again (a text changed from OnChange) is not run twice.
    if (m_handlers[e].isEmpty() || m_firing[e])
        return;
    m_firing[e] = true;
    // The handler may destroy this control; the guard is then gone with it and must not be
    // written.
    const QPointer<ScriptControl> self(this);
    m_host->runHandler(this, m_handlers[e]);
    if (self)
        m_firing[e] = false;
}

QString ScriptControl::who() const
{
    return Name().isEmpty() ? m_className : Name();
}

QString ScriptControl::eventName(Event event) const
{
    return QLatin1String(kEventNames[int(event)]);
}

// The reverse of setHandler(): null when nothing is set, the function itself if one was given,
// otherwise the name as a string.
QJSValue ScriptControl::handler(Event event) const
{
    const QString &name = m_handlers[int(event)];
    if (name.isEmpty())
        return QJSValue(QJSValue::NullValue);
    // A function given as itself is given back as itself.
    if (name.startsWith(QLatin1String("__qv")))
        if (QJSEngine *engine = qjsEngine(this))
            return engine->globalObject().property(name);
    return QJSValue(name);
}

// Takes a function, the name of a function, or null or undefined to remove the handler; a blank
// name removes it too. After an error the previous handler stays.
void ScriptControl::setHandler(Event event, const QJSValue &value)
{
    QJSEngine *engine = qjsEngine(this);
    QString name;
    if (value.isCallable()) {
        if (!engine)
            return;
        // Kept where the script host can call it by name, with the watchdog and error handling
        // every other call of the script has.
        name = QStringLiteral("__qv%1_%2").arg(eventName(event)).arg(quintptr(this), 0, 16);
        engine->globalObject().setProperty(name, value);
    } else if (value.isString()) {
        name = value.toString().trimmed();
        // A misspelled name fails at the assignment rather than at the first event. With no engine
        // to ask, the name is accepted unchecked.
        if (!name.isEmpty() && engine && !engine->globalObject().property(name).isCallable()) {
            fail(qv::i18n::tr("El guion no tiene la función %1 que se asigna al evento %2 de %3.").arg(name, eventName(event), who()));
            return;
        }
    } else if (!value.isNull() && !value.isUndefined()) {
        fail(qv::i18n::tr("El evento %1 de %2 se asigna con el nombre de una función del guion o con la función.")
                 .arg(eventName(event), who()));
        return;
    }
    m_handlers[int(event)] = name;
}

// Records an error in the engine and returns normally; the script sees it once the C++ call ends.
// If no engine is found, nothing is reported.
void ScriptControl::fail(const QString &message) const
{
    // A control the script has not been handed yet (being made) fails the script of its window.
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        engine = qjsEngine(dynamic_cast<const QObject *>(m_host));
    if (engine)
        engine->throwError(QJSValue::GenericError, message);
}

QString ScriptControl::Name() const
{
    return m_widget ? m_widget->objectName() : QString();
}

// Names are unique in the window regardless of case: "edit1" is refused if another control is
// "Edit1", but a control may change the case of its own name. Any number of controls may have no
// name.
void ScriptControl::SetName(const QString &name)
{
    if (!m_widget)
        return;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && trimmed != Name()) {
        for (ScriptControl *other : m_host->clientArea()->findChildren<ScriptControl *>()) {
            if (other != this && other->Name().compare(trimmed, Qt::CaseInsensitive) == 0) {
                fail(qv::i18n::tr("Ya hay un control llamado %1 en la ventana.").arg(trimmed));
                return;
            }
        }
    }
    m_widget->setObjectName(trimmed);
    // Name() reads the widget's object name; the control carries the same one, so both must change
    // together.
    setObjectName(trimmed);
}

int ScriptControl::Left() const { return m_widget ? m_widget->x() : 0; }
int ScriptControl::Top() const { return m_widget ? m_widget->y() : 0; }
int ScriptControl::Width() const { return m_widget ? m_widget->width() : 0; }
int ScriptControl::Height() const { return m_widget ? m_widget->height() : 0; }

// Position and size setters all end here, so negative sizes become 0 and the host hears of each
// change in one place.
void ScriptControl::setGeometry(const QRect &r)
{
    if (!m_widget)
        return;
    m_widget->setGeometry(r.x(), r.y(), std::max(0, r.width()), std::max(0, r.height()));
    m_host->controlsMoved();
}

// Moving a label does not stop it from following the size of its text; setting its size does.
void ScriptControl::SetLeft(int v) { setGeometry(QRect(v, Top(), Width(), Height())); }
void ScriptControl::SetTop(int v) { setGeometry(QRect(Left(), v, Width(), Height())); }

void ScriptControl::SetWidth(int v)
{
    // From now on the size chosen by the script wins, and SetText() no longer resizes the label.
    m_autoSize = false;
    setGeometry(QRect(Left(), Top(), v, Height()));
}

void ScriptControl::SetHeight(int v)
{
    m_autoSize = false;
    setGeometry(QRect(Left(), Top(), Width(), v));
}

void ScriptControl::SetBounds(int left, int top, int width, int height)
{
    m_autoSize = false;
    setGeometry(QRect(left, top, width, height));
}

// Works by widget type and not by class name: check boxes and radio buttons answer as buttons, and
// panels and images as labels. A list gives the text of its current item.
QString ScriptControl::Text() const
{
    QWidget *w = m_widget;
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *list = qobject_cast<QListWidget *>(w))
        return list->currentItem() ? list->currentItem()->text() : QString();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title();
    return {};
}

void ScriptControl::SetText(const QString &text)
{
    QWidget *w = m_widget;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // Received texts are shown as they are, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        // The new size may affect the layout, so the host is told, as it is for a size set by the
        // script.
        if (m_autoSize) {
            label->adjustSize();
            m_host->controlsMoved();
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A text that is in the list selects its item. Otherwise the index becomes -1 and the text
        // is written afterwards, because changing the index would replace it.
        const int at = combo->findText(text);
        combo->setCurrentIndex(at);
        if (at < 0)
            combo->setEditText(text);
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        // Selects the first item with that text; if there is none, row -1 clears the current item.
        // The list itself does not change.
        const auto found = list->findItems(text, Qt::MatchExactly);
        list->setCurrentRow(found.isEmpty() ? -1 : list->row(found.first()));
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        group->setTitle(text);
    }
}

bool ScriptControl::Checked() const
{
    auto *button = qobject_cast<QAbstractButton *>(m_widget);
    return button && button->isChecked();
}

void ScriptControl::SetChecked(bool v)
{
    auto *button = qobject_cast<QAbstractButton *>(m_widget);
    // A TButton is a QAbstractButton too, but is not checkable, so it is refused here.
    if (!button || !button->isCheckable()) {
        fail(notOf(QStringLiteral("Checked"), *this));
        return;
    }
    button->setChecked(v);
}

int ScriptControl::ItemIndex() const
{
    if (auto *combo = qobject_cast<QComboBox *>(m_widget))
        return combo->currentIndex();
    if (auto *list = qobject_cast<QListWidget *>(m_widget))
        return list->currentRow();
    return -1;
}

void ScriptControl::SetItemIndex(int v)
{
    // A memo has lines but no selected one, so it is refused although m_items exists.
    if (!m_items || qobject_cast<QPlainTextEdit *>(m_widget)) {
        fail(notOf(QStringLiteral("ItemIndex"), *this));
        return;
    }
    const int count = m_items->Count();
    // -1 is valid and means no selection: with 3 items, -1 to 2 are accepted.
    if (v < -1 || v >= count) {
        fail(outOfList(*this, v, count));
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(m_widget))
        combo->setCurrentIndex(v);
    else if (auto *list = qobject_cast<QListWidget *>(m_widget))
        list->setCurrentRow(v);
}

// Asks for the control's own state: isVisible() would also be false while the window or the
// container is hidden.
bool ScriptControl::Visible() const { return m_widget && !m_widget->isHidden(); }

void ScriptControl::SetVisible(bool v)
{
    if (!m_widget)
        return;
    m_widget->setVisible(v);
    m_host->controlsMoved();
}

// Unlike Visible(), this depends on the container: a control in a disabled panel reads as disabled
// even if it was never disabled itself.
bool ScriptControl::Enabled() const { return m_widget && m_widget->isEnabled(); }

void ScriptControl::SetEnabled(bool v)
{
    if (m_widget)
        m_widget->setEnabled(v);
}

// Reading this on a control without the property gives false; only setting it is an error.
bool ScriptControl::ReadOnly() const
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_widget))
        return edit->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(m_widget))
        return memo->isReadOnly();
    return false;
}

void ScriptControl::SetReadOnly(bool v)
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_widget))
        edit->setReadOnly(v);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_widget))
        memo->setReadOnly(v);
    else
        fail(notOf(QStringLiteral("ReadOnly"), *this));
}

bool ScriptControl::Stretch() const
{
    auto *label = qobject_cast<QLabel *>(m_widget);
    return label && label->hasScaledContents();
}

void ScriptControl::SetStretch(bool v)
{
    auto *label = qobject_cast<QLabel *>(m_widget);
    // Labels and panels are QLabel objects as well, so the class name has to be checked, not just
    // the widget type.
    if (m_className != QLatin1String("TImage") || !label) {
        fail(notOf(QStringLiteral("Stretch"), *this));
        return;
    }
    label->setScaledContents(v);
}

QString ScriptControl::Hint() const { return m_widget ? m_widget->toolTip() : QString(); }

void ScriptControl::SetHint(const QString &v)
{
    if (m_widget)
        m_widget->setToolTip(v);
}

bool ScriptControl::isContainer() const
{
    return m_className == QLatin1String("TPanel") || m_className == QLatin1String("TGroupBox");
}

// Answers in the terms SetParent() accepts: the enclosing panel or group box, or the host when the
// control lies directly in the window.
QObject *ScriptControl::Parent() const
{
    if (!m_widget)
        return nullptr;
    if (ScriptControl *container = of(m_widget->parentWidget()))
        return container;
    return dynamic_cast<QObject *>(m_host);
}

// Turns what a script gives as a parent into the widget to build in. Null or the host means the
// client area; a control, or a widget that has one, must be a panel or group box of the same host.
// Anything else gives null, and the caller reports it.
QWidget *ScriptControl::containerFor(QObject *parent, ScriptControlHost *host)
{
    if (!parent || dynamic_cast<ScriptControlHost *>(parent) == host)
        return host->clientArea();
    ScriptControl *owner = qobject_cast<ScriptControl *>(parent);
    if (!owner)
        owner = of(parent);
    if (owner && owner->isContainer() && owner->widget() && owner->m_host == host)
        return owner->widget();
    return nullptr;
}

void ScriptControl::SetParent(QObject *parent)
{
    if (!m_widget)
        return;
    QWidget *container = containerFor(parent, m_host);
    if (!container) {
        fail(notAContainer(who()));
        return;
    }
    // A panel cannot go into itself or into something it holds, as that would make a cycle of
    // parents.
    if (container == m_widget || m_widget->isAncestorOf(container)) {
        fail(qv::i18n::tr("%1 no puede ir dentro de sí mismo.").arg(who()));
        return;
    }
    if (container == m_widget->parentWidget())
        return;
    // Changing the parent hides a widget in Qt, so its own visibility is noted before and restored
    // after.
    const bool visible = !m_widget->isHidden();
    m_widget->setParent(container);
    m_widget->setVisible(visible);
    m_host->controlsMoved();
}

void ScriptControl::SetFocus()
{
    if (m_widget)
        m_widget->setFocus();
}

// For a combo box or a list this removes the items, not just the selection. Buttons and group
// boxes keep their text.
void ScriptControl::Clear()
{
    if (m_items)
        m_items->Clear();
    else if (auto *edit = qobject_cast<QLineEdit *>(m_widget))
        edit->clear();
    else if (auto *label = qobject_cast<QLabel *>(m_widget))
        label->clear();
}

void ScriptControl::Free()
{
    if (!m_widget)
        return;
    // It may be the control whose event is running: it goes once the event is over, and is
    // neither seen nor found by name meanwhile.
    m_widget->hide();
    // With the names blank, a new control can take the old name at once, without waiting for the
    // deferred deletion.
    m_widget->setObjectName(QString());
    setObjectName(QString());
    m_widget->deleteLater();
    m_host->controlsMoved();
}

} // namespace qv::tethering
