#include "platform/i18n/machinenumbers.h"

#include <QCoreApplication>

using qv::i18n::keepMachineNumbers;

// Every test keeps the C library's numbers in machine form from its application object on, as
// the program does, so files written under a Spanish system's locale read the same.
Q_COREAPP_STARTUP_FUNCTION(keepMachineNumbers)
