/*
 * Shows real alert windows through AlertManager and checks where they are placed, what closes
 * them, how they live beside a modal dialog and whether their caption buttons can be drawn. Tests
 * that depend on position give the manager a main window as anchor before the first show. An alert
 * may be deleted when it closes, so tests that wait for this hold it in a QPointer and accept
 * either a null pointer or a hidden window.
 */
#include "platform/ui/alertwindow.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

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
    void closesWithItsButtonWhileADialogIsModal_data();
    void closesWithItsButtonWhileADialogIsModal();
    void neverCoversAModalDialogsButtons();
    void captionButtonsShowPictures();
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
    // The text is far narrower than this, so the width comes from the minimum and not from the
    // content.
    QCOMPARE(alert->width(), 350);
    QCOMPARE(alert->caption(), QStringLiteral("Quorvel Cloud"));
    const QRect f = main.frameGeometry();
    // Each half is rounded down on its own, as integer division does. With a frame 1000 wide
    // starting at 100, x is 100 + 500 - 175 = 425.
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
    // Three lines of text must make a taller window than one, so stacking cannot count on a fixed
    // height.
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
    // Set right after show returns and before the test runs the event loop again, so the 50 ms
    // timer cannot fire in between.
    pinned->findChild<QAbstractButton *>(QStringLiteral("Pin"))->setChecked(true);
    QPointer<AlertWindow> loose = manager.show(QStringLiteral("Q"), QStringLiteral("suelto"));
    QTRY_VERIFY(!loose);
    // The pinned alert was shown first, so by the time the loose one is gone its own 50 ms would
    // have run out too.
    QVERIFY(pinned && pinned->isVisible());
}

namespace {

// A modal dialog of 300 x 200 with its buttons, centred on `main`, as the program's dialogs open.
QDialog *openModal(QWidget &main)
{
    auto *dialog = new QDialog(&main);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // The buttons start 150 down a dialog 200 high. An alert centred on the same window has its
    // middle at 100, so one taller than 100 would reach them.
    buttons->setGeometry(10, 150, 280, 40);
    dialog->resize(300, 200);
    const QRect f = main.frameGeometry();
    dialog->move(f.center() - QPoint(150, 100));
    dialog->show();
    QTest::qWait(20);
    return dialog;
}

} // namespace

void tst_AlertWindow::closesWithItsButtonWhileADialogIsModal_data()
{
    // Both orders are tried because a modal dialog blocks windows that are already open as well as
    // those shown after it.
    QTest::addColumn<bool>("alertFirst");
    QTest::newRow("alert, then dialog") << true;
    QTest::newRow("dialog, then alert") << false;
}

// The modal dialog must not hold the alert hostage: its close button works at any time.
void tst_AlertWindow::closesWithItsButtonWhileADialogIsModal()
{
    QFETCH(bool, alertFirst);
    QMainWindow main;
    main.setGeometry(50, 50, 700, 500);
    main.show();
    AlertManager manager;
    manager.setAnchor(&main);
    QPointer<AlertWindow> alert;
    if (alertFirst)
        alert = manager.show(QStringLiteral("Quorvel Cloud"), QStringLiteral("Enviado"));
    // The dialog is also a child of `main`. Declared after it, the pointer deletes the dialog
    // first, and `main` then has no child left to delete twice.
    std::unique_ptr<QDialog> dialog(openModal(main));
    // Makes sure the dialog really is modal; otherwise the click below would prove nothing.
    QCOMPARE(QApplication::activeModalWidget(), dialog.get());
    if (!alertFirst)
        alert = manager.show(QStringLiteral("Quorvel Cloud"), QStringLiteral("Enviado"));
    QTest::qWait(20);
    QVERIFY(alert && alert->isVisible());
    auto *close = alert->findChild<QAbstractButton *>(QStringLiteral("Close"));
    // Through the window system, where a blocked window gets no click.
    QTest::mouseClick(alert->windowHandle(), Qt::LeftButton, {}, close->mapTo(alert.data(), close->rect().center()));
    QTRY_VERIFY(!alert || !alert->isVisible());
    QVERIFY(dialog->isVisible());
}

// An alert centred on the main window would sit on a centred dialog's buttons: it moves clear.
void tst_AlertWindow::neverCoversAModalDialogsButtons()
{
    QMainWindow main;
    main.setGeometry(50, 50, 700, 500);
    main.show();
    AlertManager manager;
    manager.setAnchor(&main);
    QPointer<AlertWindow> before = manager.show(QStringLiteral("Q"), QStringLiteral("antes del diálogo"));
    std::unique_ptr<QDialog> dialog(openModal(main));
    QPointer<AlertWindow> after = manager.show(QStringLiteral("Q"), QStringLiteral("con el diálogo abierto"));
    QTest::qWait(20);
    const auto *box = dialog->findChild<QDialogButtonBox *>();
    // The box's position is relative to the dialog, while frameGeometry is in screen coordinates,
    // so it is mapped before the two are compared.
    const QRect buttons(box->mapToGlobal(QPoint(0, 0)), box->size());
    for (const QPointer<AlertWindow> &alert : {before, after}) {
        QVERIFY(alert && alert->isVisible());
        QVERIFY2(!alert->frameGeometry().intersects(buttons), qPrintable(alert->text()));
    }
}

// Every caption button shows something the machine can draw: a picture, or text its font holds.
void tst_AlertWindow::captionButtonsShowPictures()
{
    AlertManager manager;
    AlertWindow *alert = manager.show(QStringLiteral("Q"), QStringLiteral("botones"));
    for (const char *name : {"Pin", "Close"}) {
        const auto *button = alert->findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY(button);
        const QString text = button->text();
        const QFontMetrics metrics(button->font());
        bool drawable = !button->icon().isNull() || !text.isEmpty();
        // Going by code points looks up a symbol outside the basic plane whole, not as two halves.
        // A button with an icon and no text skips the loop.
        for (const uint c : text.toUcs4())
            drawable = drawable && metrics.inFontUcs4(c);
        QVERIFY2(drawable, name);
        QVERIFY2(!button->toolTip().isEmpty(), name);
    }
    alert->close();
}

QTEST_MAIN(tst_AlertWindow)
#include "tst_alertwindow.moc"
