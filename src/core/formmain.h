#pragma once

#include "core/themestyle.h"

#include <QLabel>
#include <QMainWindow>

class QTimer;

#include <optional>

// The ribbon main window; list windows open in it as tabs.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);

    // The four status-bar panels: free text, company, account user, product and version.
    QLabel *statusPanel(int index) const { return m_panels[index]; }

    // The creation work: reads the start folder's cfg.ini, connects (one retry on PostgreSQL),
    // opens the configuration row and runs the start-up work. False with the reason when the
    // program cannot go on; `reported` tells whether the user has already been told.
    bool FormCreate(const QString &startFolder, QString *error, bool *reported);
    // The SQL console is offered only when cfg.ini says Debug=Yes.
    bool debugConsole() const { return m_debugConsole; }

    // Applies a look by its TEMAS identifier; empty means the configuration row's Apariencia.
    // An unknown identifier keeps the current look.
    void ChangeStyle(const QString &sEstilo);
    const std::optional<qv::core::ThemeStyle> &currentStyle() const { return m_style; }

    // The configured background picture (ImagenFondo) filling the client area; false when the
    // bytes are no JPEG picture, and the area stays as it was.
    bool SetBackgroundPicture(const QByteArray &jpeg);
    QLabel *backgroundPicture() const { return m_background; }

    // Shows the about box modally.
    void ShowAbout();

    // Thirty seconds after the first show, the one look at the update site of a run.
    QTimer *TimerAlert = nullptr;
    void TimerAlertTimer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool connectAndConfigure(const QString &startFolder, QString *error, bool *reported);

    QLabel *m_panels[4] = {};
    QLabel *m_background = nullptr;
    bool m_debugConsole = false;
    bool m_shown = false;
    std::optional<qv::core::ThemeStyle> m_style;
};
