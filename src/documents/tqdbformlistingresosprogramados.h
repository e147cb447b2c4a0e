#pragma once

#include "documents/tqdbformlistfacturacion.h"

// Scheduled invoices: the templates the scheduled run issues from; never locked, never printed.
class TQDBFormListIngresosProgramados : public TQDBFormListFacturacion
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresosProgramados(QWidget *parent = nullptr);
};
