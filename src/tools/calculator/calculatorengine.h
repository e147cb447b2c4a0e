#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace qv::tools {

// A pocket calculator worked key by key: each operator applies the one before it, "=" repeats
// the last operation, "%" takes a percentage of the running total, plus a memory. Figures show
// with the given decimal separator and up to 15 significant digits, so 0,1 + 0,2 shows 0,3.
class CalculatorEngine
{
public:
    enum class Key {
        Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
        Decimal, Add, Subtract, Multiply, Divide, Equals, Percent, Sqrt, Reciprocal, Negate,
        Back, ClearEntry, Clear, MemoryClear, MemoryRecall, MemoryStore, MemoryAdd
    };

    explicit CalculatorEngine(QChar decimalSeparator = QLatin1Char(','));

    void press(Key key);
    // A character as typed: digits, either decimal mark, + - * / = % and Enter as "=".
    // False when the character is no key of the calculator.
    bool pressChar(QChar c);

    QString display() const;
    // The value shown; none while an error shows.
    std::optional<double> value() const;
    bool hasError() const { return m_error; }
    bool hasMemory() const { return m_memory != 0.0; }
    // A number pasted in (either decimal mark, thousands dots or blanks allowed); false when the
    // text is no number, and nothing changes.
    bool setText(const QString &text);
    void setValue(double value);

private:
    enum class Op { None, Add, Subtract, Multiply, Divide };

    double entry() const;
    bool apply(Op op, double left, double right, double *result);
    void showResult(double result);
    void fail();
    void binary(Op op);
    void equals();

    QChar m_separator;
    QString m_text = QStringLiteral("0");
    double m_total = 0.0;
    Op m_pending = Op::None;
    Op m_lastOp = Op::None;
    double m_lastOperand = 0.0;
    double m_memory = 0.0;
    bool m_newEntry = true;
    bool m_error = false;
};

} // namespace qv::tools
