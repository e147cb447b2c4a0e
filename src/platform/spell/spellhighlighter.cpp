/*
 * Finds the words of a text with one shared pattern and underlines in red those the SpellChecker
 * rejects. attach() makes the highlighter a child of the control's document, and Qt then calls
 * highlightBlock() for blocks that change. The checker is held by reference, so it must outlive
 * the highlighter.
 */
#include "platform/spell/spellhighlighter.h"

#include "platform/spell/spellchecker.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace qv::spell {

const QRegularExpression &wordPattern()
{
    // "d'acord" is one word, while the quotes around 'hola' stay outside the match.
    static const QRegularExpression pattern(QStringLiteral("\\p{L}+(?:['’]\\p{L}+)*"));
    return pattern;
}

SpellHighlighter::SpellHighlighter(const SpellChecker &checker, QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_checker(checker)
{
}

SpellHighlighter *SpellHighlighter::attach(const SpellChecker &checker, QWidget *control)
{
    QTextDocument *document = nullptr;
    if (auto *edit = qobject_cast<QTextEdit *>(control))
        document = edit->document();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        document = plain->document();
    if (!document)
        return nullptr;
    if (auto *existing = document->findChild<SpellHighlighter *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SpellHighlighter(checker, document);
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    // Blocks seen before loading ends stay unmarked until Qt highlights them again, after an edit
    // or rehighlight().
    if (!m_checker.isLoaded())
        return;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch word = it.next();
        if (m_checker.check(word.captured()))
            continue;
        // Merged into the block's own formats so rich text keeps its look.
        for (int i = int(word.capturedStart()); i < word.capturedEnd(); ++i) {
            QTextCharFormat f = format(i);
            f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            f.setUnderlineColor(Qt::red);
            setFormat(i, 1, f);
        }
    }
}

} // namespace qv::spell
