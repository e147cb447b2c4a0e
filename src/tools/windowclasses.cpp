/*
 * Ties class names to the office tool windows so they can be opened by name, and passes the
 * start-up notes call on with the main window as parent.
 */
#include "tools/windowclasses.h"

#include "core/classregistry.h"
#include "forms/base/formhelpers.h"
#include "tools/browser/tformwebbrowser.h"
#include "tools/calculator/tformcalculadora.h"
#include "tools/calendar/tformcalendario.h"
#include "tools/notes/tformqnotesmain.h"
#include "tools/sqladmin/tformsqladmin.h"

namespace qv::tools {

void registerWindowClasses()
{
    // Registered with its own factory, so asking for this name runs openNotes(parent).
    ClassRegistry::registerClass(QStringLiteral("TFormQNotesMain"),
                                 [](QWidget *parent) -> QWidget * { return TFormQNotesMain::openNotes(parent); });
    ClassRegistry::registerClass<TFormCalculadora>();
    ClassRegistry::registerClass<TFormCalendario>();
    ClassRegistry::registerClass<TFormWebBrowser>();
    ClassRegistry::registerClass<TFormSQLAdmin>();
}

void showStartupNotes()
{
    TFormQNotesMain::showStartupNotes(qv::forms::mainWindow());
}

} // namespace qv::tools
