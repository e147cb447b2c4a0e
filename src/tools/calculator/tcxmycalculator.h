#pragma once

#include "tools/calculator/calculatorengine.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

// The calculator's keypad, bound to the edit box that shows its figure.
class TcxMyCalculator : public QWidget
{
    Q_OBJECT
public:
    TcxMyCalculator(QLineEdit *edit, QWidget *parent = nullptr);

    qv::tools::CalculatorEngine &engine() { return m_engine; }
    void press(qv::tools::CalculatorEngine::Key key);
    // A typed key: true when the keypad took it.
    bool typeKey(int key, const QString &text);
    // The keypad's button of that caption ("7", "+", "MC", ...), or null.
    QPushButton *button(const QString &caption) const;
    // Shows the engine's figure in the edit box.
    void refresh();

private:
    QLineEdit *m_edit;
    qv::tools::CalculatorEngine m_engine;
};
