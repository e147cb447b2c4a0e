#pragma once

#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace qv::ui {

// Every modal dialog the program opens goes through this interface, so tests can answer
// message boxes, input dialogs, file pickers and the program's own dialogs without a display.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // No value when the user cancelled.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                             const QString &text, QLineEdit::EchoMode echo) = 0;
    // Empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) = 0;
    // The save dialog for callers whose output depends on the file type chosen: `selectedFilter`
    // presets one of `filter`'s types and receives the one the user confirmed; `defaultSuffix`
    // is added to a name typed without extension. Asks before overwriting. Empty when cancelled.
    // The default answers through saveFileName() and leaves the preset type as chosen.
    virtual QString saveFileNameWithFilter(QWidget *parent, const QString &title, const QString &dir,
                                           const QString &filter, QString *selectedFilter, const QString &defaultSuffix);
    virtual QString existingDirectory(QWidget *parent, const QString &title, const QString &dir) = 0;
    // Runs one of the program's own modal dialogs and returns its result code.
    virtual int exec(QDialog *dialog) = 0;

    static Dialogs &instance();
    // Replaces the dialogs in use (tests); nullptr restores the real ones. Not owned.
    static void setInstance(Dialogs *dialogs);

    // Shorthands over message(); they pass the title and the text through qv::i18n::tr, so a
    // fixed Spanish text needs no translation of its own. Callers of the virtual methods pass
    // texts already translated.
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void error(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// What a save dialog suggests: `name` with `suffix` (without its dot) in `folder`. The characters
// a file name cannot hold on any system the file may be copied to (slashes, ":", "*", "?", quotes,
// "<", ">", "|", control characters) become "-", so a document number like "F26/001" names one
// file, never a folder. The folder alone when the name is empty.
QString suggestedFile(const QString &folder, const QString &name, const QString &suffix = QString());

// The real dialogs, on screen.
class WidgetDialogs : public Dialogs
{
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text, QLineEdit::EchoMode echo) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileNameWithFilter(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                                   QString *selectedFilter, const QString &defaultSuffix) override;
    QString existingDirectory(QWidget *parent, const QString &title, const QString &dir) override;
    int exec(QDialog *dialog) override;
};

} // namespace qv::ui
