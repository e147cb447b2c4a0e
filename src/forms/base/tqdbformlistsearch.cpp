// Searching a list: the search dialog, and the type-ahead box that runs it unseen.
#include "forms/base/tqdbformlist.h"

#include "forms/base/tformgenericquery.h"
#include "forms/base/formhelpers.h"
#include "platform/ui/dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

// Built at the list's first search and kept, so a search costs its statement and not a window:
// it keeps the text last searched for, and is told the columns the list shows now each time.
TFormGenericQuery &TQDBFormList::preparedSearchDialog()
{
    if (!m_searchDialog)
        m_searchDialog = new TFormGenericQuery(qv::forms::mainWindow());
    m_searchDialog->PrepareQuery(this, QString(), searchFields(), QString(), QString());
    return *m_searchDialog;
}

void TQDBFormList::ActionBuscarExecute()
{
    // The dialog is the type-ahead's too: not changed under a search it is running.
    if (m_searching)
        return;
    qv::ui::Dialogs::instance().exec(&preparedSearchDialog());
}

void TQDBFormList::TimerDelayTimer()
{
    TimerDelay->stop();
    // Text typed while a search runs, or while the search dialog is open, is searched for after.
    if (m_searching || (m_searchDialog && m_searchDialog->isVisible())) {
        TimerDelay->start();
        return;
    }
    const QScopedValueRollback searching(m_searching, true);
    TFormGenericQuery &dialog = preparedSearchDialog();
    dialog.EditFields->setText(cxTextEditSearch->text());
    dialog.ButtonBuscar->click();
}
