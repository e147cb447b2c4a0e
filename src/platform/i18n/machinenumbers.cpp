/*
 * Keeps C library number output on a decimal point, not the system's separator.
 */
#include "platform/i18n/machinenumbers.h"

#include <clocale>

namespace qv::i18n {

void keepMachineNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace qv::i18n
