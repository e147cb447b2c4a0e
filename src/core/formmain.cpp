#include "core/formmain.h"

#include "core/datamodulemain.h"

#include <QStatusBar>

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    const TDataModuleMain *dm = TDataModuleMain::instance();
    setWindowTitle(dm ? dm->sSoftware : QStringLiteral("Quorvel Cloud"));
    resize(1200, 800);
    static const int widths[4] = {300, 350, 100, 100};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }
    if (dm) {
        m_panels[2]->setText(dm->sWLUser);
        m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    }
    setCentralWidget(new QWidget(this));
}
