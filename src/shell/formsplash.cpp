/*
 * Builds a fixed-size, frameless start window centred on the primary screen, with a status text at
 * the lower left and the maker's site at the lower right. The constructor places both labels, and
 * paintEvent draws the border and logo behind them. A mouse release on the site label passes
 * through eventFilter to Label2Click, which opens the address in the browser if it is a valid,
 * non-empty URL.
 */
#include "shell/formsplash.h"

#include "shell/productlogo.h"
#include "platform/ini/deploysettings.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

TFormSplash::TFormSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormSplash"));
    setFixedSize(440, 248);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *starting = new QLabel(QStringLiteral("Iniciando..."), this);
    starting->setObjectName(QStringLiteral("Label1"));
    starting->move(12, height() - 28);
    starting->adjustSize();

    m_site = new QLabel(makerSite(), this);
    m_site->setObjectName(QStringLiteral("Label2"));
    m_site->setCursor(Qt::PointingHandCursor);
    m_site->adjustSize();
    // Needs the width set by adjustSize, as the label is aligned to a 12-pixel right margin.
    m_site->move(width() - 12 - m_site->width(), height() - 28);
    // QLabel has no clicked signal, so its mouse events are watched instead.
    m_site->installEventFilter(this);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFormSplash::makerSite()
{
    return qv::ini::DeploySettings::value(QStringLiteral("Maker"), QStringLiteral("Site"));
}

void TFormSplash::Label2Click()
{
    const QUrl url(makerSite());
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

bool TFormSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_site && event->type() == QEvent::MouseButtonRelease)
        Label2Click();
    return QWidget::eventFilter(watched, event);
}

void TFormSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(Qt::lightGray));
    // A one-pixel outline extends one pixel beyond its rectangle at the right and bottom; the
    // smaller rectangle keeps those edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    paintProductLogo(painter, rect().adjusted(40, 40, -40, -60));
}
