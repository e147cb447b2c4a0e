/*
 * Checks the calculator window around the engine: its layout, its mouse and keyboard input and its
 * clipboard. The figure is shown in cxCalcEdit1 and the keypad is FCalculator; clicks go to the
 * keypad's buttons and keys go to the window itself, and both have to act on the same calculation.
 */
#include "tools/calculator/tcxmycalculator.h"
#include "tools/calculator/tformcalculadora.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class tst_TFormCalculadora : public QObject
{
    Q_OBJECT
private slots:
    // Spanish gives the comma as decimal mark and key caption. It has to be the default before the
    // first window is built.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void keypadUnderTheFigure();
    void buttonsAndKeysWork();
    void copyAndPaste();
};

void tst_TFormCalculadora::keypadUnderTheFigure()
{
    TFormCalculadora calc;
    QVERIFY(calc.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(calc.cxCalcEdit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(calc.cxCalcEdit1->width(), calc.FCalculator->width());
    QCOMPARE(calc.FCalculator->x(), calc.cxCalcEdit1->x());
    QVERIFY(calc.FCalculator->y() > calc.cxCalcEdit1->geometry().bottom());
    QCOMPARE(calc.width(), calc.FCalculator->width() + 24);
    // The 32 pixels are what the height has beyond the figure and the keypad, as the 24 are for
    // the width.
    QCOMPARE(calc.height(), calc.cxCalcEdit1->height() + calc.FCalculator->height() + 32);
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(calc.minimumSize(), calc.maximumSize());
}

void tst_TFormCalculadora::buttonsAndKeysWork()
{
    TFormCalculadora calc;
    calc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calc));
    for (const char *caption : {"1", "2", "+", "3", "="})
        QTest::mouseClick(calc.FCalculator->button(QString::fromUtf8(caption)), Qt::LeftButton);
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("15"));
    // The keys carry on from the clicked result: 15 * 2 is 30.
    QTest::keyClicks(&calc, QStringLiteral("*2"));
    QTest::keyClick(&calc, Qt::Key_Return);
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("30"));
    // Escape clears the calculation here; the window stays open for the steps that follow.
    QTest::keyClick(&calc, Qt::Key_Escape);
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("0"));
    QTest::mouseClick(calc.FCalculator->button(QStringLiteral(",")), Qt::LeftButton);
    QTest::keyClicks(&calc, QStringLiteral("5"));
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("0,5"));
}

void tst_TFormCalculadora::copyAndPaste()
{
    TFormCalculadora calc;
    calc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calc));
    QTest::keyClicks(&calc, QStringLiteral("7/2="));
    QTest::keyClick(&calc, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3,5"));
    QApplication::clipboard()->setText(QStringLiteral("1.500,25 €"));
    QTest::keyClick(&calc, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("1500,25"));
    // Text that is no number has to leave the pasted 1500,25 on the display.
    QApplication::clipboard()->setText(QStringLiteral("no es un número"));
    QTest::keyClick(&calc, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(calc.cxCalcEdit1->text(), QStringLiteral("1500,25"));
}

QTEST_MAIN(tst_TFormCalculadora)
#include "tst_tformcalculadora.moc"
