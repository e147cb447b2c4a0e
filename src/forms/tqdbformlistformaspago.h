#pragma once

#include "forms/base/tqdbformlist.h"

// The payment methods list; a save re-reads the data module's payment methods, so the pickers
// of other windows offer a new one at once.
class TQDBFormListFormasPago : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListFormasPago(QWidget *parent = nullptr);
};
