/*
 * Runs one update behind a small status window. The first show event queues FormShow, which
 * locates the files and starts UpdateTask on a worker thread. The worker touches no widget:
 * status, success and failure are posted back as queued calls and handled on the window's thread.
 * Whichever way the run ends, finished() carries the exit code, 0 for success and 1 for failure.
 */
#include "updater/formmain.h"

#include "platform/ui/dialogs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace qupdater {

namespace {

const QString kCaption = QStringLiteral("Actualizar software");

// Also on standard error, so a run without a desktop leaves a trace of why it failed.
void echo(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

TFormMain::TFormMain(const QString &folder, const QStringList &arguments, UpdateHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_folder(folder)
    , m_arguments(arguments)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(kCaption);
    setFixedSize(384, 87);
    lblStatus = new QLabel(QStringLiteral("lblStatus"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(16, 16, 351, 17);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(16, 37, 351, 17);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    // Centres the window: on an available area of 1920x1040 at the origin, (959, 519) minus (191,
    // 43) puts the corner at (768, 476).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormMain::~TFormMain()
{
    // The worker posts to this object, so it must end before the window goes. A future that was
    // never started returns at once.
    m_task.waitForFinished();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events can come again, for example after hiding; the update must start only once.
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, so a message box of FormShow has its parent shown.
    QTimer::singleShot(0, this, &TFormMain::FormShow);
}

void TFormMain::FormShow()
{
    const auto files = UpdateTask::locate(m_folder, m_arguments);
    if (!files) {
        const QString message = QStringLiteral("No se encuentra App o Patch.zip");
        echo(message);
        qv::ui::Dialogs::error(this, kCaption, message);
        emit finished(1);
        return;
    }
    FPath = files->path;
    FAppName = files->appName;
    FPatch = files->patch;
    showStatus(QStringLiteral("Iniciando actualización..."), 0);

    // Steps reach the window as queued calls; one whose window is gone is dropped.
    auto status = [this](const QString &text, int progress) {
        QMetaObject::invokeMethod(this, [this, text, progress] { showStatus(text, progress); }, Qt::QueuedConnection);
    };
    // The files and hooks are copied into the lambda, so the worker shares no data members with
    // the window.
    m_task = QtConcurrent::run([this, files = *files, status, hooks = m_hooks] {
        UpdateTask task(files, status, hooks);
        QString error;
        // The result is queued after the status steps the worker has already posted, so those are
        // shown first.
        if (task.DoUpdate(&error))
            QMetaObject::invokeMethod(this, [this] { emit finished(0); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, error] { reportError(error); }, Qt::QueuedConnection);
    });
}

void TFormMain::showStatus(const QString &text, int progress)
{
    lblStatus->setText(text);
    pbProgress->setValue(progress);
    emit statusShown(text, progress);
}

void TFormMain::reportError(const QString &message)
{
    const QString text = QStringLiteral("Error en updater: ") + message;
    echo(text);
    qv::ui::Dialogs::error(this, kCaption, text);
    emit finished(1);
}

} // namespace qupdater
