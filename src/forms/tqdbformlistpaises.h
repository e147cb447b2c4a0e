#pragma once

#include "forms/base/tqdbformlist.h"

// The countries list; a save re-reads the data module's countries for the pickers.
class TQDBFormListPaises : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListPaises(QWidget *parent = nullptr);
};
