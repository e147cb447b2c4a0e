/*
 * Routes modal dialogs through one replaceable object. The static shorthands translate their title
 * and text and hand them to message() on whatever instance() returns: the object installed with
 * setInstance(), or otherwise a shared on-screen WidgetDialogs. The WidgetDialogs methods turn
 * these calls into Qt message boxes, input dialogs and file dialogs that block until the user
 * answers. suggestedFile() stands apart: it shows nothing and only builds a path for a save dialog
 * to start from.
 */
#include "platform/ui/dialogs.h"

#include "platform/i18n/translate.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QRegularExpression>

namespace qv::ui {

namespace {
// Not owned: whoever installs an object must reset this to nullptr before destroying it, or
// instance() returns a dangling reference.
Dialogs *g_override = nullptr;

using qv::i18n::tr;
}

QString suggestedFile(const QString &folder, const QString &name, const QString &suffix)
{
    // Only the name goes through this pattern, not the folder or the suffix: "F26/001" with suffix
    // "pdf" becomes "F26-001.pdf".
    static const QRegularExpression unsafe(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    QString file = name.trimmed();
    file.replace(unsafe, QStringLiteral("-"));
    if (file.isEmpty())
        return folder;
    if (!suffix.isEmpty())
        file += u'.' + suffix;
    return folder.isEmpty() ? file : QDir(folder).filePath(file);
}

Dialogs &Dialogs::instance()
{
    // Built on the first call and kept while an override is installed, so going back to nullptr
    // finds the same object again.
    static WidgetDialogs real;
    return g_override ? *g_override : real;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    g_override = dialogs;
}

void Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    instance().message(parent, QMessageBox::Information, tr(title), tr(text), QMessageBox::Ok, QMessageBox::Ok);
}

void Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    instance().message(parent, QMessageBox::Warning, tr(title), tr(text), QMessageBox::Ok, QMessageBox::Ok);
}

void Dialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    instance().message(parent, QMessageBox::Critical, tr(title), tr(text), QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Dialogs::question(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return instance().message(parent, QMessageBox::Question, tr(title), tr(text), buttons, defaultButton);
}

QMessageBox::StandardButton WidgetDialogs::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                   const QString &text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton leaves the choice of the default button to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

std::optional<QString> WidgetDialogs::inputText(QWidget *parent, const QString &title, const QString &label,
                                                const QString &text, QLineEdit::EchoMode echo)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, echo, text, &ok);
    // Empty text confirmed with OK is still a value; only `ok` tells it from a cancelled dialog.
    if (!ok)
        return std::nullopt;
    return value;
}

QString WidgetDialogs::openFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString WidgetDialogs::saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

// Drops the last two arguments, so a subclass that overrides only saveFileName() answers this call
// too.
QString Dialogs::saveFileNameWithFilter(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                                       QString *, const QString &)
{
    return saveFileName(parent, title, dir, filter);
}

QString WidgetDialogs::saveFileNameWithFilter(QWidget *parent, const QString &title, const QString &dir,
                                              const QString &filter, QString *selectedFilter, const QString &defaultSuffix)
{
    // A dialog object is needed here because the static getSaveFileName() has no parameter for a
    // default suffix.
    QFileDialog dialog(parent, title, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Written only after acceptance, so a cancelled dialog leaves the caller's preset untouched.
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

QString WidgetDialogs::existingDirectory(QWidget *parent, const QString &title, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

int WidgetDialogs::exec(QDialog *dialog)
{
    return dialog->exec();
}

} // namespace qv::ui
