#pragma once

#include "forms/base/tqdbformlist.h"

// The provinces list, keyed by province code and country together: the same code in two
// countries is two provinces. A save re-reads the data module's provinces for the pickers.
class TQDBFormListProvincias : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProvincias(QWidget *parent = nullptr);
};
