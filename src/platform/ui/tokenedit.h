#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace qv::ui {

// A field of values shown as tokens: a small chip per value with its display text, which the
// user clicks to open the value, and a "×" that takes that value alone away. Its text is the
// values joined by ";", the form in which callers store them.
class TokenEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TokenEdit(QWidget *parent = nullptr);

    QString text() const;
    // Empty parts between separators are passed over.
    void setText(const QString &text);
    QStringList values() const { return m_values; }
    void addValue(const QString &value);
    void removeValue(int index);
    // What a token shows for its value; the value itself by default.
    void setDisplayText(std::function<QString(const QString &)> displayText);

signals:
    void textChanged(const QString &text);
    void activated(const QString &value);

private:
    void rebuild();

    QStringList m_values;
    std::function<QString(const QString &)> m_displayText;
    QHBoxLayout *m_tokens = nullptr;
};

} // namespace qv::ui
