// Searching a list: the search dialog, and the type-ahead box that runs it unseen.
#include "forms/base/tqdbformlist.h"

#include "forms/base/tformgenericquery.h"
#include "forms/base/formhelpers.h"
#include "platform/ui/dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

void TQDBFormList::ActionBuscarExecute()
{
    TFormGenericQuery dialog(qv::forms::mainWindow());
    dialog.PrepareQuery(this, QString(), searchFields(), QString(), QString());
    qv::ui::Dialogs::instance().exec(&dialog);
}

void TQDBFormList::TimerDelayTimer()
{
    TimerDelay->stop();
    // Text typed while a search runs is searched for once it has ended.
    if (m_searching) {
        TimerDelay->start();
        return;
    }
    const QScopedValueRollback searching(m_searching, true);
    TFormGenericQuery dialog(qv::forms::mainWindow());
    dialog.PrepareQuery(this, QString(), searchFields(), QString(), QString());
    dialog.EditFields->setText(cxTextEditSearch->text());
    dialog.ButtonBuscar->click();
}
