#pragma once

#include "documents/tqdbformlistfacturacion.h"

// Purchase invoices: numbered in the series "G" from creation, never locked.
class TQDBFormListGastos : public TQDBFormListFacturacion
{
    Q_OBJECT
public:
    explicit TQDBFormListGastos(QWidget *parent = nullptr);
};
