#pragma once

#include "documents/tformfacturacion.h"

// The quote editor: the base editor with the "Traspasado" mark.
class TFormPresupuestos : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormPresupuestos(QWidget *owner);
};
