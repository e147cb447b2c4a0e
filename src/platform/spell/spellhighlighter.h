#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>

namespace qv::spell {

class SpellChecker;

// The words of a text as the checker sees them: runs of letters, with inner apostrophes.
const QRegularExpression &wordPattern();

// Underlines, as the user types, the words the checker does not know. It stays with its document
// and checks nothing while the dictionaries are unloaded.
class SpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    SpellHighlighter(const SpellChecker &checker, QTextDocument *document);

    // The highlighter of a text area (QTextEdit or QPlainTextEdit), made once; nullptr for
    // other controls.
    static SpellHighlighter *attach(const SpellChecker &checker, QWidget *control);

protected:
    void highlightBlock(const QString &text) override;

private:
    const SpellChecker &m_checker;
};

} // namespace qv::spell
