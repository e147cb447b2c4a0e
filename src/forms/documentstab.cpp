/*
 * Adds a page to a record editor and embeds a documents list in it on demand. The constructor lays
 * out only an empty container, FormShow sets the state of the tab, and pageShown creates the list
 * if there is none and then hands it the current record's table and key.
 */
#include "forms/documentstab.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/tqdbformlistdocumentos.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/ui/layoutcontrol.h"

#include <QAction>
#include <QFrame>
#include <QVBoxLayout>

namespace qv::forms {

DocumentsTab::DocumentsTab(TQDBForm &host)
    : QObject(&host)
    , m_host(host)
{
    qv::ui::LayoutGroup *page = addPage(host, pageName(), QStringLiteral("Documentos"));
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("PanelDocumentos"));
    new QVBoxLayout(m_container);
    m_container->layout()->setContentsMargins(0, 0, 0, 0);
    host.dxLayoutControl->addItem(QStringLiteral("LayoutPanelDocumentos"), QString(), m_container, page);
}

void DocumentsTab::FormShow()
{
    const QWidget *main = mainWindow();
    const auto *action = main ? main->findChild<QAction *>(QStringLiteral("ActionListDocumentos")) : nullptr;
    // With no main window or no such action the page stays visible; a Tag of 1 disables it.
    setPageState(m_host, pageName(), !action || action->isEnabled(), m_host.Tag() != 1);
}

void DocumentsTab::pageShown()
{
    if (!m_list) {
        const WindowClass *found = dm().FindAnyClass(QStringLiteral("TQDBFormListDocumentos"));
        // If no list can be made the page stays empty and the next visit tries again. The QPointer
        // also turns null when the list is destroyed, so it would then be made anew.
        m_list = found ? qobject_cast<TQDBFormListDocumentos *>(found->create(nullptr)) : nullptr;
        if (!m_list)
            return;
        // Plain widget flags let the form sit inside the container instead of opening as its own
        // window.
        m_list->setWindowFlags(Qt::Widget);
        m_list->PanelCabeceras->hide();
        m_container->layout()->addWidget(m_list);
    }
    const qv::data::DataSet *record = m_host.dataSourceMaster()->dataSet();
    // Without an active dataset the list gets an empty key.
    const QString key = record && record->isActive() ? record->value(m_host.sClave).toString() : QString();
    m_list->setOwnerRecord(m_host.sTabla, key);
    m_list->show();
}

} // namespace qv::forms
