#include "platform/ui/alertwindow.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using qv::ui::AlertManager;
using qv::ui::AlertWindow;

class tst_AlertWindow : public QObject
{
    Q_OBJECT
private slots:
    void centredOnAnchorWithMinimumWidth();
    void severalAlertsStackWithoutOverlap();
    void clickHides();
    void displayTimeHidesUnlessPinned();
};

void tst_AlertWindow::centredOnAnchorWithMinimumWidth()
{
    QMainWindow main;
    main.setGeometry(100, 100, 1000, 700);
    main.show();
    AlertManager manager;
    manager.setAnchor(&main);
    AlertWindow *alert = manager.show(QStringLiteral("Quorvel Cloud"), QStringLiteral("Hola"));
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->width(), 350);
    QCOMPARE(alert->caption(), QStringLiteral("Quorvel Cloud"));
    const QRect f = main.frameGeometry();
    QCOMPARE(alert->x(), f.left() + f.width() / 2 - alert->width() / 2);
    QCOMPARE(alert->y(), f.top() + f.height() / 2 - alert->height() / 2);
}

void tst_AlertWindow::severalAlertsStackWithoutOverlap()
{
    QMainWindow main;
    main.setGeometry(0, 0, 1000, 700);
    AlertManager manager;
    manager.setAnchor(&main);
    AlertWindow *first = manager.show(QStringLiteral("Q"), QStringLiteral("uno"));
    AlertWindow *second = manager.show(QStringLiteral("Q"), QStringLiteral("dos\ncon\nmás líneas"));
    QCOMPARE(manager.visibleAlerts().size(), 2);
    QVERIFY(!first->frameGeometry().intersects(second->frameGeometry()));
    QVERIFY(second->height() > first->height());
}

void tst_AlertWindow::clickHides()
{
    AlertManager manager;
    QPointer<AlertWindow> alert = manager.show(QStringLiteral("Q"), QStringLiteral("clic"));
    QTest::mouseClick(alert, Qt::LeftButton);
    QTRY_VERIFY(!alert || !alert->isVisible());
    QCOMPARE(manager.visibleAlerts().size(), 0);
}

void tst_AlertWindow::displayTimeHidesUnlessPinned()
{
    AlertManager manager;
    manager.options().displayTimeMs = 50;
    QPointer<AlertWindow> pinned = manager.show(QStringLiteral("Q"), QStringLiteral("fijo"));
    pinned->findChild<QAbstractButton *>(QStringLiteral("Pin"))->setChecked(true);
    QPointer<AlertWindow> loose = manager.show(QStringLiteral("Q"), QStringLiteral("suelto"));
    QTRY_VERIFY(!loose);
    QVERIFY(pinned && pinned->isVisible());
}

QTEST_MAIN(tst_AlertWindow)
#include "tst_alertwindow.moc"
