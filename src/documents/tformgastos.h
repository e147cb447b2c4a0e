#pragma once

#include "documents/tformfacturacion.h"

// The purchase-invoice editor: the supplier's own number, the deductible expense and tax, the
// expense type and the operation date.
class TFormGastos : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormGastos(QWidget *owner);
};
