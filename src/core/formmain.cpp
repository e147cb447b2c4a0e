#include "core/formmain.h"

#include "core/datamodulemain.h"
#include "core/formacercade.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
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
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }
    if (dm)
        m_panels[3]->setText(dm->sSoftware + QLatin1Char(' ') + dm->sVersion);
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName(QStringLiteral("ImageFondo"));
}

void TFormMain::ChangeStyle(const QString &sEstilo)
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    const QString identifier =
        sEstilo.isEmpty() && dm ? dm->ConfigValue(QStringLiteral("Apariencia")).toString() : sEstilo;
    std::optional<qv::core::ThemeStyle> style = qv::core::ThemeStyle::fromIdentifier(identifier);
    if (!style)
        return;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app)
        style->apply(*app, dm ? dm->sPath + QLatin1Char('/') + identifier + QStringLiteral(".qss") : QString());
    m_style = std::move(style);
}

void TFormMain::ShowAbout()
{
    TFormAcercaDe box(this);
    qv::ui::Dialogs::instance().exec(&box);
}
