#include "platform/ui/dialogs.h"

#include "platform/i18n/translate.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QRegularExpression>

namespace qv::ui {

namespace {
Dialogs *g_override = nullptr;

using qv::i18n::tr;
}

Dialogs &Dialogs::instance()
{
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

Dialogs::SaveChoice Dialogs::saveFileChoice(QWidget *parent, const QString &title, const QString &dir,
                                            const QString &filter, const QString &initialFilter)
{
    SaveChoice choice{saveFileName(parent, title, dir, filter), initialFilter};
    if (choice.fileName.isEmpty())
        return choice;
    const QStringList entries = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const QString suffix = QFileInfo(choice.fileName).suffix();
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    for (const QString &entry : entries) {
        for (auto groups = patterns.globalMatch(entry); groups.hasNext();) {
            const QStringList list = groups.next().captured(1).split(u' ', Qt::SkipEmptyParts);
            for (const QString &pattern : list)
                if (!suffix.isEmpty() && pattern.compare(QStringLiteral("*.") + suffix, Qt::CaseInsensitive) == 0)
                    return {choice.fileName, entry};
        }
    }
    if (choice.selectedFilter.isEmpty())
        choice.selectedFilter = entries.value(0);
    return choice;
}

QMessageBox::StandardButton WidgetDialogs::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                   const QString &text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

std::optional<QString> WidgetDialogs::inputText(QWidget *parent, const QString &title, const QString &label,
                                                const QString &text, QLineEdit::EchoMode echo)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, echo, text, &ok);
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

Dialogs::SaveChoice WidgetDialogs::saveFileChoice(QWidget *parent, const QString &title, const QString &dir,
                                                  const QString &filter, const QString &initialFilter)
{
    QString selected = initialFilter;
    const QString fileName = QFileDialog::getSaveFileName(parent, title, dir, filter, &selected);
    return {fileName, fileName.isEmpty() ? QString() : selected};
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
