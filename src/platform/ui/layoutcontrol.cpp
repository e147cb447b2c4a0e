/*
 * Keeps a form's fields and groups as a tree of nodes and builds the widgets from that tree. The
 * control owns the nodes in one list, while parent and member pointers only link them. A change of
 * arrangement records the starting state, relinks or alters nodes, then rebuilds: the group
 * widgets are thrown away and made again around the same field boxes, so editors keep their
 * contents. The state is a map of texts, used both for the ini section and for telling whether
 * anything changed. Restoring matches stored names against existing nodes, so the window has to
 * add its fields and groups first.
 */
#include "platform/ui/layoutcontrol.h"

#include "platform/ini/inifile.h"
#include "platform/ui/gridlayoutstore.h"
#include "platform/ui/layoutcustomizer.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

// The keys of a stored layout.
const QString GroupsKey = QStringLiteral("Groups");           // user groups, "name:Kind"
const QString MembersPrefix = QStringLiteral("Members.");     // + group: its members, groups marked '@'
const QString HiddenKey = QStringLiteral("Hidden");           // items not shown
const QString CaptionTopKey = QStringLiteral("CaptionTop");   // items captioned above
const QString CaptionNoneKey = QStringLiteral("CaptionNone"); // items without caption
const QLatin1Char ListSeparator(',');
const QLatin1Char GroupMark('@');

// The order must follow LayoutGroup::Kind: state() uses the kind as an index here and applyState()
// casts the index back, so "Row" is 2 both ways. The file holds the names, not the numbers.
const QStringList &kindNames()
{
    static const QStringList names{QStringLiteral("Plain"), QStringLiteral("Box"), QStringLiteral("Row"), QStringLiteral("Tabs")};
    return names;
}

QStringList listOf(const QString &value)
{
    QStringList list = value.split(ListSeparator, Qt::SkipEmptyParts);
    for (QString &entry : list)
        entry = entry.trimmed();
    return list;
}

} // namespace

// m_caption is created inside m_box, so m_box has to stay declared before it in the class: members
// are initialised in the order of declaration.
LayoutItem::LayoutItem(const QString &name, const QString &caption, QWidget *editor)
    : LayoutNode(name)
    , m_box(new QWidget)
    , m_caption(new QLabel(caption, m_box))
    , m_editor(editor)
{
    m_box->setObjectName(name + QStringLiteral("Item"));
    m_caption->setBuddy(editor);
    // The box becomes the parent of the editor as well as the caption, so deleting the box deletes
    // all three.
    editor->setParent(m_box);
    arrange();
}

QString LayoutItem::caption() const
{
    return m_caption->text();
}

void LayoutItem::arrange()
{
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so caption and editor are simply added again.
    delete m_box->layout();
    QBoxLayout *layout = m_position == CaptionPosition::Top ? static_cast<QBoxLayout *>(new QVBoxLayout(m_box))
                                                             : new QHBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    // A caption hidden explicitly stays hidden when its box is shown later.
    m_caption->setVisible(m_position != CaptionPosition::Hidden);
    layout->addWidget(m_caption);
    layout->addWidget(m_editor, 1);
}

LayoutControl::LayoutControl(QWidget *parent, const QString &rootName)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The node constructors are private and open to this class as a friend, which std::make_unique
    // is not; hence the plain new.
    auto root = std::unique_ptr<LayoutGroup>(new LayoutGroup(rootName, QString(), LayoutGroup::Kind::Plain));
    m_root = root.get();
    m_nodes.push_back(std::move(root));
    // Puts an empty root widget in place; the first group or item added marks the build as out of
    // date again.
    rebuild();
}

LayoutControl::~LayoutControl()
{
    // The panel works on this control, so it goes before the boxes and nodes do. Nodes do not
    // delete their widgets; the loop below does. A deleted child leaves its parent's list, so
    // QWidget's destructor does not meet it again.
    delete m_customizer;
    // Item boxes may sit outside the widget tree while hidden.
    for (const auto &n : m_nodes)
        if (auto *i = dynamic_cast<LayoutItem *>(n.get()))
            delete i->m_box;
}

// Case is ignored, so "Code" and "CODE" are one name. The root is in the list too and can be found
// by its name.
LayoutNode *LayoutControl::node(const QString &name) const
{
    for (const auto &n : m_nodes)
        if (n->name().compare(name, Qt::CaseInsensitive) == 0)
            return n.get();
    return nullptr;
}

LayoutItem *LayoutControl::item(const QString &name) const
{
    return dynamic_cast<LayoutItem *>(node(name));
}

LayoutGroup *LayoutControl::group(const QString &name) const
{
    return dynamic_cast<LayoutGroup *>(node(name));
}

LayoutGroup *LayoutControl::addGroup(const QString &name, const QString &caption, LayoutGroup::Kind kind, LayoutGroup *parent)
{
    // Checked in debug builds only; with a name used twice, node() would find just the first one
    // added.
    Q_ASSERT(!node(name));
    auto g = std::unique_ptr<LayoutGroup>(new LayoutGroup(name, caption, kind));
    LayoutGroup *added = g.get();
    m_nodes.push_back(std::move(g));
    // The parent pointer and the member list say the same thing from both ends: contains() climbs
    // one and items() descends the other, so they have to change together.
    added->m_parent = parent ? parent : m_root;
    added->m_parent->m_members << added;
    m_built = false;
    return added;
}

LayoutItem *LayoutControl::addItem(const QString &name, const QString &caption, QWidget *editor, LayoutGroup *group,
                                   CaptionPosition position)
{
    Q_ASSERT(!node(name) && editor);
    auto i = std::unique_ptr<LayoutItem>(new LayoutItem(name, caption, editor));
    LayoutItem *added = i.get();
    // The constructor has already arranged the box for a caption at the left. The designed
    // position is kept apart so that applyState() can return to it for an item the stored layout
    // does not know.
    if (position != CaptionPosition::Left) {
        added->m_position = added->m_designedPosition = position;
        added->arrange();
    }
    m_nodes.push_back(std::move(i));
    added->m_parent = group ? group : m_root;
    added->m_parent->m_members << added;
    added->m_box->setParent(this);
    // A visible child in no layout would appear in the control's top left corner; widgetFor()
    // shows the box once its group is built.
    added->m_box->hide();
    m_built = false;
    return added;
}

void LayoutControl::collectItems(const LayoutGroup *group, QList<LayoutItem *> &out) const
{
    // Goes into each group where it stands among the members, which gives the order of reading. A
    // node is either an item or a group, so the static cast below holds.
    for (LayoutNode *member : group->m_members) {
        if (auto *i = dynamic_cast<LayoutItem *>(member))
            out << i;
        else
            collectItems(static_cast<LayoutGroup *>(member), out);
    }
}

QList<LayoutItem *> LayoutControl::items() const
{
    QList<LayoutItem *> out;
    collectItems(m_root, out);
    return out;
}

LayoutItem *LayoutControl::firstItem() const
{
    for (LayoutItem *i : items())
        if (i->isShown())
            return i;
    return nullptr;
}

void LayoutControl::focusFirstItem()
{
    LayoutItem *first = firstItem();
    if (!first)
        return;
    // The boxes sit in their tab pages only after a build, and bringToFront() finds those pages by
    // climbing the widget parents.
    if (!m_built)
        rebuild();
    bringToFront(first->editor());
    first->editor()->setFocus();
}

void bringToFront(QWidget *widget)
{
    // Climbs to the top, so nested tabs are all switched. A tab widget keeps its pages in an inner
    // stack: when w is a page, its parent is that stack and the stack's parent is the tab widget.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(widget);
        auto *pages = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!pages)
            continue;
        // A tab widget follows its tab bar, not its page stack.
        if (auto *tabs = qobject_cast<QTabWidget *>(pages->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            pages->setCurrentWidget(w);
    }
}

bool LayoutControl::contains(const LayoutGroup *group, const LayoutNode *n) const
{
    // Starts at n itself, so a group contains itself and cannot be moved into itself.
    for (const LayoutNode *p = n; p; p = p->m_parent)
        if (p == group)
            return true;
    return false;
}

void LayoutControl::detach(LayoutNode *n)
{
    if (n->m_parent)
        n->m_parent->m_members.removeOne(n);
    n->m_parent = nullptr;
}

bool LayoutControl::moveNode(const QString &name, const QString &groupName, int index)
{
    LayoutNode *n = node(name);
    LayoutGroup *target = group(groupName);
    if (!n || !target || n == m_root)
        return false;
    if (auto *g = dynamic_cast<LayoutGroup *>(n); g && contains(g, target))
        return false; // a group never goes inside itself
    // The index counts places after the node has been taken out. With members A, B, C, moving A to
    // 2 gives size 2 and the order B, C, A; moving it to 1 gives B, A, C. A negative or too large
    // index means the end.
    const qsizetype size = target->m_members.size() - (n->m_parent == target ? 1 : 0);
    const qsizetype at = index < 0 || index > size ? size : index;
    // Taking a node out does not shift those before it, so an equal index means it would land
    // where it is.
    if (n->m_parent == target && target->m_members.indexOf(n) == at)
        return false;
    // Has to come before the node is detached, or the change would become part of the state it is
    // compared with.
    markBaseline();
    detach(n);
    n->m_parent = target;
    target->m_members.insert(at, n);
    changed();
    return true;
}

bool LayoutControl::setItemShown(const QString &name, bool shown)
{
    LayoutItem *i = item(name);
    if (!i || i->m_shown == shown)
        return false;
    markBaseline();
    i->m_shown = shown;
    changed();
    return true;
}

bool LayoutControl::setCaptionPosition(const QString &name, CaptionPosition position)
{
    LayoutItem *i = item(name);
    if (!i || i->m_position == position)
        return false;
    markBaseline();
    i->m_position = position;
    // rebuild() moves the box as a whole and does not touch the layout inside it, so that is
    // redone here.
    i->arrange();
    changed();
    return true;
}

LayoutGroup *LayoutControl::addUserGroup(LayoutGroup::Kind kind, LayoutGroup *parent)
{
    // Takes the lowest free number: with UserGroup1 and UserGroup3 present the new one is
    // UserGroup2.
    int n = 1;
    while (node(QStringLiteral("UserGroup%1").arg(n)))
        ++n;
    // Once in the list, the group shows in state(), so the baseline is taken before it is added.
    markBaseline();
    auto g = std::unique_ptr<LayoutGroup>(new LayoutGroup(QStringLiteral("UserGroup%1").arg(n), QString(), kind));
    LayoutGroup *added = g.get();
    added->m_userGroup = true;
    m_nodes.push_back(std::move(g));
    added->m_parent = parent ? parent : m_root;
    added->m_parent->m_members << added;
    changed();
    return added;
}

void LayoutControl::setCustomizing(bool on)
{
    if (on == isCustomizing())
        return;
    if (on) {
        markBaseline();
        m_customizer = new LayoutCustomizer(this);
        m_customizer->show();
    } else {
        // Deleted only when control returns to the event loop, so a call coming from the panel
        // itself can still finish. The pointer is cleared at once, and isCustomizing() is already
        // false when the signal goes out.
        m_customizer->deleteLater();
        m_customizer = nullptr;
    }
    emit customizingChanged(on);
}

bool LayoutControl::isCustomizing() const
{
    return m_customizer != nullptr;
}

LayoutControl::State LayoutControl::state() const
{
    State s;
    QStringList userGroups, hidden, top, none;
    // Follows the order in which nodes were added, not the arrangement, so moving a field changes
    // member lists but not the order of the hidden and caption lists.
    for (const auto &n : m_nodes) {
        if (auto *g = dynamic_cast<LayoutGroup *>(n.get())) {
            if (g->m_userGroup)
                userGroups << g->name() + QLatin1Char(':') + kindNames().at(int(g->m_kind));
            QStringList members;
            // A group "Main" holding field "code" and group "Box1" gives "Members.Main" the value
            // "code,@Box1". An empty group gets an entry too.
            for (const LayoutNode *m : g->m_members)
                members << (dynamic_cast<const LayoutGroup *>(m) ? GroupMark + m->name() : m->name());
            s.insert(MembersPrefix + g->name(), members.join(ListSeparator));
        } else if (auto *i = dynamic_cast<LayoutItem *>(n.get())) {
            if (!i->m_shown)
                hidden << i->name();
            // A caption at the left is in neither list; applyState() takes absence from both as
            // left.
            if (i->m_position == CaptionPosition::Top)
                top << i->name();
            else if (i->m_position == CaptionPosition::Hidden)
                none << i->name();
        }
    }
    s.insert(GroupsKey, userGroups.join(ListSeparator));
    s.insert(HiddenKey, hidden.join(ListSeparator));
    s.insert(CaptionTopKey, top.join(ListSeparator));
    s.insert(CaptionNoneKey, none.join(ListSeparator));
    return s;
}

void LayoutControl::applyState(const State &s)
{
    // User groups are made before any member list is read, because those lists may name them as
    // target or as member. "UserGroup1:Row" gives the name and kind 2; an unknown kind or a name
    // already in use is passed over.
    for (const QString &entry : listOf(s.value(GroupsKey))) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const qsizetype kind = kindNames().indexOf(entry.section(QLatin1Char(':'), 1));
        if (name.isEmpty() || name.startsWith(GroupMark) || node(name) || kind < 0)
            continue;
        auto g = std::unique_ptr<LayoutGroup>(new LayoutGroup(name, QString(), LayoutGroup::Kind(kind)));
        g->m_userGroup = true;
        // Starts out in the root and stays there unless a member list places it elsewhere.
        g->m_parent = m_root;
        m_root->m_members << g.get();
        m_nodes.push_back(std::move(g));
    }

    QList<LayoutItem *> placed;
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        if (!it.key().startsWith(MembersPrefix, Qt::CaseInsensitive))
            continue;
        LayoutGroup *target = group(it.key().mid(MembersPrefix.size()));
        if (!target)
            continue;
        // Counts only the entries accepted. With members A, B, C and the stored list "C,A", C goes
        // to 0 and A to 1, which leaves the unnamed B behind them.
        int at = 0;
        for (const QString &entry : listOf(it.value())) {
            const bool isGroup = entry.startsWith(GroupMark);
            LayoutNode *n = node(isGroup ? entry.mid(1) : entry);
            if (!n || n == m_root || isGroup != bool(dynamic_cast<LayoutGroup *>(n)))
                continue; // a name the window no longer has
            // A group put inside its own descendant would form a ring: items() would no longer
            // reach it from the root, and contains() could climb without end.
            if (auto *g = dynamic_cast<LayoutGroup *>(n); g && contains(g, target))
                continue;
            detach(n);
            n->m_parent = target;
            // A name listed twice is taken out before its second insertion, so the list can be
            // shorter than the count: "A,A" with A alone asks for 1 when only 0 exists.
            target->m_members.insert(std::min<qsizetype>(at++, target->m_members.size()), n);
            if (auto *i = dynamic_cast<LayoutItem *>(n))
                placed << i;
        }
    }

    const QStringList hidden = listOf(s.value(HiddenKey));
    const QStringList top = listOf(s.value(CaptionTopKey));
    const QStringList none = listOf(s.value(CaptionNoneKey));
    // Being known means having been placed by a member list above; being named only in the hidden
    // or caption lists is not enough. An item in both caption lists gets its caption on top.
    for (LayoutItem *i : items()) {
        // An item the layout does not know (added to the window since) keeps its design.
        const bool known = placed.contains(i);
        i->m_shown = !known || !hidden.contains(i->name(), Qt::CaseInsensitive);
        i->m_position = !known                                      ? i->m_designedPosition
                        : top.contains(i->name(), Qt::CaseInsensitive)  ? CaptionPosition::Top
                        : none.contains(i->name(), Qt::CaseInsensitive) ? CaptionPosition::Hidden
                                                                        : CaptionPosition::Left;
        i->arrange();
    }
}

bool LayoutControl::restoreFrom(const QString &iniPath, const QString &section)
{
    const qv::ini::IniFile ini(iniPath);
    if (!ini.sectionExists(section)) {
        // The design becomes the starting point, so that later changes are measured against it.
        m_baseline = state();
        return false;
    }
    State s;
    for (const QString &key : ini.keys(section))
        s.insert(key, ini.readString(section, key));
    applyState(s);
    // Taken from the tree, not from the map just read, so stored names that were passed over do
    // not count as a change by the user.
    m_baseline = state();
    rebuild();
    return true;
}

bool LayoutControl::storeTo(const QString &iniPath, const QString &section)
{
    // Asked first, so a frozen file gives false even with nothing to store; an unchanged
    // arrangement in a writable file gives true with nothing written.
    if (isFrozen(iniPath))
        return false;
    const State current = state();
    if (!isChanged())
        return true;
    qv::ini::IniFile ini(iniPath);
    // The section belongs wholly to the layout: any key the present state lacks is deleted, such
    // as the member list of a group that is gone.
    for (const QString &key : ini.keys(section))
        if (!current.contains(key) && !ini.deleteKey(section, key))
            return false;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (ini.valueExists(section, it.key()) && ini.readString(section, it.key()) == it.value())
            continue;
        if (!ini.writeString(section, it.key(), it.value()))
            return false;
    }
    // Reached only when every write succeeded; after a failure isChanged() stays true, so the next
    // call tries again.
    m_baseline = current;
    return true;
}

bool LayoutControl::isChanged() const
{
    // With no baseline recorded nothing counts as changed. As whole states are compared, a field
    // moved away and back again is unchanged too.
    return m_baseline && *m_baseline != state();
}

bool LayoutControl::isFrozen(const QString &iniPath)
{
    return GridLayoutStore::isReadOnlyFile(iniPath);
}

// The arrangement before the first change is what storeTo() compares with.
void LayoutControl::markBaseline()
{
    // Only the first call counts, so a series of changes is compared with where it began.
    // restoreFrom() and a successful storeTo() set a new baseline themselves.
    if (!m_baseline)
        m_baseline = state();
}

void LayoutControl::changed()
{
    // Comes before the signal, so listeners find the new widgets in place.
    rebuild();
    emit arrangementChanged();
}

namespace {

// A grid, tabs or a group holding them, that takes any height given; a memo kept to a few lines
// by its maximum height does not.
bool growsInHeight(const QWidget *w)
{
    const QLayout *layout = w->layout();
    // A bare QWidget has no expanding policy of its own, so the layout inside it is asked as well.
    const bool expands = (w->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
                         || (layout && (layout->expandingDirections() & Qt::Vertical));
    const int maximum = layout ? std::min(layout->maximumSize().height(), w->maximumHeight()) : w->maximumHeight();
    return expands && maximum >= QWIDGETSIZE_MAX / 2;
}

} // namespace

QWidget *LayoutControl::widgetFor(LayoutNode *n)
{
    if (auto *g = dynamic_cast<LayoutGroup *>(n))
        return widgetFor(g);
    auto *i = static_cast<LayoutItem *>(n);
    // rebuild() hid the box explicitly, and such a widget does not come back when its parent is
    // shown.
    i->m_box->show();
    return i->m_box;
}

QWidget *LayoutControl::widgetFor(LayoutGroup *g)
{
    if (g->m_kind == LayoutGroup::Kind::Tabs) {
        auto *tabs = new QTabWidget;
        tabs->setObjectName(g->name());
        for (LayoutNode *m : g->m_members) {
            auto *i = dynamic_cast<LayoutItem *>(m);
            // A hidden item gets no page, while a group gets one even when nothing in it is shown.
            if (i && !i->m_shown)
                continue;
            const QString title = i ? i->caption() : groupCaption(static_cast<LayoutGroup *>(m));
            // User groups have no caption, so their tab reads as the name, such as "UserGroup1".
            tabs->addTab(widgetFor(m), title.isEmpty() ? m->name() : title);
        }
        return tabs;
    }
    QWidget *w = g->m_kind == LayoutGroup::Kind::Box ? new QGroupBox(groupCaption(g)) : new QWidget;
    w->setObjectName(g->name());
    QBoxLayout *layout = g->m_kind == LayoutGroup::Kind::Row ? static_cast<QBoxLayout *>(new QHBoxLayout(w))
                                                             : new QVBoxLayout(w);
    if (g->m_kind == LayoutGroup::Kind::Plain)
        layout->setContentsMargins(0, 0, 0, 0);
    // The widest caption among this group's direct members sets the width: 40, 95 and 60 all
    // become 95. Nested groups line up on their own.
    int captionWidth = 0;
    QList<QLabel *> captions;
    bool grows = false;
    for (LayoutNode *m : g->m_members) {
        auto *i = dynamic_cast<LayoutItem *>(m);
        if (!i || i->m_shown) {
            QWidget *member = widgetFor(m);
            layout->addWidget(member);
            grows = grows || growsInHeight(member);
        }
        if (i && i->m_shown && i->m_position == CaptionPosition::Left && !i->m_caption->text().isEmpty()) {
            // Clears the width an earlier build set. A row does not set it again, so a field moved
            // there from a column would otherwise keep the column's width.
            i->m_caption->setMinimumWidth(0);
            captionWidth = std::max(captionWidth, i->m_caption->sizeHint().width());
            captions << i->m_caption;
        }
    }
    // Captions beside their fields line up in a column, so the fields start at one edge.
    if (g->m_kind != LayoutGroup::Kind::Row)
        for (QLabel *caption : captions)
            caption->setMinimumWidth(captionWidth);
    // Fields keep to the top; a grid or tabs among them take the height instead.
    if (g->m_kind != LayoutGroup::Kind::Row && !grows)
        layout->addStretch(1);
    return w;
}

QString LayoutControl::groupCaption(const LayoutGroup *g) const
{
    return m_captionPresenter ? m_captionPresenter(g->caption()) : g->caption();
}

void LayoutControl::setCaptionPresenter(std::function<QString(const QString &)> presenter)
{
    m_captionPresenter = std::move(presenter);
    // Captions are read while building, so an existing build is made again; otherwise the next one
    // picks the presenter up.
    if (m_built)
        rebuild();
}

void LayoutControl::ensureBuilt()
{
    if (!m_built)
        rebuild();
}

void LayoutControl::showEvent(QShowEvent *event)
{
    // The design is laid out once, when first shown, not at every addItem().
    if (!m_built)
        rebuild();
    QWidget::showEvent(event);
}

void LayoutControl::rebuild()
{
    // Item boxes outlive the group widgets, which are made again from the arrangement.
    for (LayoutItem *i : items()) {
        // Hidden items stay here as hidden children of the control, since widgetFor() passes them
        // over.
        i->m_box->hide();
        i->m_box->setParent(this);
    }
    // Deletes every widget still inside, which is why the boxes are moved out first: the editors
    // would be lost and the nodes left with dangling pointers. The deleted widget also leaves
    // m_layout by itself.
    delete m_content;
    m_content = widgetFor(m_root);
    m_layout->addWidget(m_content);
    // Shown at once, not when the event loop next runs, so the design can be measured before
    // the window first shows.
    m_content->show();
    m_built = true;
}

} // namespace qv::ui
