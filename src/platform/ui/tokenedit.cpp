/*
 * Keeps an ordered list of strings and draws one chip per string, building the whole row anew when
 * the list or the display function changes. setText, addValue, removeValue and setDisplayText all
 * end in rebuild(), the one place that emits textChanged. A chip's open button emits activated
 * with the raw value, and its other button calls removeValue with the chip's position.
 */
#include "platform/ui/tokenedit.h"

#include "platform/i18n/translate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace qv::ui {

TokenEdit::TokenEdit(QWidget *parent)
    : QWidget(parent)
    , m_displayText([](const QString &value) { return value; })
    , m_tokens(new QHBoxLayout(this))
{
    m_tokens->setContentsMargins(0, 0, 0, 0);
    m_tokens->setSpacing(4);
    // This stretch stays the last item of the layout: it pushes the chips to the left, and
    // rebuild() relies on it being there.
    m_tokens->addStretch(1);
    setMinimumHeight(24);
}

QString TokenEdit::text() const
{
    return m_values.join(QLatin1Char(';'));
}

void TokenEdit::setText(const QString &text)
{
    const QStringList values = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Compared after splitting, so "a;;b" equals the values a and b. Returning here also ends the
    // loop when a textChanged handler writes the same text back.
    if (values == m_values)
        return;
    m_values = values;
    rebuild();
}

void TokenEdit::addValue(const QString &value)
{
    if (value.isEmpty())
        return;
    m_values.append(value);
    rebuild();
}

void TokenEdit::removeValue(int index)
{
    if (index < 0 || index >= m_values.size())
        return;
    m_values.removeAt(index);
    rebuild();
}

void TokenEdit::setDisplayText(std::function<QString(const QString &)> displayText)
{
    m_displayText = std::move(displayText);
    rebuild();
}

void TokenEdit::rebuild()
{
    // The one item left over is the stretch, so each item taken here holds a chip and widget() is
    // not null.
    while (m_tokens->count() > 1) {
        QLayoutItem *item = m_tokens->takeAt(0);
        // Later: the chip may be the one whose "×" is being pressed.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt() hands the item over to the caller, and deleting it does not delete the chip.
        delete item;
    }
    for (int i = 0; i < m_values.size(); ++i) {
        const QString value = m_values.at(i);
        auto *chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("Token%1").arg(i));
        chip->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(0);
        auto *open = new QToolButton(chip);
        open->setObjectName(QStringLiteral("ButtonOpen"));
        open->setAutoRaise(true);
        open->setText(m_displayText(value));
        open->setToolTip(value);
        open->setCursor(Qt::PointingHandCursor);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("ButtonRemove"));
        remove->setAutoRaise(true);
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(qv::i18n::tr("Quitar"));
        row->addWidget(open);
        row->addWidget(remove);
        m_tokens->insertWidget(i, chip);
        chip->show();
        connect(open, &QToolButton::clicked, this, [this, value] { emit activated(value); });
        // The captured position stays right because each change to the list replaces all chips,
        // with fresh positions.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeValue(i); });
    }
    emit textChanged(text());
}

} // namespace qv::ui
