#pragma once

#include "forms/base/tqdbformlist.h"

// The products and services list, edited in TFormProductos.
class TQDBFormListProductos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListProductos(QWidget *parent = nullptr);
};
