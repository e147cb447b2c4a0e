#pragma once

#include "forms/base/tqdbformlist.h"

// The suppliers list, edited in TQDBFormProveedores.
class TQDBFormListProveedores : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProveedores(QWidget *parent = nullptr);
};
