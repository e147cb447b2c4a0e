#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qv::spell {

class SpellChecker;

// One unknown word: the user ignores it, changes it (to a suggestion or what they type) or adds
// it to the user dictionary.
class SpellCheckDialog : public QDialog
{
    Q_OBJECT
public:
    enum Answer { Cancelled = QDialog::Rejected, Ignore = 10, Change, Add };

    SpellCheckDialog(const QString &word, const QStringList &suggestions, QWidget *parent = nullptr);
    QString replacement() const;

private:
    QLineEdit *m_change;
    QListWidget *m_suggestions;
};

// Checks a text control (line, text area or rich text; the editor around an inner control)
// word by word, asking about each unknown one. False when the control has no text to check.
bool spellCheckControl(QWidget *control, SpellChecker &checker);

} // namespace qv::spell
