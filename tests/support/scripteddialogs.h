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
    // A save dialog answered with a file and the file type (one of the dialog's filters) chosen.
    void answerSave(const QString &path, const QString &filter);
    void answerExec(std::function<int(QDialog *)> handler);

    // Every dialog shown so far, as "title: text".
    QStringList asked() const { return m_asked; }
    int pending() const { return int(m_answers.size()); }
    // The filter of every file dialog shown so far.
    QStringList filters() const { return m_filters; }
    // The folder or suggested file every file dialog shown so far started at.
    QStringList startedAt() const { return m_startedAt; }

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text, QLineEdit::EchoMode echo) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    // Answered by answerSave(), or by answerFile() keeping the preset type. The preset type is
    // recorded in presetFilters().
    QString saveFileNameWithFilter(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                                   QString *selectedFilter, const QString &defaultSuffix) override;
    QStringList presetFilters() const { return m_presetFilters; }
    QString existingDirectory(QWidget *parent, const QString &title, const QString &dir) override;
    int exec(QDialog *dialog) override;

private:
    struct SaveAnswer
    {
        QString path;
        QString filter;
    };
    using Answer = std::variant<QMessageBox::StandardButton, std::optional<QString>, std::function<int(QDialog *)>, SaveAnswer>;
    template<typename T>
    bool next(const QString &what, T &out);

    QQueue<Answer> m_answers;
    QStringList m_asked;
    QStringList m_presetFilters;
    QStringList m_filters;
    QStringList m_startedAt;
};

} // namespace qv::test
