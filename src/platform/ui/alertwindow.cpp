/*
 * Shows small notification windows that time out, can be pinned and make way for modal dialogs.
 * AlertManager builds each alert from its shared options, finds a place for it with regard to the
 * alerts still visible, and only then shows it. Showing starts the display timer; from there the
 * alert runs on its own and is deleted once closed, which clears the manager's guarded pointer. An
 * alert blocked by a modal dialog attaches itself to the dialog's window and looks for a spot that
 * leaves the dialog, or at least its buttons, uncovered.
 */
#include "platform/ui/alertwindow.h"

#include "platform/i18n/translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace qv::ui {

namespace {

// A drawn push pin: the emoji some fonts lack would show as an empty box.
QIcon pinIcon(const QColor &colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre first so the turn pivots there. The shapes are drawn relative
    // to it and reach about 15 pixels out, inside the 16-pixel half-width, so nothing is cut off.
    painter.translate(16, 16);
    painter.rotate(45);
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 2), QPointF(0, 14));     // needle
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRectF(-8, 0, 16, 3));             // plate
    painter.drawRoundedRect(QRectF(-5, -13, 10, 13), 2, 2); // head
    painter.end();
    return QIcon(pixmap);
}

// The places tried for an alert beside `box`, within `area`: right, left, below, above, then the
// corners of the area.
QList<QPoint> placesBeside(const QRect &box, const QSize &size, const QRect &area)
{
    // QRect::right() is the last column inside, hence the + 1. With a box at x 400, 400 wide, and
    // a 350-wide alert, the right place starts at 800 and the left one at 50, ending at column
    // 399.
    return {QPoint(box.right() + 1, box.top()),
            QPoint(box.left() - size.width(), box.top()),
            QPoint(box.left(), box.bottom() + 1),
            QPoint(box.left(), box.top() - size.height()),
            QPoint(area.right() + 1 - size.width(), area.top()),
            QPoint(area.left(), area.top()),
            QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height()),
            QPoint(area.left(), area.bottom() + 1 - size.height())};
}

} // namespace

AlertWindow::AlertWindow(const AlertOptions &options, const QString &caption, const QString &text, int image,
                         QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AlertWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setMinimumWidth(options.width);
    setFixedWidth(options.width);

    m_caption = new QLabel(caption, this);
    m_caption->setFont(options.captionFont);
    m_pin = new QToolButton(this);
    m_pin->setObjectName(QStringLiteral("Pin"));
    m_pin->setCheckable(true);
    m_pin->setIcon(pinIcon(palette().color(QPalette::WindowText)));
    m_pin->setToolTip(QStringLiteral("Fijar"));
    m_pin->setAutoRaise(true);
    auto *closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("Close"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setToolTip(QStringLiteral("Cerrar"));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);

    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(m_caption, 1);
    captionRow->addWidget(m_pin);
    captionRow->addWidget(closeButton);

    m_text = new QLabel(text, this);
    m_text->setFont(options.textFont);
    m_text->setWordWrap(true);
    // Without text interaction the label lets mouse presses through to the alert, where a left
    // click closes it.
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *body = new QHBoxLayout;
    if (image >= 0 && image < options.images.size()) {
        auto *picture = new QLabel(this);
        picture->setPixmap(options.images.at(image).pixmap(options.imageSize, options.imageSize));
        body->addWidget(picture, 0, Qt::AlignTop);
    }
    body->addWidget(m_text, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addLayout(captionRow);
    layout->addLayout(body);
    if (!options.buttons.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        for (int i = 0; i < options.buttons.size(); ++i) {
            auto *button = new QToolButton(this);
            button->setIcon(options.buttons.at(i));
            if (options.buttonImageSize > 0)
                button->setIconSize(QSize(options.buttonImageSize, options.buttonImageSize));
            button->setAutoRaise(true);
            connect(button, &QToolButton::clicked, this, [this, i] { emit buttonClicked(i); });
            buttons->addWidget(button);
        }
        buttons->addStretch();
        layout->addLayout(buttons);
    }
    // The height follows from the wrapped text at the fixed width; the manager needs this size to
    // place the alert before showing it.
    adjustSize();

    // Only prepared here; showEvent starts it. It fires once, so an alert pinned at that moment
    // stays until something else closes it.
    if (options.displayTimeMs > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(options.displayTimeMs);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (!isPinned())
                close();
        });
    }
}

QString AlertWindow::caption() const
{
    return m_caption->text();
}

QString AlertWindow::text() const
{
    return m_text->text();
}

bool AlertWindow::isPinned() const
{
    return m_pin->isChecked();
}

void AlertWindow::setPinned(bool pinned)
{
    m_pin->setChecked(pinned);
}

// The move waits for the event loop because the block arrives while the dialog is still being
// opened. The call is bound to `this`, so it is dropped if the alert is destroyed first.
bool AlertWindow::event(QEvent *event)
{
    // A modal dialog opened while the alert is up would block it: it could not be closed until
    // the dialog closes, and it might cover the dialog's buttons.
    if (event->type() == QEvent::WindowBlocked)
        QTimer::singleShot(0, this, &AlertWindow::keepClearOfModalDialog);
    return QFrame::event(event);
}

void AlertWindow::keepClearOfModalDialog()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == this || !isVisible())
        return;
    // A window that belongs to the modal dialog is not blocked by it.
    if (QWindow *own = windowHandle(); own && modal->windowHandle())
        own->setTransientParent(modal->windowHandle());
    const QRect box = modal->frameGeometry();
    QRect area = box;
    if (QScreen *screen = modal->screen())
        area = screen->availableGeometry();
    // In global coordinates, like the frame geometry above. With no visible button it stays null,
    // and a null rectangle intersects nothing, so the second pass takes the first place inside the
    // area.
    QRect buttons;
    for (const QAbstractButton *button : modal->findChildren<QAbstractButton *>())
        if (button->isVisible())
            buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QSize size = frameGeometry().size();
    const QList<QPoint> places = placesBeside(box, size, area);
    // Beside the dialog when the screen has room; else anywhere its buttons stay visible.
    for (const QRect &avoid : {box, buttons}) {
        // When neither pass finds a place, the alert stays where it is.
        for (const QPoint &place : places) {
            const QRect at(place, size);
            if (area.contains(at) && !at.intersects(avoid)) {
                move(place);
                return;
            }
        }
    }
}

void AlertWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
    else
        QFrame::mousePressEvent(event);
}

void AlertWindow::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Covers a dialog that was up before the alert; event() handles one opened later.
    if (QApplication::activeModalWidget())
        keepClearOfModalDialog();
    if (m_timer)
        m_timer->start();
}

AlertManager::AlertManager(QObject *parent)
    : QObject(parent)
{
}

QList<AlertWindow *> AlertManager::visibleAlerts() const
{
    QList<AlertWindow *> result;
    // A closed alert is hidden at once but deleted later: the pointer test skips those gone, the
    // visibility test those still waiting.
    for (const auto &alert : m_alerts)
        if (alert && alert->isVisible())
            result.append(alert);
    return result;
}

QPoint AlertManager::placeFor(const QSize &size) const
{
    // An anchor at x 100, 800 wide, puts a 350-wide alert at 100 + 400 - 175 = 325. The guarded
    // pointer turns null when the anchor is destroyed, and the primary screen takes over.
    QRect area;
    if (m_anchor && m_options.placement == AlertOptions::Placement::CenterOnAnchor)
        area = m_anchor->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    QPoint pos = m_options.placement == AlertOptions::Placement::TopRightOfScreen
        ? QPoint(area.right() + 1 - size.width(), area.top())
        : QPoint(area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2);
    // Alerts that are already up keep their place; a new one goes below the lowest of them.
    int bottom = -1;
    for (AlertWindow *alert : visibleAlerts())
        bottom = qMax(bottom, alert->frameGeometry().bottom());
    // If the lowest alert ends at y 519 and the new one would start at 400, it starts at 520; one
    // that would start lower anyway keeps its place.
    if (bottom >= 0 && pos.y() <= bottom)
        pos.setY(bottom + 1);
    return pos;
}

// The options are read at this call, so later changes reach only later alerts. The alert has no
// parent and deletes itself after closing, so a caller that keeps the pointer needs a QPointer.
AlertWindow *AlertManager::show(const QString &caption, const QString &text, int image)
{
    auto *alert = new AlertWindow(m_options, qv::i18n::tr(caption), qv::i18n::tr(text), image);
    connect(alert, &AlertWindow::buttonClicked, this, [this, alert](int index) { emit buttonClicked(alert, index); });
    alert->move(placeFor(alert->size()));
    m_alerts.removeAll(nullptr);
    m_alerts.append(alert);
    alert->show();
    return alert;
}

} // namespace qv::ui
