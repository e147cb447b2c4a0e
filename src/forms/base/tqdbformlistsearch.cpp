// Searching a list: the search dialog, and the type-ahead box that runs it unseen.
#include "forms/base/tqdbformlist.h"

#include "forms/base/tformgenericquery.h"
#include "forms/base/formhelpers.h"
#include "platform/ui/dialogs.h"

#include <QLineEdit>
#include <QPushButton>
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
    TFormGenericQuery dialog(qv::forms::mainWindow());
    dialog.PrepareQuery(this, QString(), searchFields(), QString(), QString());
    dialog.EditFields->setText(cxTextEditSearch->text());
    dialog.ButtonBuscar->click();
}
