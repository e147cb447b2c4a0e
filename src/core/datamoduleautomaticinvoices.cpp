#include "core/datamodulemain.h"

// The scheduled-invoice run belongs to the documents part; until it is in, the first show of
// the main window finds no due invoice to generate.
void TDataModuleMain::qAutomaticInvoices()
{
}
