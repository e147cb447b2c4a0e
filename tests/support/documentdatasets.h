#pragma once

#include "platform/data/clientdataset.h"

namespace qv::test {

// A document as its editor holds it for the totals script: the header "ClientDataSetMaster" with
// one posted row (VAT charged, no withholding, no surcharge), the empty lines
// "ClientDataSetDetalles" and the configuration row "QueryConfiguracion" with the default VAT and
// surcharge rates.
struct DocumentDataSets
{
    DocumentDataSets();

    qv::data::ClientDataSet header, lines, config;
};

} // namespace qv::test
