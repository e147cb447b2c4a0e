/*
 * Takes the place of the program's dialogs and feeds them from one queue shared by all kinds of
 * answer. The answer methods fill the queue; each dialog call then records what was asked and
 * takes the head if its type fits. Answers must therefore be queued in the order in which the
 * dialogs will appear.
 */
#include "support/scripteddialogs.h"

#include <QDialog>
#include <QTest>

namespace qv::test {

ScriptedDialogs::ScriptedDialogs()
{
    ui::Dialogs::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    ui::Dialogs::setInstance(nullptr);
}

void ScriptedDialogs::answerMessage(QMessageBox::StandardButton button)
{
    m_answers.enqueue(button);
}

void ScriptedDialogs::answerInput(std::optional<QString> text)
{
    // An empty optional stands for a cancelled input.
    m_answers.enqueue(text);
}

void ScriptedDialogs::answerFile(const QString &path)
{
    // Stored as the same type as an input text, so the queue does not tell the two apart.
    m_answers.enqueue(std::optional<QString>(path));
}

void ScriptedDialogs::answerSave(const QString &path, const QString &filter)
{
    m_answers.enqueue(SaveAnswer{path, filter});
}

void ScriptedDialogs::answerExec(std::function<int(QDialog *)> handler)
{
    m_answers.enqueue(std::move(handler));
}

template<typename T>
bool ScriptedDialogs::next(const QString &what, T &out)
{
    m_asked.append(what);
    // An answer of the wrong type stays at the head, so the following dialog meets it again.
    // qFail() only records the failure and does not stop the test; the caller goes on with its own
    // default.
    if (m_answers.isEmpty() || !std::holds_alternative<T>(m_answers.head())) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + what), __FILE__, __LINE__);
        return false;
    }
    out = std::get<T>(m_answers.dequeue());
    return true;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget *, QMessageBox::Icon, const QString &title,
                                                     const QString &text, QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton)
{
    // Stays Cancel when next() finds no fitting answer.
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    next(title + QStringLiteral(": ") + text, button);
    return button;
}

std::optional<QString> ScriptedDialogs::inputText(QWidget *, const QString &title, const QString &label,
                                                  const QString &, QLineEdit::EchoMode)
{
    std::optional<QString> text;
    next(title + QStringLiteral(": ") + label, text);
    return text;
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &title, const QString &dir, const QString &)
{
    m_startedAt << dir;
    std::optional<QString> path;
    next(title + QStringLiteral(": open"), path);
    return path.value_or(QString());
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &title, const QString &dir, const QString &filter)
{
    m_startedAt << dir;
    m_filters << filter;
    std::optional<QString> path;
    next(title + QStringLiteral(": save"), path);
    return path.value_or(QString());
}

QString ScriptedDialogs::saveFileNameWithFilter(QWidget *, const QString &title, const QString &dir, const QString &filter,
                                                QString *selectedFilter, const QString &)
{
    m_startedAt << dir;
    m_filters << filter;
    // Recorded before an answer can overwrite it; a null pointer is noted as an empty string.
    m_presetFilters.append(selectedFilter ? *selectedFilter : QString());
    // Handled before next(), which accepts one type only and would fail on a SaveAnswer.
    if (!m_answers.isEmpty() && std::holds_alternative<SaveAnswer>(m_answers.head())) {
        m_asked.append(title + QStringLiteral(": save"));
        const SaveAnswer answer = std::get<SaveAnswer>(m_answers.dequeue());
        if (selectedFilter)
            *selectedFilter = answer.filter;
        return answer.path;
    }
    std::optional<QString> path;
    // A plain file answer leaves the caller's selected filter as it was.
    next(title + QStringLiteral(": save"), path);
    return path.value_or(QString());
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &title, const QString &dir)
{
    m_startedAt << dir;
    std::optional<QString> path;
    next(title + QStringLiteral(": folder"), path);
    return path.value_or(QString());
}

int ScriptedDialogs::exec(QDialog *dialog)
{
    std::function<int(QDialog *)> handler;
    if (!next(dialog->windowTitle() + QStringLiteral(": ") + dialog->objectName(), handler))
        return QDialog::Rejected;
    // The handler works on the dialog directly and its return value becomes the dialog's result.
    return handler(dialog);
}

} // namespace qv::test
