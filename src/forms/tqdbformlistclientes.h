#pragma once

#include "forms/base/tqdbformlist.h"

// The customers list, edited in TQDBFormClientes.
class TQDBFormListClientes : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListClientes(QWidget *parent = nullptr);
};
