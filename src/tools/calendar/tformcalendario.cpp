/*
 * Builds a fixed-size month window that stays on top and puts its selected day on the clipboard as
 * text. The copy shortcut calls selectedDateText when it fires, so it follows the current
 * selection. The shared configuration is applied before the size is measured and frozen.
 */
#include "tools/calendar/tformcalendario.h"

#include "core/datamodulemain.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>

TFormCalendario::TFormCalendario(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormCalendario"));
    setWindowTitle(QStringLiteral("Calendario"));
    // Closing frees the window, so a pointer kept by the caller is dead after Esc.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    cxDateNavigator1 = new QCalendarWidget(this);
    cxDateNavigator1->setObjectName(QStringLiteral("cxDateNavigator1"));
    cxDateNavigator1->setGridVisible(true);
    layout->addWidget(cxDateNavigator1);
    // Window-wide, so they work with the focus inside the navigator too.
    auto *copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(selectedDateText()); });
    addAction(copy);
    auto *leave = new QAction(this);
    leave->setShortcut(Qt::Key_Escape);
    leave->setShortcutContext(Qt::WindowShortcut);
    connect(leave, &QAction::triggered, this, &QWidget::close);
    addAction(leave);
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
    // Centring reads rect(), so the size must be final first: at 300 x 200, rect().center() is
    // (149, 99).
    adjustSize();
    setFixedSize(size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFormCalendario::selectedDateText() const
{
    return QLocale().toString(cxDateNavigator1->selectedDate(), QLocale::ShortFormat);
}

