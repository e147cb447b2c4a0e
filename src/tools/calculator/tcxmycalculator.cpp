#include "tools/calculator/tcxmycalculator.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using Key = qv::tools::CalculatorEngine::Key;

namespace {

struct KeyCell
{
    const char *caption;
    Key key;
    int row;
    int column;
};

// Memory on top, corrections below, then the digits with the operators at their right.
const KeyCell kKeys[] = {
    {"MC", Key::MemoryClear, 0, 0}, {"MR", Key::MemoryRecall, 0, 1}, {"MS", Key::MemoryStore, 0, 2},
    {"M+", Key::MemoryAdd, 0, 3},
    {"←", Key::Back, 1, 0}, {"CE", Key::ClearEntry, 1, 1}, {"C", Key::Clear, 1, 2},
    {"7", Key::Digit7, 2, 0}, {"8", Key::Digit8, 2, 1}, {"9", Key::Digit9, 2, 2}, {"/", Key::Divide, 2, 3},
    {"√", Key::Sqrt, 2, 4},
    {"4", Key::Digit4, 3, 0}, {"5", Key::Digit5, 3, 1}, {"6", Key::Digit6, 3, 2}, {"*", Key::Multiply, 3, 3},
    {"%", Key::Percent, 3, 4},
    {"1", Key::Digit1, 4, 0}, {"2", Key::Digit2, 4, 1}, {"3", Key::Digit3, 4, 2}, {"-", Key::Subtract, 4, 3},
    {"1/x", Key::Reciprocal, 4, 4},
    {"0", Key::Digit0, 5, 0}, {"±", Key::Negate, 5, 1}, {",", Key::Decimal, 5, 2}, {"+", Key::Add, 5, 3},
    {"=", Key::Equals, 5, 4},
};

} // namespace

TcxMyCalculator::TcxMyCalculator(QLineEdit *edit, QWidget *parent)
    : QWidget(parent)
    , m_edit(edit)
    , m_engine(QLocale().decimalPoint().at(0))
{
    setObjectName(QStringLiteral("FCalculator"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    const QString separator = QLocale().decimalPoint();
    for (const KeyCell &cell : kKeys) {
        const QString caption = cell.key == Key::Decimal ? separator : QString::fromUtf8(cell.caption);
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("Key") + QString::number(int(cell.key)));
        b->setFixedSize(40, 30);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, key = cell.key] { press(key); });
        grid->addWidget(b, cell.row, cell.column);
    }
    refresh();
}

QPushButton *TcxMyCalculator::button(const QString &caption) const
{
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TcxMyCalculator::press(Key key)
{
    m_engine.press(key);
    refresh();
}

bool TcxMyCalculator::typeKey(int key, const QString &text)
{
    switch (key) {
    case Qt::Key_Backspace: press(Key::Back); return true;
    case Qt::Key_Escape: press(Key::Clear); return true;
    case Qt::Key_Delete: press(Key::ClearEntry); return true;
    case Qt::Key_Return: case Qt::Key_Enter: press(Key::Equals); return true;
    default: break;
    }
    if (text.size() != 1 || !m_engine.pressChar(text.at(0)))
        return false;
    refresh();
    return true;
}

void TcxMyCalculator::refresh()
{
    m_edit->setText(m_engine.display());
    if (QPushButton *mr = findChild<QPushButton *>(QStringLiteral("Key") + QString::number(int(Key::MemoryRecall))))
        mr->setToolTip(m_engine.hasMemory() ? QStringLiteral("M") : QString());
}
