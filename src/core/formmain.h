#pragma once

#include "core/themestyle.h"

#include <QLabel>
#include <QMainWindow>

#include <optional>

// The ribbon main window; list windows open in it as tabs.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);

    // The four status-bar panels: free text, company, account user, product and version.
    QLabel *statusPanel(int index) const { return m_panels[index]; }

    // Applies a look by its TEMAS identifier; empty means the configuration row's Apariencia.
    // An unknown identifier keeps the current look.
    void ChangeStyle(const QString &sEstilo);
    const std::optional<qv::core::ThemeStyle> &currentStyle() const { return m_style; }

    // Shows the about box modally.
    void ShowAbout();

private:
    QLabel *m_panels[4] = {};
    std::optional<qv::core::ThemeStyle> m_style;
};
