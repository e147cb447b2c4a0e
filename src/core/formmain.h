#pragma once

#include <QLabel>
#include <QMainWindow>

// The ribbon main window; list windows open in it as tabs.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);

    // The four status-bar panels: free text, company, account user, product and version.
    QLabel *statusPanel(int index) const { return m_panels[index]; }

private:
    QLabel *m_panels[4] = {};
};
