#include "tools/calculator/tformcalculadora.h"

#include "core/datamodulemain.h"
#include "tools/calculator/tcxmycalculator.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

TFormCalculadora::TFormCalculadora(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FormCalculadora"));
    setWindowTitle(QStringLiteral("Calculadora"));
    setAttribute(Qt::WA_DeleteOnClose);
    cxCalcEdit1 = new QLineEdit(this);
    cxCalcEdit1->setObjectName(QStringLiteral("cxCalcEdit1"));
    cxCalcEdit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxCalcEdit1->setReadOnly(true);
    cxCalcEdit1->setFocusPolicy(Qt::NoFocus);
    FCalculator = new TcxMyCalculator(cxCalcEdit1, this);
    FCalculator->adjustSize();
    // The keypad sits right under the box, which is as wide as the keypad.
    const int margin = 12;
    cxCalcEdit1->setGeometry(margin, margin, FCalculator->width(), cxCalcEdit1->sizeHint().height());
    FCalculator->move(margin, cxCalcEdit1->geometry().bottom() + 1 + 8);
    setFixedSize(FCalculator->width() + 24, cxCalcEdit1->height() + FCalculator->height() + 32);
    setFocusPolicy(Qt::StrongFocus);
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormCalculadora::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copyValue();
    else if (event->matches(QKeySequence::Paste))
        pasteValue();
    else if (!FCalculator->typeKey(event->key(), event->text()))
        QWidget::keyPressEvent(event);
}

void TFormCalculadora::copyValue()
{
    QApplication::clipboard()->setText(cxCalcEdit1->text());
}

void TFormCalculadora::pasteValue()
{
    if (FCalculator->engine().setText(QApplication::clipboard()->text()))
        FCalculator->refresh();
}
