#pragma once

#include "documents/tqdbformlistfacturacion.h"

// Quotes: numbered in the series "P", locked once transferred into a sales invoice.
class TQDBFormListPresupuestos : public TQDBFormListFacturacion
{
    Q_OBJECT
public:
    explicit TQDBFormListPresupuestos(QWidget *parent = nullptr);

    QAction *ActionGenerar = nullptr;
    void ActionGenerarUpdate();
    void ActionGenerarExecute();
};
