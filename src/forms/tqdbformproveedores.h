#pragma once

#include "forms/tformterceros.h"

// The supplier editor: the shared party editor with the supplier's billing terms (VAT, income-tax
// withholding).
class TQDBFormProveedores : public TFormTerceros
{
    Q_OBJECT
public:
    explicit TQDBFormProveedores(QWidget *owner);
};
