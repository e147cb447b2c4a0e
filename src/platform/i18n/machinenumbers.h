#pragma once

namespace qv::i18n {

// Sets the C library's numeric locale back to "C": the application object takes the system's
// (a Spanish one writes "1500,4"), and the libraries that write spreadsheets, PDFs and XML print
// their numbers with the C library. Call it once the application object exists and whenever
// something may have applied the system's locale again; windows format numbers through QLocale,
// which this leaves alone.
void keepMachineNumbers();

} // namespace qv::i18n
