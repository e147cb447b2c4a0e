/*
 * Walks through the words of a text control and shows a small dialog for each one the checker
 * rejects. spellCheckControl() finds the editable text, then loops over wordPattern() matches,
 * with a QTextCursor in a document or a character offset in a line edit. For an unknown word
 * askAbout() runs SpellCheckDialog and turns its result into an ignored word, a replacement
 * through the caller's callback or a new user word. The ignored words last for one call. The
 * search position must move past a replacement, or the new text would be checked too.
 */
#include "platform/spell/spellcheckdialog.h"

#include "platform/i18n/translate.h"
#include "platform/spell/spellchecker.h"
#include "platform/spell/spellhighlighter.h"
#include "platform/ui/dialogs.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <QTextEdit>

namespace qv::spell {

SpellCheckDialog::SpellCheckDialog(const QString &word, const QStringList &suggestions, QWidget *parent)
    : QDialog(parent)
    , m_change(new QLineEdit(this))
    , m_suggestions(new QListWidget(this))
{
    setObjectName(QStringLiteral("SpellCheckDialog"));
    setWindowTitle(i18n::tr("Ortografía"));
    auto *layout = new QGridLayout(this);
    auto *unknown = new QLabel(word, this);
    unknown->setObjectName(QStringLiteral("LabelWord"));
    QFont bold = unknown->font();
    bold.setBold(true);
    unknown->setFont(bold);
    layout->addWidget(new QLabel(i18n::tr("No está en el diccionario") + u':', this), 0, 0);
    layout->addWidget(unknown, 0, 1);
    layout->addWidget(new QLabel(i18n::tr("Cambiar a") + u':', this), 1, 0);
    m_change->setObjectName(QStringLiteral("EditChange"));
    // The first suggestion is the proposed change; with none, value() falls back to the word
    // itself, which askAbout() treats as no change.
    m_change->setText(suggestions.value(0, word));
    layout->addWidget(m_change, 1, 1);
    layout->addWidget(new QLabel(i18n::tr("Sugerencias") + u':', this), 2, 0, Qt::AlignTop);
    m_suggestions->setObjectName(QStringLiteral("ListSuggestions"));
    m_suggestions->addItems(suggestions);
    if (!suggestions.isEmpty())
        m_suggestions->setCurrentRow(0);
    // Connected after the first row is chosen, so only later moves in the list overwrite the edit
    // field, including what was typed there.
    connect(m_suggestions, &QListWidget::currentTextChanged, m_change, &QLineEdit::setText);
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, [this] { done(Change); });
    layout->addWidget(m_suggestions, 2, 1);

    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    // ActionRole buttons neither accept nor reject the dialog by themselves, so a click ends it
    // through done() with the button's own answer.
    const auto button = [&](const char *name, const QString &text, int answer) {
        QPushButton *b = buttons->addButton(text, QDialogButtonBox::ActionRole);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        return b;
    };
    button("ButtonIgnorar", i18n::tr("Ignorar"), Ignore);
    button("ButtonCambiar", i18n::tr("Cambiar"), Change)->setDefault(true);
    button("ButtonAnadir", i18n::tr("Añadir"), Add);
    button("ButtonCancelar", i18n::tr("Cancelar"), Cancelled);
    layout->addWidget(buttons, 0, 2, 3, 1);
}

QString SpellCheckDialog::replacement() const
{
    return m_change->text();
}

namespace {

// The text control a check works on: the control itself, or the editor it is the inner part of.
QWidget *textControl(QWidget *control)
{
    // Climbs from the given widget through its parents, so an inner viewport still leads to its
    // editor; the climb ends at the window.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            return w;
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            // The line inside a number or date editor holds no words to check.
            if (qobject_cast<QAbstractSpinBox *>(line->parentWidget()))
                return nullptr;
            if (auto *combo = qobject_cast<QComboBox *>(line->parentWidget()); combo && !combo->isEditable())
                return nullptr;
            return line;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Null for a read-only editor and also for a line edit, which has no QTextDocument;
// spellCheckControl() tells the two apart afterwards.
QTextDocument *documentOf(QWidget *control)
{
    if (auto *edit = qobject_cast<QTextEdit *>(control))
        return edit->isReadOnly() ? nullptr : edit->document();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        return plain->isReadOnly() ? nullptr : plain->document();
    return nullptr;
}

// Asks about one unknown word; false when the user ends the check.
bool askAbout(QWidget *control, SpellChecker &checker, const QString &word, QSet<QString> &ignored,
              const std::function<void(const QString &)> &replace)
{
    SpellCheckDialog dialog(word, checker.suggest(word), control->window());
    switch (qv::ui::Dialogs::instance().exec(&dialog)) {
    case SpellCheckDialog::Ignore:
        ignored.insert(word);
        return true;
    case SpellCheckDialog::Change:
        // An empty or unchanged field leaves the text alone, but the word is not remembered, so
        // its next occurrence is asked about again.
        if (!dialog.replacement().isEmpty() && dialog.replacement() != word)
            replace(dialog.replacement());
        return true;
    case SpellCheckDialog::Add:
        if (!checker.addUserWord(word))
            ignored.insert(word); // no user dictionary: known for the rest of this check
        return true;
    default:
        return false;
    }
}

} // namespace

bool spellCheckControl(QWidget *control, SpellChecker &checker)
{
    QWidget *target = textControl(control);
    if (!target)
        return false;
    QSet<QString> ignored;
    // The ignored set compares exact spelling: ignoring "Casa" does not cover "casa".
    const auto unknown = [&](const QString &word) { return !ignored.contains(word) && !checker.check(word); };
    if (QTextDocument *document = documentOf(target)) {
        // Cursor positions follow each change, so the words after a replacement are still found.
        QTextCursor from(document);
        while (true) {
            const QTextCursor found = document->find(wordPattern(), from);
            if (found.isNull())
                break;
            from = found;
            // Without its selection the cursor stands at the end of the word, where the next
            // find() starts.
            from.clearSelection();
            const QString word = found.selectedText();
            if (!unknown(word))
                continue;
            // Shows the word selected in the editor while the dialog is open; this cursor is also
            // the one whose selection a replacement overwrites.
            QTextCursor selection = found;
            if (auto *edit = qobject_cast<QTextEdit *>(target))
                edit->setTextCursor(selection);
            else
                static_cast<QPlainTextEdit *>(target)->setTextCursor(selection);
            const bool go = askAbout(target, checker, word, ignored, [&](const QString &to) {
                selection.insertText(to); // keeps the word's character format
                // insertText() leaves the cursor behind the new text, so the search goes on from
                // there.
                from = selection;
            });
            if (!go)
                break;
        }
        return true;
    }
    auto *line = qobject_cast<QLineEdit *>(target);
    if (!line || line->isReadOnly())
        return false;
    qsizetype position = 0;
    while (true) {
        // The text is read again on each pass because a replacement changes it; position is an
        // offset into the current text.
        const QRegularExpressionMatch match = wordPattern().match(line->text(), position);
        if (!match.hasMatch())
            break;
        position = match.capturedEnd();
        const QString word = match.captured();
        if (!unknown(word))
            continue;
        line->setSelection(int(match.capturedStart()), int(match.capturedLength()));
        const bool go = askAbout(target, checker, word, ignored, [&](const QString &to) {
            // insert() replaces whatever is selected, so the word is selected again in case the
            // selection changed while the dialog was open.
            line->setSelection(int(match.capturedStart()), int(match.capturedLength()));
            line->insert(to); // through the editor, so its own change signals follow
            // Counted from the start of the word, since the lengths may differ: a 5-letter word at
            // offset 4 changed to 3 letters gives 7, not the old end 9.
            position = match.capturedStart() + to.size();
        });
        if (!go)
            break;
    }
    return true;
}

} // namespace qv::spell
