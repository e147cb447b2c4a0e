#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qv::ui {

class LayoutCustomizer;
class LayoutGroup;

enum class CaptionPosition { Left, Top, Hidden };

// An element of a LayoutControl: a field or a group of them.
class LayoutNode
{
public:
    virtual ~LayoutNode() = default;
    QString name() const { return m_name; }
    LayoutGroup *parentGroup() const { return m_parent; }

protected:
    explicit LayoutNode(const QString &name)
        : m_name(name)
    {
    }

private:
    friend class LayoutControl;
    QString m_name;
    LayoutGroup *m_parent = nullptr;
};

// A field: its caption and its editor, side by side or stacked.
class LayoutItem : public LayoutNode
{
public:
    QString caption() const;
    QWidget *editor() const { return m_editor; }
    QLabel *captionLabel() const { return m_caption; }
    // The widget that holds caption and editor.
    QWidget *box() const { return m_box; }
    bool isShown() const { return m_shown; }
    CaptionPosition captionPosition() const { return m_position; }

private:
    friend class LayoutControl;
    LayoutItem(const QString &name, const QString &caption, QWidget *editor);
    void arrange();

    QWidget *m_box = nullptr;
    QLabel *m_caption = nullptr;
    QWidget *m_editor = nullptr;
    bool m_shown = true;
    CaptionPosition m_position = CaptionPosition::Left;
    CaptionPosition m_designedPosition = CaptionPosition::Left;
};

// A group of fields and groups: a plain column, a framed box, a row, or tabs (one page per member).
class LayoutGroup : public LayoutNode
{
public:
    enum class Kind { Plain, Box, Row, Tabs };
    QString caption() const { return m_caption; }
    Kind kind() const { return m_kind; }
    const QList<LayoutNode *> &members() const { return m_members; }
    // Made by the user while customising (stored with the layout), not by the window's design.
    bool isUserGroup() const { return m_userGroup; }

private:
    friend class LayoutControl;
    LayoutGroup(const QString &name, const QString &caption, Kind kind)
        : LayoutNode(name)
        , m_caption(caption)
        , m_kind(kind)
    {
    }
    QString m_caption;
    Kind m_kind;
    bool m_userGroup = false;
    QList<LayoutNode *> m_members;
};

// Brings every page that holds `widget` to the front (tab pages with their tab) and scrolls it
// into view, so it can be seen and focused.
void bringToFront(QWidget *widget);

// The field layout of a record editor that each installation may rearrange: the window builds
// its design with addGroup()/addItem(); with customising on (F2) the user moves fields between
// groups, hides and shows them, puts captions above, beside or nowhere, and makes new groups.
// The arrangement lives in an ini file section; storeTo() writes it only when it differs from
// the one restored (or designed), and never into a read-only file, which freezes the layout.
// A stored layout naming fields the window no longer has, or lacking fields added since, still
// opens with every current field shown.
class LayoutControl : public QWidget
{
    Q_OBJECT
public:
    explicit LayoutControl(QWidget *parent = nullptr, const QString &rootName = QStringLiteral("Root"));
    ~LayoutControl() override;

    LayoutGroup *root() const { return m_root; }
    // parent null: the root group. Names are unique in the control.
    LayoutGroup *addGroup(const QString &name, const QString &caption, LayoutGroup::Kind kind = LayoutGroup::Kind::Box,
                          LayoutGroup *parent = nullptr);
    // The control takes the editor. group null: the root group. The caption's designed place is
    // beside the editor unless said otherwise.
    LayoutItem *addItem(const QString &name, const QString &caption, QWidget *editor, LayoutGroup *group = nullptr,
                        CaptionPosition position = CaptionPosition::Left);
    LayoutItem *item(const QString &name) const;
    LayoutGroup *group(const QString &name) const;
    // Every item, in the order of the arrangement.
    QList<LayoutItem *> items() const;
    // The first shown item of the arrangement (nullptr when none), for first focus.
    LayoutItem *firstItem() const;
    // Lays the design out now rather than when first shown, so its size can be measured.
    void ensureBuilt();
    // Brings the first item's tab to the front and focuses its editor.
    void focusFirstItem();

    // Customising (F2): the customisation panel is open while it is on.
    void setCustomizing(bool on);
    bool isCustomizing() const;
    // What the panel does, also for code. Each returns false when nothing changed.
    bool moveNode(const QString &name, const QString &groupName, int index = -1);
    bool setItemShown(const QString &name, bool shown);
    bool setCaptionPosition(const QString &name, CaptionPosition position);
    LayoutGroup *addUserGroup(LayoutGroup::Kind kind = LayoutGroup::Kind::Box, LayoutGroup *parent = nullptr);

    // Applies the layout stored in the file's section; false when there is none.
    bool restoreFrom(const QString &iniPath, const QString &section);
    // Writes the arrangement when it changed since restored, designed or last stored. False, with
    // nothing written, when the file is read-only (or cannot be written).
    bool storeTo(const QString &iniPath, const QString &section);
    // The arrangement differs from the one restored, designed or last stored.
    bool isChanged() const;
    // A read-only layout file: restored, never written.
    static bool isFrozen(const QString &iniPath);

    // How group captions read (box titles, tab titles): the window's configuration translates
    // them. The designed caption stays the one given, so groups made again read right.
    void setCaptionPresenter(std::function<QString(const QString &)> presenter);

signals:
    void arrangementChanged();
    void customizingChanged(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    using State = QMap<QString, QString>;
    State state() const;
    void applyState(const State &state);
    void markBaseline();
    void changed();
    void rebuild();
    QWidget *widgetFor(LayoutGroup *group);
    QWidget *widgetFor(LayoutNode *node);
    QString groupCaption(const LayoutGroup *group) const;
    void detach(LayoutNode *node);
    bool contains(const LayoutGroup *group, const LayoutNode *node) const;
    LayoutNode *node(const QString &name) const;
    void collectItems(const LayoutGroup *group, QList<LayoutItem *> &out) const;

    std::vector<std::unique_ptr<LayoutNode>> m_nodes;
    LayoutGroup *m_root = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    bool m_built = false;
    std::optional<State> m_baseline;
    LayoutCustomizer *m_customizer = nullptr;
    std::function<QString(const QString &)> m_captionPresenter;
};

} // namespace qv::ui
