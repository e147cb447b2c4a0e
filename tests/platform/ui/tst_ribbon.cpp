/*
 * Checks a ribbon of tabs with captioned groups, whose buttons act for QAction objects. addTab()
 * returns the index that addGroup(), groups() and setCurrentTab() take, and a group turns an
 * action into a large or a small button. Positions, visibility and clicks are tested after the
 * ribbon is shown, because the layout is not settled before that.
 */
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using qv::ui::Ribbon;
using qv::ui::RibbonGroup;

class tst_Ribbon : public QObject
{
    Q_OBJECT
private:
    // The name serves as text and as object name, from which a button's own name is formed. The
    // owner deletes the action.
    static QAction *action(QObject *owner, const QString &name)
    {
        auto *a = new QAction(name, owner);
        a->setObjectName(name);
        return a;
    }

private slots:
    void drawsTabsAndGroupsInOrder()
    {
        Ribbon ribbon;
        const int ventas = ribbon.addTab(QStringLiteral("TabVentas"), QStringLiteral("Ventas"));
        const int compras = ribbon.addTab(QStringLiteral("TabCompras"), QStringLiteral("Compras"));
        ribbon.addGroup(ventas, QStringLiteral("GroupArchivos"), QStringLiteral("Archivos de venta"));
        ribbon.addGroup(ventas, QStringLiteral("GroupDocumentos"), QStringLiteral("Documentos"));
        ribbon.addGroup(compras, QStringLiteral("GroupCompra"), QStringLiteral("Archivos de compra"));
        ribbon.resize(900, 140);
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));

        QCOMPARE(ribbon.tabCount(), 2);
        QCOMPARE(ribbon.tabCaption(0), QStringLiteral("Ventas"));
        QCOMPARE(ribbon.tabCaption(1), QStringLiteral("Compras"));
        const QList<RibbonGroup *> groups = ribbon.groups(ventas);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0)->caption(), QStringLiteral("Archivos de venta"));
        QCOMPARE(groups.at(1)->caption(), QStringLiteral("Documentos"));
        QVERIFY(groups.at(0)->isVisible());
        QVERIFY(groups.at(0)->x() < groups.at(1)->x());
        // Groups on a tab that is not current are not visible; the first tab added is current
        // until setCurrentTab() is called.
        QVERIFY(!ribbon.groups(compras).first()->isVisible());

        ribbon.setCurrentTab(compras);
        QVERIFY(ribbon.groups(compras).first()->isVisible());
        QVERIFY(!groups.at(0)->isVisible());
        QVERIFY(!ribbon.grab().isNull());
    }

    void buttonsFollowAndTriggerTheirActions()
    {
        Ribbon ribbon;
        RibbonGroup *group = ribbon.addGroup(ribbon.addTab(QStringLiteral("T"), QStringLiteral("T")),
                                             QStringLiteral("G"), QStringLiteral("G"));
        QAction *clientes = action(&ribbon, QStringLiteral("ActionListClientes"));
        QToolButton *large = group->addLargeButton(clientes);
        // The button's name is Button followed by the action's object name.
        QCOMPARE(large->objectName(), QStringLiteral("ButtonActionListClientes"));
        QCOMPARE(large->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QSignalSpy triggered(clientes, &QAction::triggered);
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
        QTest::mouseClick(large, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);

        // A button mirrors its action: a caption translated later or a hidden action shows at once.
        clientes->setText(QStringLiteral("Customers"));
        QCOMPARE(large->text(), QStringLiteral("Customers"));
        clientes->setVisible(false);
        QVERIFY(!large->isVisible());
    }

    void largeButtonsDrawSmallPicturesAtFullSize()
    {
        Ribbon ribbon;
        RibbonGroup *group = ribbon.addGroup(ribbon.addTab(QStringLiteral("T"), QStringLiteral("T")),
                                             QStringLiteral("G"), QStringLiteral("G"));
        QPixmap small(16, 16);
        small.fill(Qt::blue);
        // One action has its picture before the button is made and the other gets it afterwards,
        // so both orders are covered.
        QAction *before = action(&ribbon, QStringLiteral("Before"));
        before->setIcon(QIcon(small));
        QAction *after = action(&ribbon, QStringLiteral("After"));
        group->addLargeButton(before);
        group->addLargeButton(after);
        after->setIcon(QIcon(small)); // user commands get their pictures after the ribbon is built
        for (QAction *a : {before, after}) {
            // QIcon does not enlarge a pixmap: with only the 16 by 16 one, asking for 32 would
            // answer 16. A result of 32 therefore means that a larger picture has been added to
            // the action's icon, while the second check shows that a request for 16 is still
            // answered with 16.
            QCOMPARE(a->icon().actualSize(QSize(32, 32)), QSize(32, 32));
            QCOMPARE(a->icon().actualSize(QSize(16, 16)), QSize(16, 16));
        }
    }

    void smallButtonsStackThreeToAColumn()
    {
        Ribbon ribbon;
        RibbonGroup *group = ribbon.addGroup(ribbon.addTab(QStringLiteral("T"), QStringLiteral("T")),
                                             QStringLiteral("G"), QStringLiteral("G"));
        QList<QToolButton *> buttons;
        // Four buttons are one more than a column holds: A0 to A2 share an x, and A3 begins the
        // next column.
        for (int i = 0; i < 4; ++i)
            buttons << group->addSmallButton(action(&ribbon, QStringLiteral("A%1").arg(i)));
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
        QCOMPARE(buttons.at(1)->x(), buttons.at(0)->x());
        QCOMPARE(buttons.at(2)->x(), buttons.at(0)->x());
        QVERIFY(buttons.at(1)->y() > buttons.at(0)->y());
        QVERIFY(buttons.at(3)->x() > buttons.at(0)->x());
        // The group lists its actions too, one for each button.
        QCOMPARE(group->actions().size(), 4);
    }

    void quickAccessAndApplicationMenuHoldActions()
    {
        Ribbon ribbon;
        QAction *ayuda = action(&ribbon, QStringLiteral("ActionAyuda"));
        ribbon.quickAccess()->addAction(ayuda);
        ribbon.applicationMenu()->addAction(ayuda);
        // The same action sits in the toolbar and in the menu; neither takes it from the other,
        // and the ribbon stays its owner.
        QCOMPARE(ribbon.quickAccess()->actions(), QList<QAction *>{ayuda});
        QCOMPARE(ribbon.applicationButton()->menu(), ribbon.applicationMenu());
    }
};

QTEST_MAIN(tst_Ribbon)
#include "tst_ribbon.moc"
