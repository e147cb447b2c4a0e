/*
 * Sends key and wheel events to real widgets while ApplicationInput is installed as an event
 * filter on the application, and checks where the focus, the text or the current row ends up. Each
 * test gets a new filter and a new window with two text boxes, a memo and a grid, whose order in
 * the layout is also the order Enter follows. Focus matters in nearly all the tests, so the window
 * has to be shown and active before any key is sent.
 */
#include "core/applicationinput.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using qv::core::ApplicationInput;

// The program-wide keys and wheel, on real widgets.
class tst_ApplicationInput : public QObject
{
    Q_OBJECT
private:
    int m_helps = 0;
    std::unique_ptr<ApplicationInput> m_input;
    std::unique_ptr<QWidget> m_window;
    // The window owns these widgets. The pointers are valid from init() until cleanup() destroys
    // it.
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel m_rows{5, 1};

    // Qt counts 120 per wheel notch, positive when turned away from the user. sendEvent() delivers
    // at once and passes through the application's filters, so the result can be checked on the
    // next line.
    static void turnWheel(QWidget *widget, int delta)
    {
        const QPointF at = QPointF(widget->rect().center());
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }

    // Waits for the focus to arrive, since activating a window may take a few turns of the event
    // loop.
    void focus(QWidget *widget)
    {
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }

private slots:
    void init()
    {
        m_helps = 0;
        m_input = std::make_unique<ApplicationInput>([this] { ++m_helps; });
        qApp->installEventFilter(m_input.get());
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_first = new QLineEdit);
        layout->addWidget(m_second = new QLineEdit);
        layout->addWidget(m_memo = new QPlainTextEdit);
        layout->addWidget(m_grid = new QTableView);
        m_grid->setModel(&m_rows);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
    }

    void cleanup()
    {
        // The window goes first, so the filter is still whole while the widgets are destroyed.
        // Destroying the filter then also removes it from the application.
        m_window.reset();
        m_input.reset();
    }

    void enterInATextBoxMovesToTheNextControl()
    {
        focus(m_first);
        QTest::keyClick(m_first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), m_second);
        // The numeric keypad sends Key_Enter instead of Key_Return, and both have to move the
        // focus.
        QTest::keyClick(m_second, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), m_memo);
    }

    void enterInAMemoBreaksTheLine()
    {
        focus(m_memo);
        QTest::keyClicks(m_memo, QStringLiteral("uno"));
        QTest::keyClick(m_memo, Qt::Key_Return);
        QTest::keyClicks(m_memo, QStringLiteral("dos"));
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("uno\ndos"));
        QCOMPARE(QApplication::focusWidget(), m_memo);
    }

    void enterInAGridStaysInTheGrid()
    {
        focus(m_grid);
        m_grid->setCurrentIndex(m_rows.index(1, 0));
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), m_grid);
    }

    void enterInAFileDialogSaves()
    {
        QTemporaryDir dir;
        QFileDialog dialog(nullptr, QStringLiteral("Guardar"), dir.filePath(QStringLiteral("recibos.xml")),
                           QStringLiteral("XML (*.xml)"));
        // A native dialog has no Qt child widgets, and the name box could not be found below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        focus(name);
        QTest::keyClick(name, Qt::Key_Return);
        // Here Enter has to reach the dialog and accept it, although the focus is in a QLineEdit,
        // from which it otherwise moves on.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("recibos.xml"))});
    }

    void enterInAShortDialogPressesItsDefault_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("dialog Enter answers") << true;
        QTest::newRow("form") << false;
    }
    // The same dialog with and without the property. Rejected is also the result of a dialog
    // nobody has answered, so the form row checks the focus too, to prove that Enter did
    // something.
    void enterInAShortDialogPressesItsDefault()
    {
        QFETCH(bool, answers);
        QDialog dialog;
        if (answers)
            dialog.setProperty(ApplicationInput::EnterPressesDefault, true);
        auto *layout = new QVBoxLayout(&dialog);
        auto *date = new QLineEdit;
        auto *ok = new QPushButton(QStringLiteral("Facturar"));
        layout->addWidget(date);
        layout->addWidget(ok);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        focus(date);
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(dialog.result(), answers ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // A form without it goes on to its next control.
        if (!answers)
            QCOMPARE(QApplication::focusWidget(), ok);
    }

    // Space clicks the button. Return must not carry the focus on to another control, as it does
    // from a text box.
    void enterOnAButtonPressesIt()
    {
        auto *button = new QPushButton(QStringLiteral("Aceptar"), m_window.get());
        button->show();
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        focus(button);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks, 1);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // Starting at row 2, one notch of -120 leads to row 3 and one of 120 to row 1.
    void wheelMovesTheFocusedRow_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("row");
        QTest::newRow("towards the user: down") << -120 << 3;
        QTest::newRow("away from the user: up") << 120 << 1;
    }

    void wheelMovesTheFocusedRow()
    {
        QFETCH(int, delta);
        QFETCH(int, row);
        focus(m_grid);
        m_grid->setCurrentIndex(m_rows.index(2, 0));
        // The wheel arrives at the viewport, the grid's inner widget, while the focus belongs to
        // the grid itself; the filter has to connect the two.
        turnWheel(m_grid->viewport(), delta);
        QCOMPARE(m_grid->currentIndex().row(), row);
    }

    void sidewaysWheelIsLeftAlone()
    {
        focus(m_grid);
        m_grid->setCurrentIndex(m_rows.index(2, 0));
        const QPointF at(5, 5);
        // The 120 is in the horizontal part and the vertical part is 0, so the row must not
        // change.
        QWheelEvent wheel(at, m_grid->viewport()->mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_grid->viewport(), &wheel);
        QCOMPARE(m_grid->currentIndex().row(), 2);
    }

    void f1AsksForHelpFromAnyControl()
    {
        focus(m_memo);
        QTest::keyClick(m_memo, Qt::Key_F1);
        QCOMPARE(m_helps, 1);
        QVERIFY(m_memo->toPlainText().isEmpty());
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_ApplicationInput)
#include "tst_applicationinput.moc"
