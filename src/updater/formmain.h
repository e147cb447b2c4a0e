#pragma once

#include "updater/updatetask.h"

#include <QFuture>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace qupdater {

// The updater's only window: a status line and a progress bar while the update runs in a
// background task. Emits finished() when the program should end.
class TFormMain : public QWidget
{
    Q_OBJECT
public:
    // folder: the updater's own folder; arguments: its command line without the program name.
    TFormMain(const QString &folder, const QStringList &arguments, UpdateHooks hooks = {},
              QWidget *parent = nullptr);
    ~TFormMain() override;

    QLabel *statusLabel() const { return lblStatus; }
    QProgressBar *progressBar() const { return pbProgress; }

signals:
    void statusShown(const QString &text, int progress);
    void finished(int exitCode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void showStatus(const QString &text, int progress);
    void reportError(const QString &message);

    QLabel *lblStatus = nullptr;
    QProgressBar *pbProgress = nullptr;
    QString m_folder;
    QStringList m_arguments;
    UpdateHooks m_hooks;
    QString FPath;
    QString FAppName;
    QString FPatch;
    bool m_shown = false;
    QFuture<void> m_task;
};

} // namespace qupdater
