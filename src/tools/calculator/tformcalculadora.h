#pragma once

#include <QWidget>

class QLineEdit;
class TcxMyCalculator;

// "Calculadora": a figure box and a keypad, on top of the other windows. Ctrl+C copies the
// figure, Ctrl+V takes a number from the clipboard.
class TFormCalculadora : public QWidget
{
    Q_OBJECT
public:
    explicit TFormCalculadora(QWidget *parent = nullptr);

    QLineEdit *cxCalcEdit1 = nullptr;
    TcxMyCalculator *FCalculator = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void copyValue();
    void pasteValue();
};
