#pragma once

#include "platform/ui/dialogs.h"

#include <QQueue>
#include <QStringList>

#include <functional>
#include <variant>

namespace qv::test {

// Answers the program's dialogs from a queue of prepared answers, in order, and records what
// was asked. Installs itself for its lifetime. An unexpected dialog fails the test with what
// it asked, and is answered as if cancelled.
class ScriptedDialogs : public ui::Dialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerMessage(QMessageBox::StandardButton button);
    void answerInput(std::optional<QString> text);
    void answerFile(const QString &path);
    // Answers a save dialog that tells its chosen entry (saveFileChoice): this name, this entry.
    // A save dialog answered by answerFile picks its entry from the name.
    void answerSaveFile(const QString &path, const QString &selectedFilter);
    void answerExec(std::function<int(QDialog *)> handler);

    // Every dialog shown so far, as "title: text".
    QStringList asked() const { return m_asked; }
    int pending() const { return int(m_answers.size()); }

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text, QLineEdit::EchoMode echo) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    SaveChoice saveFileChoice(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                              const QString &initialFilter = QString()) override;
    QString existingDirectory(QWidget *parent, const QString &title, const QString &dir) override;
    int exec(QDialog *dialog) override;

private:
    using Answer = std::variant<QMessageBox::StandardButton, std::optional<QString>, std::function<int(QDialog *)>, SaveChoice>;
    template<typename T>
    bool next(const QString &what, T &out);

    QQueue<Answer> m_answers;
    QStringList m_asked;
};

} // namespace qv::test
