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
    // Turns the focused quote into an issued sales invoice (number, register record, audit).
    void ActionGenerarExecute();

private:
    bool validQuote(const QString &k);
    void auditTransfer(const QString &invoice);
};
