#pragma once

#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>

class QLabel;
class QTimer;
class QToolButton;

namespace qv::ui {

// How a family of alert windows looks and where it appears.
struct AlertOptions
{
    enum class Placement { CenterOnAnchor, TopRightOfScreen };

    int width = 350;                 // also the minimum width
    QFont captionFont;
    QFont textFont;
    int displayTimeMs = 5000;        // 0 keeps the alert until it is clicked or closed
    Placement placement = Placement::CenterOnAnchor;
    QList<QIcon> images;             // chosen by the image index passed to show()
    int imageSize = 48;              // pixels of the message image
    int buttonImageSize = 0;         // pixels of the button images; 0 keeps the style's size
    QList<QIcon> buttons;            // extra buttons below the text, reported by index
};

// A non-modal notification: caption with pin and close buttons, a text, optional image and
// buttons. Clicking the text hides it; a pinned alert ignores its display time.
class AlertWindow : public QFrame
{
    Q_OBJECT
public:
    AlertWindow(const AlertOptions &options, const QString &caption, const QString &text, int image,
                QWidget *parent = nullptr);

    QString caption() const;
    QString text() const;
    bool isPinned() const;
    void setPinned(bool pinned);

signals:
    void buttonClicked(int index);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // While a modal dialog is up: stay usable (own buttons, click) and stand clear of the dialog.
    void keepClearOfModalDialog();

    QLabel *m_caption = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_pin = nullptr;
    QTimer *m_timer = nullptr;
};

// Shows alerts of one family. Alerts that are up at the same time stack below each other.
class AlertManager : public QObject
{
    Q_OBJECT
public:
    explicit AlertManager(QObject *parent = nullptr);

    AlertOptions &options() { return m_options; }
    // The window alerts centre on (the main window); the screen centre when none.
    void setAnchor(QWidget *anchor) { m_anchor = anchor; }

    // Returns at once; the alert deletes itself once hidden. The caption and text are shown
    // through qv::i18n::tr.
    AlertWindow *show(const QString &caption, const QString &text, int image = -1);
    QList<AlertWindow *> visibleAlerts() const;

signals:
    void buttonClicked(qv::ui::AlertWindow *alert, int index);

private:
    QPoint placeFor(const QSize &size) const;

    AlertOptions m_options;
    QPointer<QWidget> m_anchor;
    QList<QPointer<AlertWindow>> m_alerts;
};

} // namespace qv::ui
