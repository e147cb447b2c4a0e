#include "tools/calculator/calculatorengine.h"

#include <QRegularExpression>

#include <cmath>

namespace qv::tools {

namespace {

constexpr int kMaxDigits = 15;

} // namespace

CalculatorEngine::CalculatorEngine(QChar decimalSeparator)
    : m_separator(decimalSeparator)
{
}

QString CalculatorEngine::display() const
{
    return m_error ? QStringLiteral("Error") : m_text;
}

std::optional<double> CalculatorEngine::value() const
{
    if (m_error)
        return std::nullopt;
    return entry();
}

double CalculatorEngine::entry() const
{
    QString text = m_text;
    text.replace(m_separator, QLatin1Char('.'));
    return text.toDouble();
}

void CalculatorEngine::showResult(double result)
{
    if (!std::isfinite(result)) {
        fail();
        return;
    }
    if (result == 0.0)
        result = 0.0; // no "-0"
    QString text = QString::number(result, 'g', kMaxDigits);
    text.replace(QLatin1Char('.'), m_separator);
    m_text = text;
    m_newEntry = true;
}

void CalculatorEngine::setValue(double value)
{
    m_error = false;
    showResult(value);
}

void CalculatorEngine::fail()
{
    m_error = true;
    m_text = QStringLiteral("0");
    m_total = 0.0;
    m_pending = Op::None;
    m_lastOp = Op::None;
    m_newEntry = true;
}

bool CalculatorEngine::apply(Op op, double left, double right, double *result)
{
    switch (op) {
    case Op::Add: *result = left + right; break;
    case Op::Subtract: *result = left - right; break;
    case Op::Multiply: *result = left * right; break;
    case Op::Divide:
        if (right == 0.0)
            return false;
        *result = left / right;
        break;
    case Op::None: *result = right; break;
    }
    return std::isfinite(*result);
}

void CalculatorEngine::binary(Op op)
{
    if (m_pending != Op::None && !m_newEntry) {
        double result = 0.0;
        if (!apply(m_pending, m_total, entry(), &result)) {
            fail();
            return;
        }
        m_total = result;
        showResult(result);
    } else if (m_pending == Op::None) {
        m_total = entry();
    }
    m_pending = op;
    m_newEntry = true;
}

void CalculatorEngine::equals()
{
    double result = 0.0;
    if (m_pending != Op::None) {
        m_lastOp = m_pending;
        m_lastOperand = entry();
        if (!apply(m_pending, m_total, m_lastOperand, &result)) {
            fail();
            return;
        }
    } else if (m_lastOp != Op::None) {
        if (!apply(m_lastOp, entry(), m_lastOperand, &result)) {
            fail();
            return;
        }
    } else {
        m_newEntry = true;
        return;
    }
    m_pending = Op::None;
    m_total = result;
    showResult(result);
}

void CalculatorEngine::press(Key key)
{
    if (m_error) {
        const bool restarts = key <= Key::Decimal || key == Key::Clear || key == Key::ClearEntry;
        if (!restarts)
            return;
        m_error = false;
        if (key == Key::Clear || key == Key::ClearEntry)
            return;
    }
    if (key <= Key::Digit9) {
        const QChar digit = QLatin1Char(char('0' + int(key)));
        if (m_newEntry || m_text == QLatin1String("0")) {
            m_text = digit;
        } else if (m_text == QLatin1String("-0")) {
            m_text = QLatin1Char('-') + digit;
        } else if (m_text.count(QRegularExpression(QStringLiteral("\\d"))) < kMaxDigits) {
            m_text += digit;
        }
        m_newEntry = false;
        return;
    }
    switch (key) {
    case Key::Decimal:
        if (m_newEntry) {
            m_text = QStringLiteral("0") + m_separator;
            m_newEntry = false;
        } else if (!m_text.contains(m_separator)) {
            m_text += m_separator;
        }
        break;
    case Key::Add: binary(Op::Add); break;
    case Key::Subtract: binary(Op::Subtract); break;
    case Key::Multiply: binary(Op::Multiply); break;
    case Key::Divide: binary(Op::Divide); break;
    case Key::Equals: equals(); break;
    case Key::Percent: {
        const double share = m_pending == Op::Add || m_pending == Op::Subtract ? m_total * entry() / 100.0
                                                                                : entry() / 100.0;
        showResult(share);
        break;
    }
    case Key::Sqrt:
        if (entry() < 0.0)
            fail();
        else
            showResult(std::sqrt(entry()));
        break;
    case Key::Reciprocal:
        if (entry() == 0.0)
            fail();
        else
            showResult(1.0 / entry());
        break;
    case Key::Negate:
        if (m_text.startsWith(QLatin1Char('-')))
            m_text.remove(0, 1);
        else if (m_text != QLatin1String("0"))
            m_text.prepend(QLatin1Char('-'));
        break;
    case Key::Back:
        if (!m_newEntry) {
            m_text.chop(1);
            if (m_text.isEmpty() || m_text == QLatin1String("-"))
                m_text = QStringLiteral("0");
        }
        break;
    case Key::ClearEntry:
        m_text = QStringLiteral("0");
        m_newEntry = true;
        break;
    case Key::Clear:
        m_text = QStringLiteral("0");
        m_total = 0.0;
        m_pending = Op::None;
        m_lastOp = Op::None;
        m_newEntry = true;
        break;
    case Key::MemoryClear: m_memory = 0.0; break;
    case Key::MemoryRecall: showResult(m_memory); break;
    case Key::MemoryStore: m_memory = entry(); m_newEntry = true; break;
    case Key::MemoryAdd: m_memory += entry(); m_newEntry = true; break;
    default: break;
    }
}

bool CalculatorEngine::pressChar(QChar c)
{
    if (c.isDigit() && c.unicode() < 128) {
        press(Key(c.unicode() - '0'));
        return true;
    }
    switch (c.unicode()) {
    case ',': case '.': press(Key::Decimal); return true;
    case '+': press(Key::Add); return true;
    case '-': press(Key::Subtract); return true;
    case '*': press(Key::Multiply); return true;
    case '/': press(Key::Divide); return true;
    case '=': case '\r': case '\n': press(Key::Equals); return true;
    case '%': press(Key::Percent); return true;
    default: return false;
    }
}

bool CalculatorEngine::setText(const QString &pasted)
{
    QString text = pasted;
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{20AC}]")));
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    static const QRegularExpression dotThousands(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+$"));
    if (comma >= 0 && dot >= 0) {
        // The mark that comes last is the decimal one; the other groups thousands.
        const QChar thousands = comma > dot ? QLatin1Char('.') : QLatin1Char(',');
        text.remove(thousands);
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (comma >= 0) {
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (dotThousands.match(text).hasMatch()) {
        text.remove(QLatin1Char('.'));
    }
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    m_error = false;
    showResult(parsed);
    return true;
}

} // namespace qv::tools
