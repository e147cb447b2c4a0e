/*
 * Checks a form layout of named groups and items that a user can rearrange, hide and recaption,
 * and that is kept in an ini file. design() builds the tree a window starts from and customise()
 * applies a fixed set of changes. storeTo() writes the result, and a second control, given a
 * design of its own, takes it back through restoreFrom(). The design must be in place first,
 * because a stored layout is laid over the items that exist. The last two tests deal with focus
 * and with the customising panel and use no file.
 */
#include "platform/ui/layoutcontrol.h"
#include "platform/ui/layoutcustomizer.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using qv::ui::CaptionPosition;
using qv::ui::LayoutControl;
using qv::ui::LayoutGroup;

namespace {

const QString Section = QStringLiteral("AnyForm");

// A customer editor's design: a box of general data and tabs with contact data and notes.
void design(LayoutControl &c, const QStringList &extraContacts = {})
{
    // Names identify nodes in moveNode(), item() and the stored file, while captions are what the
    // user reads. The order of the calls is the order of the members. Without extras there are six
    // items, a number the tests count on.
    LayoutGroup *general = c.addGroup(QStringLiteral("GroupGeneral"), QStringLiteral("Datos generales"));
    c.addItem(QStringLiteral("ID_CLIENTES"), QStringLiteral("Código"), new QLineEdit, general);
    c.addItem(QStringLiteral("Nombre"), QStringLiteral("Nombre"), new QLineEdit, general);
    c.addItem(QStringLiteral("NIF"), QStringLiteral("NIF"), new QLineEdit, general);
    LayoutGroup *tabs = c.addGroup(QStringLiteral("Tabs"), QString(), LayoutGroup::Kind::Tabs);
    LayoutGroup *contact = c.addGroup(QStringLiteral("GroupContacto"), QStringLiteral("Contacto"), LayoutGroup::Kind::Plain, tabs);
    c.addItem(QStringLiteral("Email"), QStringLiteral("Email"), new QLineEdit, contact);
    c.addItem(QStringLiteral("Telefono"), QStringLiteral("Teléfono"), new QLineEdit, contact);
    for (const QString &name : extraContacts)
        c.addItem(name, name, new QLineEdit, contact);
    LayoutGroup *notes = c.addGroup(QStringLiteral("GroupNotas"), QStringLiteral("Notas"), LayoutGroup::Kind::Plain, tabs);
    c.addItem(QStringLiteral("Observaciones"), QStringLiteral("Observaciones"), new QLineEdit, notes);
}

// The user's rearrangement: NIF to the contact tab, Telefono hidden, Observaciones captioned
// above, Email in a new group of its own.
void customise(LayoutControl &c)
{
    c.setCustomizing(true);
    QVERIFY(c.moveNode(QStringLiteral("NIF"), QStringLiteral("GroupContacto"), 0));
    QVERIFY(c.setItemShown(QStringLiteral("Telefono"), false));
    QVERIFY(c.setCaptionPosition(QStringLiteral("Observaciones"), CaptionPosition::Top));
    // The control names the group itself, UserGroup1 for the first, so the move below asks the
    // group for its name.
    LayoutGroup *mine = c.addUserGroup(LayoutGroup::Kind::Row);
    QVERIFY(c.moveNode(QStringLiteral("Email"), mine->name()));
    c.setCustomizing(false);
}

// Hidden items are listed too, since hiding does not take a member out of its group. The group
// must exist, because the result of group() is dereferenced directly.
QStringList membersOf(const LayoutControl &c, const QString &group)
{
    QStringList names;
    for (const qv::ui::LayoutNode *n : c.group(group)->members())
        names << n->name();
    return names;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_LayoutControl : public QObject
{
    Q_OBJECT
private slots:
    void nothingWrittenWhenUnchanged();
    void customisedLayoutRoundTrip();
    void readOnlyFileFreezesTheLayout();
    void layoutOfAnOlderWindowShowsEveryCurrentItem();
    void firstItemAndItsTab();
    void panelMovesHidesAndCaptions();
};

void tst_LayoutControl::nothingWrittenWhenUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LayoutFormClientes.ini"));
    LayoutControl c;
    design(c);
    QVERIFY(!c.restoreFrom(path, Section));
    c.setCustomizing(true); // F2 and closed again without a change
    c.setCustomizing(false);
    QVERIFY(!c.isChanged());
    // With nothing changed, storeTo() reports success and creates no file.
    QVERIFY(c.storeTo(path, Section));
    QVERIFY(!QFile::exists(path));

    c.setCustomizing(true); // a change taken back
    QVERIFY(c.moveNode(QStringLiteral("NIF"), QStringLiteral("GroupNotas")));
    QVERIFY(c.isChanged());
    // Without an index the node goes to the end. NIF was the last of GroupGeneral's three, so this
    // restores the design exactly, and isChanged() turns false because it goes by the arrangement
    // and not by whether edits were made.
    QVERIFY(c.moveNode(QStringLiteral("NIF"), QStringLiteral("GroupGeneral")));
    QVERIFY(!c.isChanged());
    QVERIFY(c.storeTo(path, Section));
    QVERIFY(!QFile::exists(path));
}

void tst_LayoutControl::customisedLayoutRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LayoutFormClientes.ini"));
    {
        LayoutControl c;
        design(c);
        c.restoreFrom(path, Section);
        customise(c);
        QVERIFY(c.isChanged());
        QVERIFY(c.storeTo(path, Section));
        // Storing makes the written layout the new reference for isChanged().
        QVERIFY(!c.isChanged());
    }
    QVERIFY(contents(path).contains("[AnyForm]"));

    LayoutControl c;
    design(c);
    QVERIFY(c.restoreFrom(path, Section));
    QCOMPARE(membersOf(c, QStringLiteral("GroupGeneral")), (QStringList{"ID_CLIENTES", "Nombre"}));
    // NIF went in at index 0 and Email has left for the user group; Telefono is hidden but still a
    // member.
    QCOMPARE(membersOf(c, QStringLiteral("GroupContacto")), (QStringList{"NIF", "Telefono"}));
    QCOMPARE(membersOf(c, QStringLiteral("UserGroup1")), QStringList{"Email"});
    QVERIFY(c.group(QStringLiteral("UserGroup1"))->isUserGroup());
    QCOMPARE(c.group(QStringLiteral("UserGroup1"))->kind(), LayoutGroup::Kind::Row);
    QVERIFY(!c.item(QStringLiteral("Telefono"))->isShown());
    QVERIFY(c.item(QStringLiteral("Nombre"))->isShown());
    QCOMPARE(c.item(QStringLiteral("Observaciones"))->captionPosition(), CaptionPosition::Top);
    QCOMPARE(c.item(QStringLiteral("Nombre"))->captionPosition(), CaptionPosition::Left);
    QVERIFY(c.findChild<QWidget *>(QStringLiteral("UserGroup1")));
    // The comparison is now with the restored layout, not with the design, from which this one
    // differs.
    QVERIFY(!c.isChanged());

    // Opened and closed again: the file is left alone.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    // A time set back one day shows up a rewrite that a time from just now might hide.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(c.storeTo(path, Section));
    QCOMPARE(QFileInfo(path).lastModified(), old);
}

void tst_LayoutControl::readOnlyFileFreezesTheLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LayoutFormClientes.ini"));
    {
        LayoutControl c;
        design(c);
        customise(c);
        QVERIFY(c.storeTo(path, Section));
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray frozen = contents(path);
    QVERIFY(LayoutControl::isFrozen(path));

    LayoutControl c;
    design(c);
    QVERIFY(c.restoreFrom(path, Section));
    QVERIFY(!c.item(QStringLiteral("Telefono"))->isShown());
    c.setCustomizing(true); // allowed for this session only
    QVERIFY(c.setItemShown(QStringLiteral("Telefono"), true));
    QVERIFY(c.item(QStringLiteral("Telefono"))->isShown());
    // Telefono's change is still unsaved, so storeTo() cannot succeed as it does for an unchanged
    // layout and has to report failure.
    QVERIFY(!c.storeTo(path, Section));
    QCOMPARE(contents(path), frozen);
}

void tst_LayoutControl::layoutOfAnOlderWindowShowsEveryCurrentItem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LayoutFormClientes.ini"));
    {
        LayoutControl c;
        design(c, {QStringLiteral("Fax")});
        c.setCustomizing(true);
        QVERIFY(c.moveNode(QStringLiteral("Fax"), QStringLiteral("GroupGeneral")));
        QVERIFY(c.setItemShown(QStringLiteral("NIF"), false));
        QVERIFY(c.storeTo(path, Section));
    }
    // The window has dropped Fax and gained Movil since.
    LayoutControl c;
    design(c, {QStringLiteral("Movil")});
    QVERIFY(c.restoreFrom(path, Section));
    QVERIFY(!c.item(QStringLiteral("Fax")));
    // Fax is passed over, for no such item exists now, and the three others keep their places.
    QCOMPARE(membersOf(c, QStringLiteral("GroupGeneral")), (QStringList{"ID_CLIENTES", "Nombre", "NIF"}));
    // The file does not mention Movil, so it stays where the design put it, after Telefono, and is
    // shown.
    QCOMPARE(membersOf(c, QStringLiteral("GroupContacto")), (QStringList{"Email", "Telefono", "Movil"}));
    QVERIFY(c.item(QStringLiteral("Movil"))->isShown());
    QVERIFY(!c.item(QStringLiteral("NIF"))->isShown());
    QCOMPARE(c.items().size(), 7);

    // A file that is not a layout at all opens the design.
    QFile bad(dir.filePath(QStringLiteral("bad.ini")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Mixes empty names, unknown ones and a cycle: Tabs holds GroupNotas, so putting Tabs into
    // GroupNotas would make it contain itself. Of this member list only Nombre takes effect.
    bad.write("[AnyForm]\r\nMembers.GroupNotas=@Tabs,@Root,,@,Nombre,@Nada\r\nGroups=:Box,x:Nada,@y:Row\r\nHidden=,,\r\n");
    bad.close();
    LayoutControl d;
    design(d);
    QVERIFY(d.restoreFrom(bad.fileName(), Section));
    // Nombre moves in from GroupGeneral, and Observaciones, which the file leaves out, follows it
    // instead of being lost.
    QCOMPARE(membersOf(d, QStringLiteral("GroupNotas")), (QStringList{"Nombre", "Observaciones"}));
    QCOMPARE(membersOf(d, QStringLiteral("Tabs")), (QStringList{"GroupContacto", "GroupNotas"}));
    QCOMPARE(d.items().size(), 6);
    for (const qv::ui::LayoutItem *i : d.items())
        QVERIFY(i->isShown());
}

void tst_LayoutControl::firstItemAndItsTab()
{
    LayoutControl c;
    design(c);
    QCOMPARE(c.firstItem()->name(), QStringLiteral("ID_CLIENTES"));
    c.setItemShown(QStringLiteral("ID_CLIENTES"), false);
    QCOMPARE(c.firstItem()->name(), QStringLiteral("Nombre"));

    // Puts the box inside the second tab. The Contacto tab now comes first, so Email is the first
    // shown item. Once Email and Telefono are hidden, the search goes on into GroupNotas and its
    // GroupGeneral, past the hidden ID_CLIENTES, to Nombre.
    c.moveNode(QStringLiteral("GroupGeneral"), QStringLiteral("GroupNotas"), 0);
    QCOMPARE(c.firstItem()->name(), QStringLiteral("Email"));
    c.setItemShown(QStringLiteral("Email"), false);
    c.setItemShown(QStringLiteral("Telefono"), false);
    QCOMPARE(c.firstItem()->name(), QStringLiteral("Nombre"));

    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // Nombre lies on the second tab, so that tab has to come to the front before its editor can
    // take the focus.
    c.focusFirstItem();
    auto *tabs = c.findChild<QTabWidget *>(QStringLiteral("Tabs"));
    QVERIFY(tabs);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("GroupNotas"));
    QCOMPARE(QApplication::focusWidget(), c.item(QStringLiteral("Nombre"))->editor());

    QVERIFY(!c.moveNode(QStringLiteral("Tabs"), QStringLiteral("GroupNotas"))); // never inside itself
}

void tst_LayoutControl::panelMovesHidesAndCaptions()
{
    LayoutControl c;
    design(c);
    c.show();
    c.setCustomizing(true);
    // The panel is looked up under the control's window and is there once customising is on.
    auto *panel = c.window()->findChild<qv::ui::LayoutCustomizer *>();
    QVERIFY(panel);
    QTreeWidget *tree = panel->tree();
    QCOMPARE(tree->topLevelItemCount(), 2);

    // Drag NIF into the notes tab, as a drop leaves the tree.
    QTreeWidgetItem *general = tree->topLevelItem(0);
    QTreeWidgetItem *notes = tree->topLevelItem(1)->child(1);
    QCOMPARE(notes->text(0), QStringLiteral("Notas"));
    // Child 2 is NIF, after ID_CLIENTES and Nombre. takeChild() hands the node over and addChild()
    // appends it, which is why NIF follows Observaciones below. applyTree() then carries the
    // edited tree into the control.
    notes->addChild(general->takeChild(2));
    panel->applyTree();
    QCOMPARE(membersOf(c, QStringLiteral("GroupNotas")), (QStringList{"Observaciones", "NIF"}));

    // Untick Email.
    QTreeWidgetItem *email = tree->topLevelItem(1)->child(0)->child(0);
    QCOMPARE(email->text(0), QStringLiteral("Email"));
    email->setCheckState(0, Qt::Unchecked);
    // Unticking acts on the control directly, with no call to applyTree().
    QVERIFY(!c.item(QStringLiteral("Email"))->isShown());
    QVERIFY(!c.item(QStringLiteral("Email"))->box()->isVisible());

    // Caption above for Nombre.
    QTest::qWait(0); // the tree is reloaded after a change
    // The node is fetched from the tree again, because a reload can replace the ones taken
    // earlier.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    auto *combo = panel->findChild<QComboBox *>(QStringLiteral("ComboCaption"));
    QVERIFY(combo && combo->isEnabled());
    combo->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it. Index 1 stands for the caption above.
    emit combo->activated(1);
    QCOMPARE(c.item(QStringLiteral("Nombre"))->captionPosition(), CaptionPosition::Top);

    // "Añadir grupo" makes a group of the user's.
    panel->findChild<QPushButton *>(QStringLiteral("ButtonAddGroup"))->click();
    QVERIFY(c.group(QStringLiteral("UserGroup1")));
    QVERIFY(c.isChanged());

    panel->findChild<QPushButton *>(QStringLiteral("ButtonClose"))->click();
    QVERIFY(!c.isCustomizing());
}

QTEST_MAIN(tst_LayoutControl)
#include "tst_layoutcontrol.moc"
